// korlctl's command line on arbitrary arguments (the bytes split at NUL and newline): each
// either parses (and passes or fails the command's option check) or is refused with the
// command-line error. A decimal option value reads the same with either separator. Every KEY=VALUE
// argument also goes through the value reading of "set"; an accepted value, shown as diffs show it,
// reads back as itself.
#include "CommandTable.h"
#include "FieldValues.h"
#include "KorlctlCommands.h"
#include "OptionValues.h"
#include "SettingsFields.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

void readSetting(const QString& argument) {
    const int eq = argument.indexOf(QLatin1Char('='));
    if (eq < 0)
        return;
    const FieldInfo* info = korlctl::fieldBySetKey(argument.left(eq));
    if (!info)
        return;
    int64_t value = 0;
    try {
        value = fieldFromText(info->field, argument.mid(eq + 1));
    } catch (const FieldValueError&) {
        return;
    }
    try {
        if (fieldFromText(info->field, valueText(info->field, value)) != value)
            std::abort();
    } catch (const FieldValueError&) {
        std::abort(); // its own text refused
    }
}

// The same value with "." and "," swapped: accepted alike, and equal.
void readDecimal(const QString& text) {
    QString swapped = text;
    for (QChar& c : swapped)
        c = c == QLatin1Char('.') ? QLatin1Char(',') : c == QLatin1Char(',') ? QLatin1Char('.') : c;
    std::optional<long double> a, b;
    try {
        a = korlctl::decimalOption(QStringLiteral("--x"), text);
    } catch (const korlctl::CommandLineError&) {
    }
    try {
        b = korlctl::decimalOption(QStringLiteral("--x"), swapped);
    } catch (const korlctl::CommandLineError&) {
    }
    if (a.has_value() != b.has_value() || (a && !(*a == *b || (std::isnan(*a) && std::isnan(*b)))))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList args;
    const char* begin = reinterpret_cast<const char*>(data);
    const char* const end = begin + size;
    for (const char* p = begin;; ++p) {
        if (p == end || *p == '\0' || *p == '\n') {
            args << QString::fromUtf8(begin, qsizetype(p - begin));
            if (p == end)
                break;
            begin = p + 1;
        }
    }

    try {
        const korlctl::CommandLine cl = korlctl::parseCommandLine(args);
        if (const korlctl::CommandEntry* entry = korlctl::findCommand(cl.words))
            korlctl::checkOptions(*entry, cl);
        if (cl.currentMax)
            readDecimal(*cl.currentMax);
        if (cl.resistance)
            readDecimal(*cl.resistance);
    } catch (const korlctl::CommandLineError&) {
    }
    for (const QString& argument : args)
        readSetting(argument);
    return 0;
}
