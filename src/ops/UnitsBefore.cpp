#include "UnitsBefore.h"

#include "LedgerRows.h"

#include <QFileInfo>

namespace ops {

namespace {

// The commands that hand units values of their own (korlctl, the station window, the service).
const QStringList HandingOut{QStringLiteral("station"), QStringLiteral("profile apply"),
                             QStringLiteral("service profile apply")};

} // namespace

bool UnitsBefore::refresh(Ledger& ledger, QString* error) {
    QList<LedgerRecord> rows;
    if (!ledger.passedOfProfile(m_profileName, HandingOut, m_lastId, &rows, error))
        return false;
    for (const LedgerRecord& row : rows) {
        m_lastId = std::max(m_lastId, row.id);
        if (row.serial.isEmpty())
            continue; // a unit without a serial is never recognised again
        Newest& newest = m_bySerial[row.serial];
        // Another station's clock may lag: the later time decides, the later id among equals.
        if (newest.id != 0 &&
            std::make_pair(row.timeUtc, row.id) < std::make_pair(newest.time, newest.id))
            continue;
        newest = {row.timeUtc, row.id, ownValuesOf(row)};
    }
    return true;
}

std::optional<SettingsValues> UnitsBefore::ownValues(const QString& serial) const {
    const auto found = m_bySerial.find(serial);
    return found == m_bySerial.end() ? std::nullopt : found->second.own;
}

QString UnitsBefore::holderOf(int64_t address, const QString& serial) const {
    for (const auto& [holder, newest] : m_bySerial)
        if (holder != serial && newest.own && newest.own->get(SettingsField::Address) == address)
            return holder;
    return {};
}

bool UnitsBefore::refreshFrom(const QString& ledgerAddress, QString* error) {
    LedgerAddress parsed;
    if (!parseLedgerAddress(localLedgerAddress(ledgerAddress), &parsed, error))
        return false;
    if (parsed.kind == LedgerAddress::Kind::SQLite && !QFileInfo::exists(parsed.path))
        return true;
    const std::unique_ptr<Ledger> ledger =
        Ledger::openForReading(localLedgerAddress(ledgerAddress), error);
    return ledger && refresh(*ledger, error);
}

} // namespace ops
