#include "CommandLine.h"

namespace {

bool isNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0;
}

bool takesSubcommand(const QString& word) {
    return word == QLatin1String("profile") || word == QLatin1String("calibrate");
}

} // namespace

CommandLine parseCommandLine(const QStringList& args) {
    CommandLine cl;
    QStringList positional;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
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
        if (arg.startsWith(QLatin1String("--")) && eq > 2) {
            inlineValue = arg.mid(eq + 1);
            arg = arg.left(eq);
        }
        const auto value = [&]() -> QString {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw CommandLineError(QStringLiteral("после %1 нужно значение").arg(arg));
            return args[++i];
        };
        const auto flag = [&](bool& target) {
            if (inlineValue)
                throw CommandLineError(QStringLiteral("%1 не принимает значения").arg(arg));
            target = true;
        };
        if (arg == QLatin1String("-m") || arg == QLatin1String("--module"))
            cl.module = value();
        else if (arg == QLatin1String("--report"))
            cl.report = value();
        else if (arg == QLatin1String("--current-max"))
            cl.currentMax = value();
        else if (arg == QLatin1String("--resistance"))
            cl.resistance = value();
        else if (arg == QLatin1String("--watch")) {
            cl.watchMs = DefaultWatchMs;
            QString ms;
            if (inlineValue)
                ms = *inlineValue;
            else if (i + 1 < args.size() && isNumber(args[i + 1]))
                ms = args[++i];
            if (!ms.isNull()) {
                if (!isNumber(ms))
                    throw CommandLineError(
                        QStringLiteral("--watch: «%1» не число миллисекунд").arg(ms));
                cl.watchMs = ms.toInt();
            }
        } else if (arg == QLatin1String("--json"))
            flag(cl.json);
        else if (arg == QLatin1String("--all"))
            flag(cl.all);
        else if (arg == QLatin1String("--outputs"))
            flag(cl.outputs);
        else if (arg == QLatin1String("-h") || arg == QLatin1String("--help"))
            flag(cl.help);
        else if (arg == QLatin1String("--version"))
            flag(cl.version);
        else
            throw CommandLineError(QStringLiteral("неизвестный ключ %1").arg(arg));
    }
    if (!positional.isEmpty()) {
        cl.words << positional.takeFirst();
        if (takesSubcommand(cl.words.front()) && !positional.isEmpty())
            cl.words << positional.takeFirst();
    }
    cl.arguments = positional;
    return cl;
}
