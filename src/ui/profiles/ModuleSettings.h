#pragma once
// The connected module's settings as the window knows them, and the wait for the window to load
// them again from the module. Main thread only.
#include "SettingsFields.h"

#include <functional>
#include <optional>

class TformMain;

// Every field as the module's last status report holds it; none before a status report came.
// While the window's settings are loaded its controls show the same values.
std::optional<TStatusReport> lastStatusReport();

enum class ReloadResult { Loaded, Disconnected, NoAnswer, Terminated, Cancelled };

// Clears SettingsLoaded, so that the next status report of the poll loads the window's settings
// from the module, and waits for that load with events running, at most `limitMs`. The poll,
// device events and every handler go on underneath, as in any other wait of the window.
// `cancelled`, when given, is asked after every pass and ends the wait.
ReloadResult reloadSettings(TformMain& window, int limitMs,
                            const std::function<bool()>& cancelled = {});
