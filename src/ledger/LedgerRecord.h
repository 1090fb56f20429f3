#pragma once
// One row of the ledger: one unit and one operation done to it at a station.
#include "LedgerClock.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The words the result column holds; the filters and "last passed" compare them exactly.
namespace LedgerResult {
constexpr const char* Passed = "passed";            // sent and confirmed by reading back
constexpr const char* Failed = "failed";            // refused or not sent
constexpr const char* NotConfirmed = "unconfirmed"; // sent, but the read-back differs or is missing
// Written before the unit is changed; completed with the result once there is one. A row left
// pending by a program that ended is "outcome unknown" until a later command reads the unit.
constexpr const char* Pending = "pending";
} // namespace LedgerResult

struct LedgerRecord {
    qint64 id = 0; // given by the ledger; ignored when writing
    // A UUID, the row's own across ledgers. Writing a row whose id is there already replaces
    // that row (a pending row completed); empty: a new row with a new id.
    QString rowId;
    QDateTime timeUtc;
    int utcOffsetSeconds = 0; // the station's local offset at that moment
    QString toolVersion;
    QString station;
    QString operatorName;
    QString command; // e.g. "set", "profile apply", "calibrate"
    QString profileName;
    QString profileSha256; // lower-case hex of the profile file's bytes
    QString serial;
    QString systemPath;
    // JSON text, as the caller writes it (e.g. the profile format's "settings" object).
    QString valuesBefore;
    QString valuesSent;
    QString valuesReadBack;
    std::optional<double> calibrationCoefficient;
    std::optional<double> shuntCurrent; // A
    std::optional<double> resistance;   // Ohm
    QString result;                     // one of LedgerResult
    QString message;

    bool operator==(const LedgerRecord& other) const;
    bool operator!=(const LedgerRecord& other) const { return !(*this == other); }
};

// Fills what the caller left empty: the time now (UTC, with the local offset `clock` gives),
// this tool's version, the host name as station, the login name as operator.
void stampLedgerRecord(LedgerRecord* record, const LedgerClock& clock);

QString defaultStationName();
QString defaultOperatorName();

// How the ledger stores and exports a time: ISO 8601 UTC with milliseconds, which sorts and
// compares as text in every database alike.
QString ledgerTimeText(const QDateTime& time);

// A new LedgerRecord::rowId.
QString newLedgerRowId();

// Lower-case hex SHA-256, for LedgerRecord::profileSha256.
QString sha256Hex(const QByteArray& bytes);

// What a query keeps. Empty members do not filter. since is inclusive, until exclusive.
struct LedgerFilter {
    QString serial;
    QDateTime since;
    QDateTime until;
    QString result;
    // Above 0: only the newest this many of the rows kept, still in time order.
    qsizetype newest = 0;

    // Whole local days: from the start of `first` to the end of `last` (either may be null).
    static LedgerFilter forDays(const QDate& first, const QDate& last);
};
