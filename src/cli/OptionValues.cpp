/*
 * Turns option texts into numbers and checked names, or throws a CommandLineError that names the
 * option and shows the text through printable(). The number readers work in two steps: a pattern
 * fixes the allowed shape, then the conversion and the range are checked. Durations and sizes
 * share one helper, withUnit(), and differ only in their unit letters, factors and bounds.
 */
#include "OptionValues.h"

#include "CommandLine.h"
#include "ConversionError.h"
#include "DecimalText.h"
#include "LedgerRecord.h"
#include "LocaleSeparator.h"
#include "PrintableText.h"

#include <QRegularExpression>

namespace korlctl {

int integerOption(const QString& option, const QString& text, int min, int max) {
    // The pattern is needed because toLongLong() by itself skips leading spaces.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        throw CommandLineError(
            QStringLiteral("%1: «%2» не целое число").arg(option, printable(text)));
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // Twenty digits fail in the conversion and 3000000000 fails against `max`; both get the same
    // message. Since `min` and `max` are ints, the cast below loses nothing.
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
    // The pattern lets through one separator at most. Under a comma locale "1,5" becomes "1.5" and
    // then "1,5" again; under a point locale it stays "1.5".
    local.replace(QLatin1Char(','), QLatin1Char('.'));
    local.replace(QLatin1Char('.'), LocaleDecimalSeparator());
    try {
        // The shape is already checked, so a conversion error here is reported as a number too
        // large.
        return StrToFloat(local);
    } catch (const ConversionError&) {
        throw CommandLineError(
            QStringLiteral("%1: %2 слишком велико").arg(option, printable(text)));
    }
}

} // namespace korlctl

namespace korlctl {

namespace {

// "<digits><unit>" with the unit's multiplier; a value past `limit` is refused, naming the range.
qint64 withUnit(const QString& option, const QString& text, const QString& units,
                const std::initializer_list<qint64>& factors, qint64 limit, const QString& expected,
                qint64 minimum = 1) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,15})([A-Za-z]?)$"));
    const QRegularExpressionMatch m = pattern.match(text);
    // The position of the letter in `units` is also the index of its factor, so the two lists must
    // keep the same order and length. Letters are case-sensitive: "10M" is a size, "10m" is not.
    const int unit = m.hasMatch() ? units.indexOf(m.captured(2)) : -1;
    // indexOf() finds an empty string at 0, so a missing unit would pass as the first one; only a
    // list that begins with a space allows that.
    if (unit < 0 || (m.captured(2).isEmpty() && !units.startsWith(QLatin1Char(' '))))
        throw CommandLineError(
            QStringLiteral("%1: «%2» не %3").arg(option, printable(text), expected));
    const qint64 factor = *(factors.begin() + unit);
    const qint64 number = m.captured(1).toLongLong();
    // Divides first, because fifteen digits times a day's 86400000 would overflow qint64. "366d"
    // gives 31622400000, exactly the limit, and passes; "367d" does not.
    if (number > limit / factor || number * factor > limit || number * factor < minimum)
        throw CommandLineError(
            QStringLiteral("%1: %2 вне допустимого (%3)").arg(option, printable(text), expected));
    return number * factor;
}

} // namespace

qint64 durationOption(const QString& option, const QString& text) {
    // The unit is required: a bare number could mean seconds or milliseconds.
    return withUnit(option, text, QStringLiteral("smhd"), {1000, 60000, 3600000, 86400000},
                    366LL * 86400000, QStringLiteral("срок вида 90s, 10m, 2h, 1d (до 366d)"));
}

// "500k" gives 500 * 1024 = 512000 bytes; a bare "1023" is below the minimum and refused.
qint64 sizeOption(const QString& option, const QString& text) {
    // " " stands for no unit: bytes.
    return withUnit(option, text, QStringLiteral(" kMG"),
                    {1, 1024, 1024 * 1024, 1024 * 1024 * 1024}, 1024LL * 1024 * 1024 * 1024,
                    QStringLiteral("размер вида 500k, 10M, 1G (от 1k до 1024G)"), 1024);
}

QStringList ledgerResultWords() {
    return {QLatin1String(LedgerResult::Passed), QLatin1String(LedgerResult::Failed),
            QLatin1String(LedgerResult::NotConfirmed)};
}

// The name is refused, not silently cleaned, so what gets recorded is exactly what was typed.
QString nameOption(const QString& option, const QString& text) {
    if (printable(text) != text)
        throw CommandLineError(QStringLiteral("%1: «%2» — в имени управляющие символы или знаки "
                                              "направления текста")
                                   .arg(option, printable(text)));
    return text;
}

} // namespace korlctl
