#pragma once
// A benchmark's command line, read before its application object exists, so that --help needs
// no display. Every value is a whole number of at least 1: an option's (--runs 5 or --runs=5) or
// at most one given without an option. -h or --help prints `usage` on standard output and ends
// the program with 0; an unknown or repeated option, a missing, surplus or bad value prints what
// is wrong and `usage` on standard error and ends it with 2.
#include <QString>
#include <QStringList>

#include <map>

class BenchArguments {
public:
    // `options`: the names of the options that take a value ("runs" for --runs N); `positional`:
    // whether one value may come without an option.
    BenchArguments(int argc, char** argv, const char* usage, const QStringList& options = {},
                   bool positional = false);

    // The option's value, or `fallback` where it was not given.
    int option(const QString& name, int fallback) const;
    // The value given without an option, or `fallback`.
    int positional(int fallback) const;

private:
    std::map<QString, int> m_options;
    int m_positional = 0; // 0: none given
};
