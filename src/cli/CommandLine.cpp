/*
 * Turns the argument list into a CommandLine and holds the table that says how each option is
 * written. One loop sorts the arguments: an option is looked up in the table, its row decides
 * whether a value is taken, and a switch stores that value in its field. The rest are collected as
 * positional words, from which the command is cut at the end with the help of the command table.
 * The first mistake throws CommandLineError, so a caller never sees a partial result. The same
 * option rows supply the names and synopsis pieces used in help and error messages.
 */
#include "CommandLine.h"

#include "CommandTable.h"
#include "OptionValues.h"
#include "PrintableText.h"

#include <algorithm>
#include <limits>

namespace korlctl {

// The rows drive the parser as well as the help: a null valueName makes a flag, and valueOptional,
// set for --watch and --csv, lets the value be missing. A new option needs an enumerator, a row
// here and a case in the switch of parseCommandLine. Limits and defaults in the help text are
// typed by hand, so 10..60000 at --timeout has to follow MinTimeoutMs and MaxTimeoutMs.
const std::vector<OptionInfo>& optionTable() {
    static const std::vector<OptionInfo> table = {
        {Option::Module, "-m", "--module", "МОДУЛЬ", false,
         "путь в системе, серийный номер или номер из list;\nбез -m: единственный "
         "подключённый модуль"},
        {Option::Json, nullptr, "--json", nullptr, false,
         "вывод для программ (JSON, схема в man korlctl); ошибки тоже JSON"},
        {Option::All, nullptr, "--all", nullptr, false,
         "profile apply: все подключённые модули; ledger: все записи,\nне только последние 50"},
        {Option::Outputs, nullptr, "--outputs", nullptr, false,
         "добавить состояния выходов (реле, 24 В, лампа)"},
        {Option::Report, nullptr, "--report", "ОТЧЁТ", false,
         "записать итог в файл CSV или JSON (по расширению)"},
        {Option::CurrentMax, nullptr, "--current-max", "А", false,
         "номинальный ток шунта, А (больше 0, не больше 10000)"},
        {Option::Resistance, nullptr, "--resistance", "ОМ", false,
         "сопротивление шунта, Ом (больше 0, не больше 100)"},
        {Option::Watch, nullptr, "--watch", "МС", true,
         "повторять через МС миллисекунд (по умолчанию 250),\nпока не нажато Ctrl+C"},
        {Option::Interval, nullptr, "--interval", "МС", false,
         "пауза между запросами, мс (по умолчанию 250)"},
        {Option::Timeout, nullptr, "--timeout", "МС", false,
         "сколько ждать ответа модуля, мс (по умолчанию 3000; 10..60000)"},
        {Option::Duration, nullptr, "--duration", "СРОК", false,
         "сколько писать: 90s, 10m, 2h, 1d"},
        {Option::Count, nullptr, "--count", "N", false,
         "сколько показаний записать (log, status --watch)\nили модулей настроить (station)"},
        {Option::Csv, nullptr, "--csv", "ФАЙЛ", true,
         "log: дописывать показания в файл CSV; ledger (без ФАЙЛА): вывод CSV"},
        {Option::Jsonl, nullptr, "--jsonl", "ФАЙЛ", false,
         "дописывать показания в файл JSON Lines"},
        {Option::Rotate, nullptr, "--rotate", "РАЗМЕР", false,
         "новый файл по достижении размера: 500k, 10M, 1G"},
        {Option::AddressFrom, nullptr, "--address-from", "N", false,
         "адреса Modbus по порядку настройки: N, N+1, … (0..127)"},
        {Option::Values, nullptr, "--values", "ФАЙЛ", false,
         "значения каждого модуля из CSV: serial,<ключи настроек>"},
        {Option::Ledger, nullptr, "--ledger", "ЖУРНАЛ", false,
         "журнал настройки: файл SQLite или postgresql://...;\nбез ключа: KORL_LEDGER или файл "
         "по умолчанию"},
        {Option::Station, nullptr, "--station", "ИМЯ", false,
         "имя рабочего места в журнале (по умолчанию имя компьютера)"},
        {Option::Operator, nullptr, "--operator", "ИМЯ", false,
         "оператор в журнале (по умолчанию имя входа)"},
        {Option::Identify, nullptr, "--identify", nullptr, false,
         "мигать лампой модуля, прошедшего настройку"},
        {Option::Seconds, nullptr, "--seconds", "С", false,
         "сколько секунд мигать (по умолчанию 10)"},
        {Option::Serial, nullptr, "--serial", "НОМЕР", false, "только записи этого модуля"},
        {Option::Since, nullptr, "--since", "ДАТА", false,
         "записи начиная с ДАТЫ: гггг-ММ-дд, today, yesterday, -Nd\n(N дней назад) или дата и "
         "время ISO 8601"},
        {Option::Until, nullptr, "--until", "ДАТА", false,
         "записи до ДАТЫ (день ДАТЫ включается целиком)"},
        {Option::Result, nullptr, "--result", "ИТОГ", false,
         "только записи с итогом passed, failed или unconfirmed"},
        {Option::MaxUnsent, nullptr, "--max-unsent", "N", false,
         "не брать новых модулей, пока N записей не отправлены\nна сервер линии (0: брать всегда)"},
    };
    return table;
}

// The search result is dereferenced without a check for the end, so each Option enumerator must
// have its row in the table. The reference stays valid because the table is a static that is not
// changed after it is built.
const OptionInfo& optionInfo(Option option) {
    const auto& table = optionTable();
    return *std::find_if(table.begin(), table.end(),
                         [&](const OptionInfo& info) { return info.option == option; });
}

QString optionName(Option option) {
    return QString::fromUtf8(optionInfo(option).longName);
}

QString optionSynopsis(Option option) {
    const OptionInfo& info = optionInfo(option);
    // The short name wins where there is one, which keeps synopses brief; messages use optionName
    // and so show the long form.
    QString text = QString::fromUtf8(info.shortName ? info.shortName : info.longName);
    if (info.valueName)
        text += info.valueOptional ? QStringLiteral(" [%1]").arg(QString::fromUtf8(info.valueName))
                                   : QLatin1Char(' ') + QString::fromUtf8(info.valueName);
    return QLatin1Char('[') + text + QLatin1Char(']');
}

// Tells that the option was written, even for a bare --watch or --csv. --help and --version are
// not recorded in given and cannot be asked about here.
bool CommandLine::has(Option option) const {
    return std::find(given.begin(), given.end(), option) != given.end();
}

namespace {

// Matches the whole name, case included, so an abbreviation such as --mod is unknown. Returns null
// when no row fits.
const OptionInfo* optionNamed(const QString& name) {
    for (const OptionInfo& info : optionTable())
        if (name == QLatin1String(info.longName) ||
            (info.shortName && name == QLatin1String(info.shortName)))
            return &info;
    return nullptr;
}

// "-5", "-0,5", "-.5": a value, never an option (no option starts with a digit).
bool looksNegative(const QString& arg) {
    // The size check comes first because a lone "-" has no second character to look at.
    return arg.size() > 1 && arg.front() == QLatin1Char('-') &&
           (arg.at(1).isDigit() || arg.at(1) == QLatin1Char('.') || arg.at(1) == QLatin1Char(','));
}

bool isMillisecondCount(const QString& text) {
    // The empty check is needed because all_of is true for an empty range. Comparing with '0' and
    // '9' admits ASCII digits alone, where QChar::isDigit would also take digits of other scripts.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

} // namespace

// The arguments must come without the program name, since the first positional word is taken as
// the command.
CommandLine parseCommandLine(const QStringList& args) {
    CommandLine cl;
    QStringList positional;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        // A lone "-" is kept as a positional word, and after "--" so is everything else, a second
        // "--" included.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-") ||
            looksNegative(arg)) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // --name=value is the same as --name value.
        std::optional<QString> inlineValue;
        const int eq = arg.indexOf(QLatin1Char('='));
        // Only the first '=' splits, so --values=a=b gives the value "a=b". The name must have at
        // least one character: in "--=x" the sign is at index 2, the word stays whole and is
        // refused as unknown. Short options are not split, so -m=2 is unknown too.
        if (arg.startsWith(QLatin1String("--")) && eq > 2) {
            inlineValue = arg.mid(eq + 1);
            arg = arg.left(eq);
        }
        // These have no rows in the option table, so they must be caught before the lookup, which
        // would call them unknown. They may be repeated.
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help") ||
            arg == QLatin1String("--version")) {
            if (inlineValue)
                throw CommandLineError(QStringLiteral("%1 не принимает значения").arg(arg));
            (arg == QLatin1String("--version") ? cl.version : cl.help) = true;
            continue;
        }
        const OptionInfo* info = optionNamed(arg);
        if (!info)
            throw CommandLineError(QStringLiteral("неизвестный ключ %1").arg(printable(arg)));
        const QString name = QString::fromUtf8(info->longName);
        // The check is by enumerator rather than by spelling, so -m 1 --module 2 counts as a
        // duplicate.
        if (cl.has(info->option))
            throw CommandLineError(QStringLiteral("ключ %1 задан дважды").arg(name));
        cl.given.push_back(info->option);
        if (!info->valueName) {
            if (inlineValue)
                throw CommandLineError(QStringLiteral("ключ %1 не принимает значения").arg(name));
        } else if (info->valueOptional) {
            // --watch takes the next word only when it is a count, so "--watch --json" works;
            // --csv takes a file name (log) unless an option follows (ledger's bare --csv).
            const bool takesNext =
                info->option == Option::Csv
                    ? i + 1 < args.size() && (!args[i + 1].startsWith(QLatin1Char('-')) ||
                                              args[i + 1] == QLatin1String("-"))
                    : i + 1 < args.size() && isMillisecondCount(args[i + 1]);
            if (!inlineValue && takesNext)
                inlineValue = args[++i];
        } else if (!inlineValue) {
            // A required value is the next word whatever it looks like: --resistance -5 yields
            // "-5", and --report --json yields a report named "--json". Moving i on keeps that
            // word from being parsed again as an option.
            if (i + 1 >= args.size())
                throw CommandLineError(QStringLiteral("после %1 нужно значение").arg(name));
            inlineValue = args[++i];
        }
        // By now an option with a required value holds one in inlineValue, or the parse has
        // thrown. Only flags, --watch and --csv can arrive here without a value, so just the last
        // two test for it.
        switch (info->option) {
        case Option::Module:
            cl.module = *inlineValue;
            break;
        case Option::Report:
            cl.report = *inlineValue;
            break;
        case Option::CurrentMax:
            // Kept as typed, like the other plain text values; the limits in the option's help are
            // not applied during parsing.
            cl.currentMax = *inlineValue;
            break;
        case Option::Resistance:
            cl.resistance = *inlineValue;
            break;
        case Option::Watch:
            // A bare --watch gives 250. Zero is within the bounds passed here, unlike for
            // --interval, whose lower bound is 1.
            cl.watchMs =
                inlineValue ? integerOption(name, *inlineValue, 0, MaxWatchMs) : DefaultWatchMs;
            break;
        case Option::Interval:
            cl.intervalMs = integerOption(name, *inlineValue, 1, MaxWatchMs);
            break;
        case Option::Timeout:
            cl.timeoutMs = integerOption(name, *inlineValue, MinTimeoutMs, MaxTimeoutMs);
            break;
        case Option::Duration:
            cl.durationMs = durationOption(name, *inlineValue);
            break;
        case Option::Count:
            cl.count = integerOption(name, *inlineValue, 1, std::numeric_limits<int>::max());
            break;
        case Option::Csv:
            // The field is set even without a file name, so testing the optional tells whether
            // --csv was given, and an empty string means it had no file. --csv= ends the same way.
            cl.csv = inlineValue.value_or(QString());
            break;
        case Option::Jsonl:
            cl.jsonl = *inlineValue;
            break;
        case Option::Rotate:
            cl.rotateBytes = sizeOption(name, *inlineValue);
            break;
        case Option::AddressFrom:
            cl.addressFrom = *inlineValue;
            break;
        case Option::Values:
            cl.values = *inlineValue;
            break;
        case Option::Ledger:
            cl.ledger = *inlineValue;
            break;
        case Option::Station:
            cl.station = nameOption(name, *inlineValue);
            break;
        case Option::Operator:
            cl.operatorName = nameOption(name, *inlineValue);
            break;
        case Option::Seconds:
            cl.seconds = integerOption(name, *inlineValue, 1, MaxIdentifySeconds);
            break;
        case Option::Identify:
            cl.identify = true;
            break;
        case Option::Serial:
            cl.serial = *inlineValue;
            break;
        case Option::Since:
            cl.since = *inlineValue;
            break;
        case Option::Until:
            cl.until = *inlineValue;
            break;
        case Option::Result:
            cl.result = *inlineValue;
            break;
        case Option::MaxUnsent:
            cl.maxUnsent = integerOption(name, *inlineValue, 0, std::numeric_limits<int>::max());
            break;
        case Option::Json:
            cl.json = true;
            break;
        case Option::All:
            cl.all = true;
            break;
        case Option::Outputs:
            cl.outputs = true;
            break;
        }
    }
    // Done after the loop because options may stand before or between the command words: in "-m 2
    // profile apply p.json" the "2" goes to -m, words become {"profile", "apply"} and arguments
    // {"p.json"}. For "set speed=9600" no second word is taken, as set has no subcommands. With no
    // positional words at all, words stays empty.
    if (!positional.isEmpty()) {
        cl.words << positional.takeFirst();
        if (hasSubcommands(cl.words.front()) && !positional.isEmpty())
            cl.words << positional.takeFirst();
    }
    cl.arguments = positional;
    return cl;
}

} // namespace korlctl
