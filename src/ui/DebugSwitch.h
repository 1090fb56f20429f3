#pragma once
#include <QStringList>

// True when the first two arguments after the program are "-DORUDO" and "-UKFBC", in this order,
// as whole arguments, in any letter case.
bool DebugSwitchRequested(const QStringList& arguments);
