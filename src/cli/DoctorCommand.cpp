// doctor: whether each attached module can be opened, and what fixes it when not.
#include "AccessReport.h"
#include "ExitCode.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"

namespace korlctl {

static_assert(int(AccessAllUsable) == ExitDone && int(AccessNoneAttached) == ExitNoModule &&
                  int(AccessModuleHeld) == ExitInUse && int(AccessCannotOpen) == ExitNoAccess,
              "the diagnosis's outcome is doctor's exit code");

int runDoctor(const CommandLine& cl, KorlctlContext& context) {
    if (!cl.arguments.isEmpty())
        return fail(context, ExitBadInput,
                    QStringLiteral("лишний аргумент «%1»").arg(printable(cl.arguments.front())));
    const std::vector<ModuleEntry> modules = attachedModules(context.backend);
    const AccessDiagnosis diagnosis = diagnoseModules(context, modules);
    // The report is the answer whatever it finds, so it goes to standard output with its code.
    if (cl.json)
        writeJson(context.out, accessJson(diagnosis, modules));
    else
        context.out << diagnosis.text();
    return int(diagnosis.outcome());
}

} // namespace korlctl
