#pragma once
// The simulated modules of korlctl-sim, described by one text (the KORL_SIM_MODULES environment
// variable): modules separated by ";", each a list of settings separated by ",":
//   serial=S  path=P  address=N  speed=N  threshold=N  coef=N  load=MA (current drawn)
//   delay-us=N (answer delay)  silent  no-access (listed, but may not be opened)  ignore=CODE (a
//   command answered but not carried out) unplug-after=N (writes taken before the plug is pulled)
//   strings=TEXT (all three identity strings, with \e for ESC)
// e.g. "serial=A1;serial=A2,address=7,ignore=33". Every module starts without measurement drift.
#include "SimulatedBackend.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

// Plugs the modules into `backend`; throws std::invalid_argument for an unknown setting.
std::vector<std::shared_ptr<ModuleSimulator>> plugSimModules(SimulatedBackend& backend,
                                                             const QString& description);
