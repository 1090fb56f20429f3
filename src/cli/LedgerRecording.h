#pragma once
// The ledger rows of korlctl's changing commands: where the ledger is, who and where the work is
// done, and one row per unit and operation built from what was sent and read back.
//
// Threads: the row builders are pure functions (any thread). A LedgerRecorder owns one ledger
// connection, which only the thread that opened it may use: a command that records from worker
// threads opens one recorder per worker with the same address and stamp; one that records on the
// main thread (apply --all hands each finished unit to it) opens a single one there.
#include "BatchReport.h"
#include "CommandLine.h"
#include "Ledger.h"
#include "ReadBack.h"
#include "SettingsFields.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korlctl {

// What every row of one command run shares.
struct LedgerStamp {
    QString station;      // --station, else the host name
    QString operatorName; // --operator, else the login name
    QString command;      // "set", "profile apply", "calibrate coef", ...
    QString profileName;  // the profile's file name ("-" for standard input)
    QString profileSha256;
};

// --ledger, else KORL_LEDGER, else empty (the default file).
QString ledgerAddressOf(const CommandLine& cl);
// The stamp of `command` with the station and operator of the command line or the defaults.
LedgerStamp ledgerStampOf(const CommandLine& cl, const QString& command);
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
LedgerRecord settingsRow(const LedgerStamp& stamp, const BatchRow& row, const ChangeResult* change,
                         const SettingsValues& sent);
// One unit's row after a calibration write.
LedgerRecord calibrationRow(const LedgerStamp& stamp, const BatchRow& row,
                            const ChangeResult& change, const LedgerCalibration& sent);

class LedgerRecorder {
public:
    // Opens (and proves writable) the ledger of `address` on the calling thread. Null with a
    // Russian message naming the ledger when it cannot be opened or written.
    static std::unique_ptr<LedgerRecorder> open(const QString& address, QString* error,
                                                int busyTimeoutMs = Ledger::DefaultBusyTimeoutMs);

    // Writes one row; true once it is committed. On failure *error names the ledger.
    bool record(const LedgerRecord& row, QString* error);
    // Rows of units finished together, in one transaction: all written, or none.
    bool recordAll(const QList<LedgerRecord>& rows, QString* error);
    QString displayName() const { return m_ledger->displayName(); }

private:
    explicit LedgerRecorder(std::unique_ptr<Ledger> ledger) : m_ledger(std::move(ledger)) {}
    std::unique_ptr<Ledger> m_ledger;
};

// The message of a record that failed after modules were changed: the ledger's error and the
// units already set up without a record.
QString notRecordedMessage(const QString& error, const QStringList& changedUnits);

} // namespace korlctl
