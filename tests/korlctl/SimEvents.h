#pragma once
// Timed plugging for korlctl-sim, so that a station can be shown and tested as a process: the
// KORL_SIM_EVENTS environment variable lists events separated by "|", each
//   MS plug DESCRIPTION   plugs new modules (as in KORL_SIM_MODULES, with "," between settings)
//   MS plug SERIAL        plugs the module with that serial in again, with the state it kept
//   MS unplug SERIAL      pulls its plug
// MS counting from the start of the program's event loop, e.g.
//   "500 plug serial=A1|1500 plug serial=A2|2500 unplug A1|3000 plug A1".
#include "SimulatedBackend.h"

#include <QString>

#include <memory>
#include <vector>

// Schedules the events on the main thread's timers; `modules` (the plugged ones, looked up by
// serial) must outlive the event loop and grows with each plug. Throws std::invalid_argument.
void scheduleSimEvents(SimulatedBackend& backend,
                       std::vector<std::shared_ptr<ModuleSimulator>>& modules,
                       const QString& events);
