#pragma once
// korlctl's command line: the command words, the options and the positional arguments. The
// parser knows every option; which command takes which is the command table's to say.
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace korlctl {

// The options commands may take. --help and --version are not among them: every command takes
// those, and they are handled before dispatch.
enum class Option {
    Module,     // -m, --module МОДУЛЬ
    Json,       // --json
    All,        // --all
    Outputs,    // --outputs
    Report,     // --report ФАЙЛ
    CurrentMax, // --current-max А
    Resistance, // --resistance ОМ
    Watch,      // --watch [МС]
    Interval,   // --interval МС
    Timeout,    // --timeout МС
    Duration,   // --duration СРОК
    Count,      // --count N
    Csv,        // --csv [ФАЙЛ]
    Jsonl,      // --jsonl ФАЙЛ
    Rotate,     // --rotate РАЗМЕР

    // The production line's.
    AddressFrom, // --address-from N
    Values,      // --values ФАЙЛ
    Ledger,      // --ledger ЖУРНАЛ
    Station,     // --station ИМЯ
    Operator,    // --operator ИМЯ
    Identify,    // --identify
    Seconds,     // --seconds С
    Serial,      // --serial НОМЕР
    Since,       // --since ДАТА
    Until,       // --until ДАТА
    Result,      // --result ИТОГ
    MaxUnsent,   // --max-unsent N
};

// How an option is written and what the general help says of it.
struct OptionInfo {
    Option option;
    const char* shortName; // "-m" or null
    const char* longName;  // "--module"
    const char* valueName; // "МОДУЛЬ"; null for a flag
    bool valueOptional;    // --watch [МС]
    const char* help;      // for the general help; "\n" between its lines
};
const std::vector<OptionInfo>& optionTable();
const OptionInfo& optionInfo(Option option);
// "--current-max"
QString optionName(Option option);
// "[-m МОДУЛЬ]", "[--watch [МС]]": how a synopsis shows the option.
QString optionSynopsis(Option option);

struct CommandLine {
    QStringList words;                 // the command and any subcommand, e.g. {"profile", "apply"}
    QStringList arguments;             // what follows them that is no option
    std::optional<QString> module;     // -m, --module
    std::optional<QString> report;     // --report
    std::optional<QString> currentMax; // --current-max
    std::optional<QString> resistance; // --resistance
    std::optional<int> watchMs;        // --watch [MS]
    std::optional<int> intervalMs;     // --interval
    std::optional<int> timeoutMs;      // --timeout: the answer limit
    std::optional<qint64> durationMs;  // --duration
    std::optional<qint64> count;       // --count
    std::optional<QString> csv;        // --csv [ФАЙЛ]: empty without a file
    std::optional<QString> jsonl;      // --jsonl
    std::optional<qint64> rotateBytes; // --rotate

    // The production line's.
    std::optional<QString> addressFrom;  // --address-from; checked where it is used
    std::optional<QString> values;       // --values
    std::optional<QString> ledger;       // --ledger
    std::optional<qint64> maxUnsent;     // --max-unsent
    std::optional<QString> station;      // --station
    std::optional<QString> operatorName; // --operator
    std::optional<int> seconds;          // --seconds
    bool identify = false;               // --identify
    std::optional<QString> serial;       // --serial
    std::optional<QString> since;        // --since
    std::optional<QString> until;        // --until
    std::optional<QString> result;       // --result
    bool json = false;
    bool all = false;
    bool outputs = false;
    bool help = false;
    bool version = false;
    std::vector<Option> given; // each option given, once, in order of first appearance

    bool has(Option option) const;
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
// A longer pause is a typing mistake rather than a wish (a day).
constexpr int MaxWatchMs = 86400000;
// The answer limit --timeout may set: shorter than one exchange with a module is a typing
// mistake, and so is longer than a minute (the default is the link's, 3000 ms).
constexpr int MinTimeoutMs = 10;
constexpr int MaxTimeoutMs = 60000;
// Identify blinks for this long unless told otherwise; an hour is the most that makes sense.
constexpr int DefaultIdentifySeconds = 10;
constexpr int MaxIdentifySeconds = 3600;

// Options may stand anywhere; "--" ends them. A word that starts with "-" and a digit, a point or
// a comma is a negative number, not an option. The first one or two positional words are the
// command (two where the command table has subcommands). Throws CommandLineError; refusing
// options the command does not take is left to the caller, which knows the command.
CommandLine parseCommandLine(const QStringList& args);

} // namespace korlctl
