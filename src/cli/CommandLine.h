#pragma once
// korlctl's command line: the command words, the options and the positional arguments.
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

struct CommandLine {
    QStringList words;                 // the command and any subcommand, e.g. {"profile", "apply"}
    QStringList arguments;             // what follows them that is no option
    std::optional<QString> module;     // -m, --module
    std::optional<QString> report;     // --report
    std::optional<QString> currentMax; // --current-max
    std::optional<QString> resistance; // --resistance
    std::optional<int> watchMs;        // --watch [MS]
    bool json = false;
    bool all = false;
    bool outputs = false;
    bool help = false;
    bool version = false;
};

class CommandLineError : public std::runtime_error {
public:
    explicit CommandLineError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The pause between status requests of --watch when none is given, as the window polls.
constexpr int DefaultWatchMs = 250;

// Options may stand anywhere; "--" ends them. The first one or two positional words are the
// command (two for "profile" and "calibrate"). Throws CommandLineError.
CommandLine parseCommandLine(const QStringList& args);
