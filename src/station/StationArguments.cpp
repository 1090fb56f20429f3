#include "StationArguments.h"

#include "PrintableText.h"

namespace {

// An argument is a path or a name: anything longer is not one.
constexpr int MaxArgumentLength = 4096;

} // namespace

StationFormValues parseStationArguments(const QStringList& arguments, QString* error) {
    StationFormValues values;
    QStringList problems;
    bool profileGiven = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString name = argument, inlineValue;
        std::optional<QString> value;
        const int equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        const auto takeValue = [&]() -> std::optional<QString> {
            if (value)
                return value->left(MaxArgumentLength);
            if (i + 1 >= arguments.size()) {
                problems << QStringLiteral("%1: нет значения").arg(printable(name));
                return std::nullopt;
            }
            return arguments.at(++i).left(MaxArgumentLength);
        };
        if (name == QLatin1String("--address-from")) {
            if (const auto v = takeValue()) {
                values.units = StationFormValues::Units::AddressFrom;
                values.addressFrom = *v;
            }
        } else if (name == QLatin1String("--values")) {
            if (const auto v = takeValue()) {
                values.units = StationFormValues::Units::ValuesFile;
                values.valuesFile = *v;
            }
        } else if (name == QLatin1String("--ledger")) {
            if (const auto v = takeValue())
                values.ledger = *v;
        } else if (name == QLatin1String("--station")) {
            if (const auto v = takeValue())
                values.station = *v;
        } else if (name == QLatin1String("--operator")) {
            if (const auto v = takeValue())
                values.operatorName = *v;
        } else if (name == QLatin1String("--scan-prefix")) {
            if (const auto v = takeValue())
                values.scanPrefix = *v;
        } else if (name == QLatin1String("--scan-suffix")) {
            if (const auto v = takeValue())
                values.scanSuffix = *v;
        } else if (name == QLatin1String("--max-unsent")) {
            if (const auto v = takeValue()) {
                bool number = false;
                const qint64 n = v->toLongLong(&number);
                if (number && n >= 0 && *v == QString::number(n))
                    values.maxUnsent = n;
                else
                    problems << QStringLiteral("--max-unsent: «%1» — ожидается целое число от 0")
                                    .arg(printable(v->left(80)));
            }
        } else if (name == QLatin1String("--check-label") && !value) {
            values.checkLabel = true;
        } else if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            problems << QStringLiteral("неизвестный параметр %1").arg(printable(name.left(80)));
        } else if (!profileGiven) {
            profileGiven = true;
            values.profileFile = argument.left(MaxArgumentLength);
        } else {
            problems << QStringLiteral("лишний аргумент «%1»").arg(printable(argument.left(80)));
        }
    }
    *error = problems.join(QStringLiteral("; "));
    return values;
}
