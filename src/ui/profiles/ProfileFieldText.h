#pragma once
// How the window names a profile's fields and their values: in the window's own words, so that an
// operator finds each one among the controls.
#include "SettingsFields.h"

#include <QString>

#include <optional>

QString fieldTitle(SettingsField field);
// "—" for a value the module did not report.
QString fieldValueTitle(SettingsField field, std::optional<int64_t> value);
