/*
 * The constructor does all parsing and checking and ends the process on the first problem, so the
 * two getters only look up accepted values. Zero can stand for a bad or absent number throughout
 * because no accepted value is below 1.
 */
#include "BenchArguments.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void refuse(const QString& what, const char* usage) {
    std::fprintf(stderr, "%s\n%s", qPrintable(what), usage);
    std::exit(2);
}

// A whole number of at least 1, or 0.
int wholeNumber(const QString& text) {
    // Text such as "12x" or a number too large for int clears ok; "-3" converts but fails the
    // range test. Both give 0.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 1 ? value : 0;
}

} // namespace

BenchArguments::BenchArguments(int argc, char** argv, const char* usage, const QStringList& options,
                               bool positional) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    for (const QString& name : options)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("N")));
    // parse() only reports an error, whereas process() would exit with its own status and message.
    if (!parser.parse(arguments))
        refuse(parser.errorText(), usage);
    // Help comes after parsing but before the value checks: "--runs 0 --help" prints the usage and
    // exits with 0, while an unknown option beside --help is still refused.
    if (parser.isSet(help)) {
        std::fputs(usage, stdout);
        std::exit(0);
    }
    for (const QString& name : options) {
        const QStringList values = parser.values(name);
        if (values.size() > 1)
            refuse(QStringLiteral("--%1 given more than once").arg(name), usage);
        if (values.isEmpty())
            continue;
        const int value = wholeNumber(values.front());
        if (value == 0)
            refuse(QStringLiteral("--%1: not a whole number of at least 1: %2")
                       .arg(name, values.front()),
                   usage);
        m_options[name] = value;
    }
    const QStringList rest = parser.positionalArguments();
    // Names the first surplus argument: with one allowed, "3 4" reports "4"; with none allowed, it
    // reports "3".
    if (rest.size() > (positional ? 1 : 0))
        refuse(QStringLiteral("unexpected argument: %1").arg(rest.at(positional ? 1 : 0)), usage);
    if (!rest.isEmpty()) {
        m_positional = wholeNumber(rest.front());
        if (m_positional == 0)
            refuse(QStringLiteral("not a whole number of at least 1: %1").arg(rest.front()), usage);
    }
}

int BenchArguments::option(const QString& name, int fallback) const {
    const auto it = m_options.find(name);
    return it == m_options.end() ? fallback : it->second;
}

int BenchArguments::positional(int fallback) const {
    return m_positional == 0 ? fallback : m_positional;
}
