#pragma once
#include <QString>
#include <QStringList>

namespace korlctl {

// The general help (no words), a command's help, or a group's ("profile": each of its
// subcommands); empty for words that name no command.
QString helpText(const QStringList& words);

} // namespace korlctl
