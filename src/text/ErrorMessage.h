#pragma once
#include <QString>

// The text the error box shows for a message: a full stop is appended unless the message is
// empty or its last character's code is that of "." (46) or below.
QString ErrorBoxText(const QString& message);
