#pragma once
// The connected module's settings as the window knows them. Main thread only.
#include "SettingsFields.h"

#include <optional>

// Every field as the module's last status report holds it; none before a status report came.
// While the window's settings are loaded its controls show the same values.
std::optional<TStatusReport> lastStatusReport();
