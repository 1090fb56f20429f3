/*
 * Completes a ledger row with what its caller need not know, and gives times, ids and hashes the
 * one text form the ledger keeps. Stamping touches only empty fields, so a record that is stamped
 * again keeps its first time and names. The row codec later turns that time into text through
 * ledgerTimeText, whose fixed width lets plain text comparison follow time order.
 */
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

void stampLedgerRecord(LedgerRecord* record, const LedgerClock& clock) {
    // Time and offset come from the same instant and are set as a pair; a caller that brings its
    // own time must bring the offset too, since `clock` is then not asked.
    if (!record->timeUtc.isValid()) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        record->timeUtc = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
        record->utcOffsetSeconds = clock.offsetAt(now);
    }
    if (record->toolVersion.isEmpty())
        record->toolVersion = QStringLiteral(KORL_VERSION);
    if (record->station.isEmpty())
        record->station = defaultStationName();
    if (record->operatorName.isEmpty())
        record->operatorName = defaultOperatorName();
}

QString ledgerTimeText(const QDateTime& time) {
    // Put together by hand: QDateTime::toString, with its format parsed for every call, was a
    // good part of what a ledger row cost. The same text as toString("yyyy-MM-ddTHH:mm:ss.zzzZ").
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    // Other years do not fit the four digits below, and an invalid time has no digits to write.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    char text[24];
    // Fills from the last digit back, padding with zeros: put(20, 7, 3) writes "007" at 20 to 22.
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, date.year(), 4);
    text[4] = '-';
    put(5, date.month(), 2);
    text[7] = '-';
    put(8, date.day(), 2);
    text[10] = 'T';
    put(11, clock.hour(), 2);
    text[13] = ':';
    put(14, clock.minute(), 2);
    text[16] = ':';
    put(17, clock.second(), 2);
    text[19] = '.';
    put(20, clock.msec(), 3);
    text[23] = 'Z';
    return QString::fromLatin1(text, sizeof text);
}

QString newLedgerRowId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// `until` is exclusive, so it is the start of the day after `last`. At UTC+3 a last day of 5 May
// gives 6 May 00:00 local, stored as 5 May 21:00 UTC. Stepping by calendar day keeps this right
// when a clock change makes a day 23 or 25 hours long.
LedgerFilter LedgerFilter::forDays(const QDate& first, const QDate& last) {
    LedgerFilter filter;
    if (first.isValid())
        filter.since = first.startOfDay().toUTC();
    if (last.isValid())
        filter.until = last.addDays(1).startOfDay().toUTC();
    return filter;
}
