#pragma once
// Every korlctl command in one table: its words, what follows them, the options it takes, its
// help and the function that runs it. Dispatch, help, option checks and shell completion read
// this table; a new command is one entry here and its function.
#include "CommandLine.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace korlctl {

struct KorlctlContext;

using CommandFunction = int (*)(const CommandLine&, KorlctlContext&);

struct CommandEntry {
    QStringList words; // {"profile", "apply"}
    QString arguments; // positional part of the synopsis: "ФАЙЛ", "КЛЮЧ=ЗНАЧЕНИЕ..."
    std::vector<Option> options; // what it takes besides --help and --version
    QString summary;             // one line for the general help
    QString help;                // the rest of its own help
    CommandFunction run;
};

const std::vector<CommandEntry>& commandTable();
// The entry for exactly these words, or null.
const CommandEntry* findCommand(const QStringList& words);
// "profile", "calibrate": words that some entry follows with a subcommand.
bool hasSubcommands(const QString& word);
// "korlctl calibrate shunt [-m МОДУЛЬ] [--json] ...", from the entry.
QString synopsis(const CommandEntry& entry);
// Refuses an option `entry` does not take, naming it and the command.
void checkOptions(const CommandEntry& entry, const CommandLine& cl);

} // namespace korlctl
