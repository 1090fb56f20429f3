#pragma once
// The commands of korlctl, each over the parsed command line; each returns its exit code.
#include "BatchReport.h"
#include "CommandLine.h"
#include "Identify.h"
#include "Korlctl.h"
#include "LedgerRows.h"
#include "ModuleSession.h"
#include "Waits.h"

#include <chrono>
#include <functional>

namespace korlctl {

int runList(const CommandLine& cl, KorlctlContext& context);
int runStatus(const CommandLine& cl, KorlctlContext& context);
int runGet(const CommandLine& cl, KorlctlContext& context);
int runSet(const CommandLine& cl, KorlctlContext& context);
int runProfile(const CommandLine& cl, KorlctlContext& context);
int runCalibrate(const CommandLine& cl, KorlctlContext& context);
int runDoctor(const CommandLine& cl, KorlctlContext& context);
int runLog(const CommandLine& cl, KorlctlContext& context);
int runIdentify(const CommandLine& cl, KorlctlContext& context);
int runStation(const CommandLine& cl, KorlctlContext& context);
int runLedger(const CommandLine& cl, KorlctlContext& context);
int runLedgerStatus(const CommandLine& cl, KorlctlContext& context);
int runLedgerSync(const CommandLine& cl, KorlctlContext& context);
// "Не отправлено на сервер линии: N записей" with the forwarder's last error, for summaries.
QString unsentText(qint64 rows, const std::optional<ForwarderStatus>& status);
int runLedgerReport(const CommandLine& cl, KorlctlContext& context);
int runHelp(const CommandLine& cl, KorlctlContext& context);

// Shared by the commands.
// The field of a `set` key ("wake-relay"), or null.
const FieldInfo* fieldBySetKey(const QString& key);
// "korlctl: <message>" on the error stream, or with --json the error object there as one line;
// returns `code`. `module` is the module the error concerns, if any.
int fail(KorlctlContext& context, int code, const QString& message,
         const ModuleEntry* module = nullptr);
// The same for an operation's error: its exit code, and its identifier in --json.
int fail(KorlctlContext& context, OpError error, const QString& message,
         const ModuleEntry* module = nullptr);
// Chooses the module of -m (or the only one), locks and opens it, and runs `work` on it.
int withModule(const CommandLine& cl, KorlctlContext& context,
               const std::function<int(ModuleSession&)>& work);
// Reads one status report; on failure reports why and returns the exit code.
int readStatus(ModuleSession& session, KorlctlContext& context, TStatusReport* report);
// The exit code of a blink: 5 without an answer, 1 when the lamp was not put back, 130 when
// interrupted with the lamp put back.
int identifyExitCode(const IdentifyResult& result);
// Prints the outcome of a change to one module (text, or `json` with the change record's keys
// added) and returns its exit code.
int reportChange(KorlctlContext& context, const UnitReport& row, const QJsonObject& json = {});
// A change to one module: its ledger row first (what production keeps; standard output may be
// gone), then reportChange. A row not written ends with ExitNotRecorded, naming the module.
int recordAndReport(KorlctlContext& context, LedgerRecorder& ledger, const LedgerRecord& record,
                    const UnitReport& row, const QJsonObject& json = {});
// reportChange for a unit whose row was already written (`recorded`), or not (`error`).
int reportRecorded(KorlctlContext& context, const UnitReport& row, bool recorded,
                   const QString& error, const QJsonObject& json = {});

// --ledger, else KORL_LEDGER, else empty (the default file).
QString ledgerAddressOf(const CommandLine& cl);
// The stamp of `command` with the station and operator of the command line or the defaults.
LedgerStamp ledgerStampOf(const CommandLine& cl, const QString& command);
// The rows --since and --until (and --serial, --result) ask for. Throws CommandLineError.
LedgerFilter ledgerFilterOf(const CommandLine& cl);
// Opens the ledger of --ledger or KORL_LEDGER for reading: one that is not there is an error,
// and so is a `target` file (of `command`, when it writes one) that is the ledger itself.
// Returns the exit code after reporting why, else ExitDone.
int openLedgerToRead(const CommandLine& cl, KorlctlContext& context, const QString* target,
                     const QString& command, std::unique_ptr<Ledger>* ledger);
// Opens the ledger of --ledger or KORL_LEDGER before anything is sent; a ledger that cannot be
// opened or written refuses the command (ExitBadInput).
int openLedger(const CommandLine& cl, KorlctlContext& context,
               std::unique_ptr<LedgerRecorder>* recorder);

} // namespace korlctl
