#pragma once
// Values in the words people read in the window and in korlctl's status: "вкл"/"выкл" for states
// and outputs, "да"/"нет" for the wake flags, the sleep mode described. A value outside its two
// words shows as its number, so that a module's odd byte is never shown as a valid setting.
#include "SettingsFields.h"

#include <QString>

QString onOffWord(int64_t state);
QString yesNoWord(int64_t flag);
QString sleepModeWords(int64_t mode);
// Any field: the words above by its kind and group; numbers and intervals as valueText.
QString valueWords(SettingsField field, int64_t value);
