#pragma once
// The rows "Отчёт за смену…" covers: the shift as the window knows it, from the start of the run
// under way (or, on the start form, of this station's last run in this window) to now, so that
// a night shift is one report and not two halves cut at midnight. A window that has run nothing
// yet knows no shift: it takes the last ShiftFallbackHours hours.
#include <QDateTime>
#include <QString>

constexpr int ShiftFallbackHours = 12;

struct ShiftSpan {
    QDateTime since;      // inclusive
    QDateTime until;      // exclusive: just past now
    bool fromRun = false; // since is a run's start, else the fallback
};

// `runStart` null: no run known for the station.
ShiftSpan shiftSpanOf(const QDateTime& runStart, const QDateTime& now);

// What the window says the report covers, e.g. "Отчёт: эта смена, с 22:04 02.01.2027 по
// сейчас"; `running` tells this run's start from the last one's.
QString shiftSpanText(const ShiftSpan& span, bool running);
