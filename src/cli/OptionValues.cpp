#include "OptionValues.h"

#include "CommandLine.h"
#include "ConversionError.h"
#include "DecimalText.h"
#include "LocaleSeparator.h"
#include "PrintableText.h"

#include <QRegularExpression>

namespace korlctl {

int integerOption(const QString& option, const QString& text, int min, int max) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        throw CommandLineError(
            QStringLiteral("%1: «%2» не целое число").arg(option, printable(text)));
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < min || value > max)
        throw CommandLineError(QStringLiteral("%1: %2 вне диапазона %3..%4")
                                   .arg(option, printable(text))
                                   .arg(min)
                                   .arg(max));
    return int(value);
}

long double decimalOption(const QString& option, const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        throw CommandLineError(QStringLiteral("%1: «%2» не число (дробная часть после точки "
                                              "или запятой)")
                                   .arg(option, printable(text)));
    // The shared reader takes the locale's separator only; the text is checked above.
    QString local = text;
    local.replace(QLatin1Char(','), QLatin1Char('.'));
    local.replace(QLatin1Char('.'), LocaleDecimalSeparator());
    try {
        return StrToFloat(local);
    } catch (const ConversionError&) {
        throw CommandLineError(
            QStringLiteral("%1: %2 слишком велико").arg(option, printable(text)));
    }
}

} // namespace korlctl
