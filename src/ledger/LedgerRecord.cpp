#include "LedgerRecord.h"

#include "AccountName.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <QUuid>

bool LedgerRecord::operator==(const LedgerRecord& o) const {
    return id == o.id && timeUtc == o.timeUtc && utcOffsetSeconds == o.utcOffsetSeconds &&
           toolVersion == o.toolVersion && station == o.station && operatorName == o.operatorName &&
           command == o.command && profileName == o.profileName &&
           profileSha256 == o.profileSha256 && serial == o.serial && systemPath == o.systemPath &&
           valuesBefore == o.valuesBefore && valuesSent == o.valuesSent &&
           valuesReadBack == o.valuesReadBack &&
           calibrationCoefficient == o.calibrationCoefficient && shuntCurrent == o.shuntCurrent &&
           resistance == o.resistance && result == o.result && message == o.message;
}

QString defaultStationName() {
    return QSysInfo::machineHostName();
}

QString defaultOperatorName() {
    return accountName();
}

void stampLedgerRecord(LedgerRecord* record) {
    if (!record->timeUtc.isValid()) {
        const QDateTime now = QDateTime::currentDateTime();
        record->timeUtc = now.toUTC();
        record->utcOffsetSeconds = now.offsetFromUtc();
    }
    if (record->toolVersion.isEmpty())
        record->toolVersion = QStringLiteral(KORL_VERSION);
    if (record->station.isEmpty())
        record->station = defaultStationName();
    if (record->operatorName.isEmpty())
        record->operatorName = defaultOperatorName();
}

QString ledgerTimeText(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString newLedgerRowId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

LedgerFilter LedgerFilter::forDays(const QDate& first, const QDate& last) {
    LedgerFilter filter;
    if (first.isValid())
        filter.since = first.startOfDay().toUTC();
    if (last.isValid())
        filter.until = last.addDays(1).startOfDay().toUTC();
    return filter;
}
