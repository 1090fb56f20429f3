/*
 * Boils ledger rows down to one ShiftSummary. shiftSummaryOf() filters the rows by station and
 * sorts them by UTC time, and the rest relies on that order: the first row seen for a unit decides
 * its first pass, and later ones update its latest result. Reasons and hours are counted by row in
 * the same loop, while the totals by unit come from a second loop over the collected units. The
 * helpers above it turn a row into an outcome, a reason and a local time.
 */
#include "ShiftSummary.h"

#include "LedgerRows.h"
#include "PrintableText.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

// A reason or a serial longer than this is cut: a line of a printed table.
constexpr int MaxCellLength = 300;

enum class Outcome { Passed, Different, Failed, Unknown };

Outcome outcomeOf(const LedgerRecord& row) {
    if (row.result == QLatin1String(LedgerResult::Passed))
        return Outcome::Passed;
    if (row.result == QLatin1String(LedgerResult::NotConfirmed))
        return Outcome::Different;
    if (row.result == QLatin1String(LedgerResult::Pending))
        return Outcome::Unknown;
    // A result text that matches none of the three above counts as a failure, even one this code
    // does not know.
    return Outcome::Failed;
}

QString outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Passed:
        return QStringLiteral("прошёл");
    case Outcome::Different:
        return QStringLiteral("отличается");
    case Outcome::Unknown:
        return QStringLiteral("исход неизвестен");
    case Outcome::Failed:
        break;
    }
    return QStringLiteral("ошибка");
}

// The reason a failure is counted under: its message with what is in «» (serials, labels,
// file names) left out, so that one cause is one line.
QString reasonKey(const LedgerRecord& row, Outcome outcome) {
    static const QRegularExpression quoted(QStringLiteral("«[^»]*»"));
    QString reason = printable(ops::messageWithoutOwnValues(row)).left(MaxCellLength);
    // "«A1» no answer" and "«B2» no answer" both become "«…» no answer" and share one count.
    reason.replace(quoted, QStringLiteral("«…»"));
    reason = reason.trimmed();
    if (reason.isEmpty())
        reason = outcome == Outcome::Different ? QStringLiteral("прочитано не то, что отправлено")
                                               : QStringLiteral("без объяснения");
    return reason;
}

// Uses the offset stored in the row, so the result does not depend on the time zone of the
// computer that makes the summary.
QDateTime localTime(const LedgerRecord& row) {
    return row.timeUtc.toOffsetFromUtc(row.utcOffsetSeconds);
}

// 14:37 at +03:00 becomes 14:00 at +03:00.
QDateTime hourOf(const QDateTime& time) {
    return QDateTime(time.date(), QTime(time.time().hour(), 0), Qt::OffsetFromUTC,
                     time.offsetFromUtc());
}

void addOnce(QStringList* list, const QString& text) {
    if (!text.isEmpty() && !list->contains(text))
        list->append(text);
}

} // namespace

QString ShiftSummary::firstPassYieldText() const {
    if (units == 0)
        return QStringLiteral("—");
    // Rounded to a whole percent: 2 of 3 units is 66.67, shown as "67 %".
    return QStringLiteral("%1 %").arg(qRound(100.0 * firstPassed / units));
}

ShiftSummary shiftSummaryOf(const QList<LedgerRecord>& input, const QString& station) {
    QList<LedgerRecord> rows;
    for (const LedgerRecord& row : input)
        if (station.isEmpty() || row.station == station)
            rows << row;
    // Stable, so rows with equal times keep their input order, which then decides which is a
    // unit's first and which its latest.
    std::stable_sort(rows.begin(), rows.end(), [](const LedgerRecord& a, const LedgerRecord& b) {
        return a.timeUtc < b.timeUtc;
    });

    ShiftSummary summary;
    struct Unit {
        Outcome first, latest;
    };
    std::map<QString, Unit> units;
    std::map<QString, int> reasons;
    std::map<QDateTime, int> hours;
    for (const LedgerRecord& row : rows) {
        const Outcome outcome = outcomeOf(row);
        const QDateTime time = localTime(row);
        addOnce(&summary.stations, printable(row.station));
        addOnce(&summary.operators, printable(row.operatorName));
        if (!summary.first.isValid())
            summary.first = time;
        summary.last = time;
        // A row without a serial is a unit of its own, keyed by "#" and its id, or its rowId when
        // the id is 0. The raw serial is the key, not the cut printable text, so serials that only
        // look alike in the table stay apart.
        const QString key =
            row.serial.isEmpty()
                ? QStringLiteral("#%1").arg(row.id ? QString::number(row.id) : row.rowId)
                : row.serial;
        const auto [it, added] = units.try_emplace(key, Unit{outcome, outcome});
        // A pending row does not override a known result: passed then pending stays passed.
        // Pending then passed ends as passed, but not as a first-time pass.
        if (!added && outcome != Outcome::Unknown)
            it->second.latest = outcome;
        if (added && outcome == Outcome::Unknown)
            it->second.first = Outcome::Unknown;
        // Counted by row: a unit that fails twice for one reason adds 2 here and at most 1 to
        // summary.failed.
        if (outcome == Outcome::Failed || outcome == Outcome::Different)
            ++reasons[reasonKey(row, outcome)];
        if (outcome != Outcome::Unknown)
            ++hours[hourOf(time)];

        ShiftUnitLine line;
        line.serial = printable(row.serial).left(MaxCellLength);
        const std::optional<SettingsValues> sent = ops::settingsFromJsonText(row.valuesSent);
        const std::optional<int64_t> address =
            sent ? sent->get(SettingsField::Address) : std::nullopt;
        line.address = address ? QString::number(*address) : QStringLiteral("—");
        line.time = time;
        line.result = outcomeText(outcome);
        line.reason = printable(ops::messageWithoutOwnValues(row)).left(MaxCellLength);
        summary.lines << line;
    }
    summary.units = int(units.size());
    for (const auto& [key, unit] : units) {
        summary.firstPassed += unit.first == Outcome::Passed;
        switch (unit.latest) {
        case Outcome::Passed:
            ++summary.passed;
            break;
        case Outcome::Different:
            ++summary.different;
            break;
        case Outcome::Failed:
            ++summary.failed;
            break;
        case Outcome::Unknown:
            ++summary.unknown;
            break;
        }
    }
    for (const auto& [reason, count] : reasons)
        summary.failuresByReason << std::make_pair(reason, count);
    // The map yields reasons in text order, and the stable sort keeps that order among equal
    // counts.
    std::stable_sort(summary.failuresByReason.begin(), summary.failuresByReason.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (!hours.empty()) {
        // Counts at 08:00 and 11:00 give four entries, with 0 for 09:00 and 10:00.
        for (QDateTime hour = hours.begin()->first; hour <= hours.rbegin()->first;
             hour = hour.addSecs(3600))
            summary.perHour << std::make_pair(hour, hours.count(hour) ? hours.at(hour) : 0);
    }
    return summary;
}
