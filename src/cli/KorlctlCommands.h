#pragma once
// The commands of korlctl, each over the parsed command line; each returns its exit code.
#include "BatchReport.h"
#include "CommandLine.h"
#include "Korlctl.h"
#include "ModuleSession.h"

#include <functional>

int runList(const CommandLine& cl, KorlctlContext& context);
int runStatus(const CommandLine& cl, KorlctlContext& context);
int runGet(const CommandLine& cl, KorlctlContext& context);
int runSet(const CommandLine& cl, KorlctlContext& context);
int runProfile(const CommandLine& cl, KorlctlContext& context);
int runCalibrate(const CommandLine& cl, KorlctlContext& context);

// Shared by the commands.
// "korlctl: <message>" on the error stream; returns `code`.
int fail(KorlctlContext& context, int code, const QString& message);
// Chooses the module of -m (or the only one), locks and opens it, and runs `work` on it.
int withModule(const CommandLine& cl, KorlctlContext& context,
               const std::function<int(ModuleSession&)>& work);
// The row of one module after a change: verified, different or no answer.
BatchRow rowOf(const ModuleEntry& entry, const ChangeResult& change);
// Prints the outcome of a change to one module (text or JSON) and returns its exit code.
int reportChange(const CommandLine& cl, KorlctlContext& context, const BatchRow& row);
