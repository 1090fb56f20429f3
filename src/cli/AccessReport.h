#pragma once
// Why an attached module cannot be used, for `doctor` and for the note under `list`: the
// system's access diagnosis, with "another program holds it" asked of the module lock.
#include "AccessDiagnosis.h"
#include "Korlctl.h"
#include "ModuleList.h"
#include "OpsNames.h"

#include <QJsonObject>

#include <vector>

namespace korlctl {

// Every node with the module's ids under context.accessRoot; `modules` are the backend's, whose
// locks say whether another program holds one.
AccessDiagnosis diagnoseModules(KorlctlContext& context, const std::vector<ModuleEntry>& modules);

// doctor's --json document: {"supported", "note", "outcome", "modules": [...]}, each module
// with the module keys where the backend lists it (else "path" and "serial"), "hidName",
// "verdict", "rule", "reason", "commands" and "afterwards".
QJsonObject accessJson(const AccessDiagnosis& diagnosis, const std::vector<ModuleEntry>& modules);

// One line per module that is attached but cannot be opened, naming `doctor`; empty when none.
QString cannotOpenNote(const AccessDiagnosis& diagnosis);

} // namespace korlctl
