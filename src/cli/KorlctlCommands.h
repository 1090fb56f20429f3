#pragma once
// The commands of korlctl, each over the parsed command line; each returns its exit code.
#include "BatchReport.h"
#include "CommandLine.h"
#include "Identify.h"
#include "Korlctl.h"
#include "LedgerRecording.h"
#include "ModuleSession.h"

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
int runHelp(const CommandLine& cl, KorlctlContext& context);

// Shared by the commands.
// The field of a `set` key ("wake-relay"), or null.
const FieldInfo* fieldBySetKey(const QString& key);
// "korlctl: <message>" on the error stream, or with --json the error object there as one line;
// returns `code`. `module` is the module the error concerns, if any.
int fail(KorlctlContext& context, int code, const QString& message,
         const ModuleEntry* module = nullptr);
// Chooses the module of -m (or the only one), locks and opens it, and runs `work` on it.
int withModule(const CommandLine& cl, KorlctlContext& context,
               const std::function<int(ModuleSession&)>& work);
// One status request whose wait for the answer Ctrl+C cuts short: the link's own answer limit
// is one slice, and the slices go on until `answerLimit` has passed.
LinkError interruptibleStatus(ModuleLink& link, const KorlctlContext& context,
                              std::chrono::milliseconds answerLimit, TStatusReport* report);
// Waits up to `pause`, in short slices so that Ctrl+C ends the wait at once.
void pauseUnlessInterrupted(const KorlctlContext& context, std::chrono::milliseconds pause);
// Reads one status report; on failure reports why and returns the exit code.
int readStatus(ModuleSession& session, KorlctlContext& context, TStatusReport* report);
// The row of one module after a change: verified, different, no answer or interrupted, and
// whether anything was sent.
BatchRow rowOf(const ModuleEntry& entry, const ChangeResult& change);
// The exit code of a blink: 5 without an answer, 1 when the lamp was not put back, 130 when
// interrupted with the lamp put back.
int identifyExitCode(const IdentifyResult& result);
// Prints the outcome of a change to one module (text, or `json` with the change record's keys
// added) and returns its exit code.
int reportChange(KorlctlContext& context, const BatchRow& row, const QJsonObject& json = {});
// A change to one module: its ledger row first (what production keeps; standard output may be
// gone), then reportChange. A row not written ends with ExitNotRecorded, naming the module.
int recordAndReport(KorlctlContext& context, LedgerRecorder& ledger, const LedgerRecord& record,
                    const BatchRow& row, const QJsonObject& json = {});

// Opens the ledger of --ledger or KORL_LEDGER before anything is sent; a ledger that cannot be
// opened or written refuses the command (ExitBadInput).
int openLedger(const CommandLine& cl, KorlctlContext& context,
               std::unique_ptr<LedgerRecorder>* recorder);
// Writes units' rows (several: in one transaction); false with *error set. On the recorder's
// thread.
bool writeLedgerRows(KorlctlContext& context, LedgerRecorder& recorder,
                     const QList<LedgerRecord>& rows, QString* error);

} // namespace korlctl
