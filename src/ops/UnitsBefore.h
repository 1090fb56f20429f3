#pragma once
// What earlier station runs and profile applies of one profile gave each unit of its own, as the
// ledger keeps it: whether a unit was set up before and with what, and which addresses other
// units hold. A unit's newest passed row of those decides; rows of other commands (set,
// calibrate) never do, since they hand out nothing of a unit's own.
//
// Threads: used only on the thread that owns the ledger connection (the main thread).
#include "Ledger.h"
#include "SettingsFields.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

namespace ops {

class UnitsBefore {
public:
    // `profileName` as the stamp names it: runs of a profile of that name share their units.
    explicit UnitsBefore(QString profileName) : m_profileName(std::move(profileName)) {}

    // Reads the rows written since the last call, by this run or another station's.
    bool refresh(Ledger& ledger, QString* error);
    // The same from the ledger rows of `ledgerAddress` go to (the local one where they are
    // forwarded), opened for reading on the calling thread for this read alone: for a front-end
    // whose ledger connections belong to other threads. A ledger not made yet holds no rows.
    bool refreshFrom(const QString& ledgerAddress, QString* error);
    // The unit's own values from its newest such row; none when that gave it none.
    std::optional<SettingsValues> ownValues(const QString& serial) const;
    // A serial other than `serial` that holds `address`, or empty.
    QString holderOf(int64_t address, const QString& serial) const;

private:
    struct Newest {
        QDateTime time;
        qint64 id = 0;
        std::optional<SettingsValues> own;
    };
    const QString m_profileName;
    qint64 m_lastId = 0;
    std::map<QString, Newest> m_bySerial;
};

} // namespace ops
