/*
 * Turns one console line into a ConsoleCommand without touching any module. The line is split at
 * blanks, its first word picks a branch whatever its letter case, and that branch either fills the
 * fields its kind uses or returns through fail() with the reason. Ranges are checked here, so
 * whoever carries the command out gets numbers already within their limits.
 */
#include "ConsoleCommand.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

ConsoleCommand fail(const QString& why) {
    ConsoleCommand c;
    c.kind = ConsoleCommand::Error;
    c.error = why;
    return c;
}

// A whole decimal number in [low, high].
std::optional<int> number(const QString& text, int low, int high) {
    // toInt() clears ok for an empty word, trailing letters or a value too big for int, so "2x"
    // and "99999999999" are refused before n is compared.
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return n;
}

// Without a number the struct's default module 1 stands, so "plug" means "plug 1". With a count of
// 2, "plug 3" is refused.
ConsoleCommand moduleCommand(ConsoleCommand::Kind kind, const QStringList& words, int count) {
    if (words.size() > 2)
        return fail(QStringLiteral("usage: %1 [N]").arg(words[0]));
    ConsoleCommand c;
    c.kind = kind;
    if (words.size() == 2) {
        const auto n = number(words[1], 1, count);
        if (!n)
            return fail(QStringLiteral("module number '%1' is not in 1..%2")
                            .arg(words[1], QString::number(count)));
        c.module = *n;
    }
    return c;
}

ConsoleCommand millisecondsCommand(ConsoleCommand::Kind kind, const QStringList& words) {
    if (words.size() != 2)
        return fail(QStringLiteral("usage: %1 MS").arg(words[0]));
    // Both ends are allowed: 0 and 600000 pass, 600001 is refused.
    const auto ms = number(words[1], 0, MaxConsoleMilliseconds);
    if (!ms)
        return fail(QStringLiteral("'%1' is not a number of milliseconds in 0..%2")
                        .arg(words[1], QString::number(MaxConsoleMilliseconds)));
    ConsoleCommand c;
    c.kind = kind;
    c.milliseconds = *ms;
    return c;
}

ConsoleCommand reportCommand(const QStringList& words) {
    // Bytes as separate hex words ("00 0D") or run together in pairs ("000D").
    ConsoleCommand c;
    c.kind = ConsoleCommand::Report;
    for (int i = 1; i < words.size(); ++i) {
        const QString& w = words[i];
        // A lone digit counts as a whole byte ("D" gives 0x0D). Any other odd length, such as
        // "00D", is refused, since it can't be cut into pairs.
        if (w.size() % 2 != 0 && w.size() != 1)
            return fail(QStringLiteral("'%1' is not whole bytes of hex").arg(w));
        // "000D" gives 0x00 at position 0 and 0x0D at 2; for a one-digit word mid() returns just
        // that digit. Two hex digits never exceed 0xFF, so the cast below loses nothing.
        for (int at = 0; at < w.size(); at += 2) {
            bool ok = false;
            const uint v = w.mid(at, 2).toUInt(&ok, 16);
            if (!ok)
                return fail(QStringLiteral("'%1' is not hex").arg(w));
            c.bytes.push_back(uint8_t(v));
        }
    }
    if (c.bytes.empty())
        return fail(QStringLiteral("usage: report HEX... (report ID first)"));
    // The report ID counts towards the 256, which leaves at most 255 bytes after it.
    if (c.bytes.size() > 256)
        return fail(QStringLiteral("a report of more than 256 bytes"));
    return c;
}

} // namespace

ConsoleCommand parseConsoleLine(const QString& line, int moduleCount) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
    // A # counts only at the start of the first word: "plug 1 # note" is refused for having too
    // many words.
    if (words.isEmpty() || words[0].startsWith(QLatin1Char('#')))
        return {};
    const QString verb = words[0].toLower();
    if (verb == QLatin1String("plug"))
        return moduleCommand(ConsoleCommand::Plug, words, moduleCount);
    if (verb == QLatin1String("unplug"))
        return moduleCommand(ConsoleCommand::Unplug, words, moduleCount);
    if (verb == QLatin1String("module")) {
        // Checked here because moduleCommand() would take a missing number as module 1.
        if (words.size() != 2)
            return fail(QStringLiteral("usage: module N"));
        return moduleCommand(ConsoleCommand::Module, words, moduleCount);
    }
    if (verb == QLatin1String("set")) {
        if (words.size() != 3)
            return fail(QStringLiteral("usage: set FIELD VALUE"));
        const auto field = findStatusField(words[1]);
        if (!field)
            return fail(QStringLiteral("'%1' is no status report field one can set").arg(words[1]));
        QString why;
        ConsoleCommand c;
        c.kind = ConsoleCommand::Set;
        // When the value is refused the optional stays empty and why is returned instead, so a Set
        // command always carries a value and can be dereferenced unchecked.
        c.value = parseStatusValue(*field, words[2], &why);
        return c.value ? c : fail(why);
    }
    if (verb == QLatin1String("answers")) {
        // A wrong word count gives an empty state, which matches neither word, so one usage
        // message covers both mistakes.
        const QString state = words.size() == 2 ? words[1].toLower() : QString();
        if (state != QLatin1String("on") && state != QLatin1String("off"))
            return fail(QStringLiteral("usage: answers on|off"));
        ConsoleCommand c;
        c.kind = ConsoleCommand::Answers;
        c.on = state == QLatin1String("on");
        return c;
    }
    if (verb == QLatin1String("delay"))
        return millisecondsCommand(ConsoleCommand::Delay, words);
    if (verb == QLatin1String("stall"))
        return millisecondsCommand(ConsoleCommand::Stall, words);
    if (verb == QLatin1String("report"))
        return reportCommand(words);
    if (verb == QLatin1String("quit")) {
        if (words.size() != 1)
            return fail(QStringLiteral("usage: quit"));
        ConsoleCommand c;
        c.kind = ConsoleCommand::Quit;
        return c;
    }
    return fail(QStringLiteral("unknown command '%1'").arg(words[0]));
}
