#pragma once
#include <QString>

// The help of korlctl ("" or a command word: "list", "profile", ...); empty for an unknown one.
QString helpText(const QString& command);
