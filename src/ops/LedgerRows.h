#pragma once
// The ledger rows of the operations that change a unit: who and where the work is done, and one
// row per unit and operation built from what was sent and read back; and the ledger they go to.
//
// Threads: the row builders are pure functions (any thread). A LedgerRecorder owns one ledger
// connection, which only the thread that opened it may use: every operation opens its one
// recorder on the thread that starts it (the main thread) and writes there, as each unit is done.
#include "Environment.h"
#include "Ledger.h"
#include "LedgerForwarder.h"
#include "ReadBack.h"
#include "SettingsFields.h"
#include "UnitReport.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace ops {

// What every row of one run shares.
struct LedgerStamp {
    QString station;      // as given, else the host name
    QString operatorName; // as given, else the login name
    QString command;      // "set", "profile apply", "calibrate coef", "window profile apply", ...
    QString profileName;  // the profile's file name ("-" for standard input)
    QString profileSha256;
    // The station's UTC offset for the run's rows, found once (ledgerStamp). A batch's workers
    // stamp their units' rows with it at the same time: it does not change once made.
    LedgerClock clock;
};

// The stamp of `command` with the station and operator given, or the defaults.
LedgerStamp ledgerStamp(const QString& command, const std::optional<QString>& station = {},
                        const std::optional<QString>& operatorName = {});
// KORL_LEDGER, else empty (the default file): the ledger of a run that names none.
QString defaultLedgerAddress();
// Where rows for `address` are written: the address itself, or for a line's database the
// station's local ledger (empty: the default file), from which they are forwarded.
QString localLedgerAddress(const QString& address);
// The profile's name and the SHA-256 of its bytes, as read.
void stampProfile(LedgerStamp* stamp, const QString& file, const QByteArray& bytes);

// Settings as the ledger keeps them: compact JSON with the profile's groups and keys, only the
// fields present ({"settings": {"address": 9}, "wake": {"relay": true}}).
QString settingsJsonText(const SettingsValues& values);
// Those settings read back; none when the text is not of that form.
std::optional<SettingsValues> settingsFromJsonText(const QString& text);

// The calibration a command wrote, for the calibration columns and the values columns.
struct LedgerCalibration {
    std::optional<int> coefficient;
    float shuntCurrent = 0;
    float resistance = 0;
};
QString calibrationJsonText(int coefficient, float shuntCurrent, float resistance);

// One unit's row after a settings change (set, profile apply). `change` is null where nothing
// was tried (the module in use, not opened). The result: passed when verified, unconfirmed
// when something was sent but not confirmed, failed when nothing was sent.
LedgerRecord settingsRow(const LedgerStamp& stamp, const UnitReport& report,
                         const ChangeResult* change, const SettingsValues& sent);
// A unit given values of its own (an address handed out, a values file's row) has them named at
// the end of its row's message, "свои значения {…}": the ledger has no column for them, and a
// later run must tell them from the profile's. None when the row names none.
std::optional<SettingsValues> ownValuesOf(const LedgerRecord& row);
// The row's message without those values: what happened, for a report's reason.
QString messageWithoutOwnValues(const LedgerRecord& row);

// One unit's row after a calibration write.
LedgerRecord calibrationRow(const LedgerStamp& stamp, const UnitReport& report,
                            const ChangeResult& change, const LedgerCalibration& sent);

class LedgerRecorder {
public:
    // Opens (and proves writable) the ledger of `address` on the calling thread. Null with a
    // Russian message naming the ledger when it cannot be opened or written. A line's database
    // (PostgreSQL, ODBC) is not written here: the rows go to the station's local ledger (the
    // default file) and a forwarder sends them on (LedgerForwarder.h), so that no unit waits on
    // the network. The address is checked at once; the server is not reached before a row is.
    static std::unique_ptr<LedgerRecorder> open(const QString& address,
                                                const Environment& environment, QString* error);

    // Rows of units finished together, in one transaction: all written, or none. True once it
    // is committed; on failure *error names the ledger. A row with the row id of a pending one
    // completes it in place.
    bool record(const QList<LedgerRecord>& rows, QString* error);
    // Rows written before their units are changed (pendingRow), in one transaction; each gets
    // its row id here, under which its result completes it. Not preceded by the test hook,
    // which stands for a failure after a change.
    bool recordPending(QList<LedgerRecord>* rows, QString* error);
    // Completes the rows that earlier runs left pending for `serial` (a program that ended
    // before its result), from what the unit holds now: the first thing a later command reads.
    // `command` names the command that read it. Rows of `ownRowIds` are this run's own.
    bool resolveLeftPending(const QString& serial, const TStatusReport& now, const QString& command,
                            const QStringList& ownRowIds, QString* error);
    // The serials (as the ledger keeps them) with rows left pending: a batch reads them once
    // rather than asking for each unit.
    bool pendingSerials(QSet<QString>* serials, QString* error);
    // Ends the forwarding, if it has not ended yet: endForwarding().
    ~LedgerRecorder();
    // Ends the forwarder once nothing more is written: it sends for the environment's
    // forwardDrain more (none after Ctrl+C); what is left stays queued for the next run or
    // `ledger sync`.
    void endForwarding();
    LedgerRecorder(const LedgerRecorder&) = delete;
    LedgerRecorder& operator=(const LedgerRecorder&) = delete;

    Ledger& ledger() { return *m_ledger; }
    // The ledger written (the local one where rows are forwarded).
    QString displayName() const { return m_ledger->displayName(); }
    // The line's database the rows are forwarded to; empty when they are not.
    const QString& forwardTarget() const { return m_ledger->forwardTarget(); }
    // Rows written here and not yet forwarded to the line's database; none when the ledger is
    // not forwarded (a ledger of one station), or when the local ledger cannot be read.
    std::optional<qint64> unsentRows();
    // How the forwarding goes; none when there is none.
    std::optional<ForwarderStatus> forwarding() const;

private:
    LedgerRecorder(std::unique_ptr<Ledger> ledger, const Environment& environment);
    void written();

    std::unique_ptr<Ledger> m_ledger;
    std::function<void()> m_beforeWrite;
    const std::atomic<bool>* m_interrupted;
    std::chrono::milliseconds m_forwardDrain;
    std::shared_ptr<std::atomic<int>> m_forwardersLeftRunning;
    std::unique_ptr<LedgerForwarder> m_forwarder;
    bool m_forwardingEnded = false;
};

// The row written before a unit is changed: the stamp, the unit, what will be sent (JSON text,
// as in its result row) and what it held before where that is known; result pending, and a
// message for the case that nothing completes it.
LedgerRecord pendingRow(const LedgerStamp& stamp, const ModuleEntry& entry,
                        const QString& valuesSent, const QString& valuesBefore = {});

// The message of a record that failed after modules were changed: the ledger's error and the
// units already set up without a record.
QString notRecordedMessage(const QString& error, const QStringList& changedUnits);

} // namespace ops
