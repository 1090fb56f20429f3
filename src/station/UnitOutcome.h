#pragma once
// One unit's line at the station, as the operator reads it: the result word, its colour, and the
// reason in one line, from what the station engine reported.
#include "Station.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <string>

enum class UnitVerdict { Waiting, Passed, Different, Failed };

struct UnitLine {
    std::string instanceId; // the plug-in, for a blink
    QString serial;         // printable
    QString address;        // "—" when it gets none
    UnitVerdict verdict = UnitVerdict::Waiting;
    QString reason; // printable, one line
    QDateTime time;
};

// "ГОТОВО", "ОТЛИЧАЕТСЯ", "ОШИБКА", "ЖДИТЕ".
QString verdictWord(UnitVerdict verdict);
// The banner's background for the word: green, yellow, red, grey.
QColor verdictColor(UnitVerdict verdict);

// A unit just taken: waiting for its result.
UnitLine startedLine(const ops::ModuleEntry& entry, const SettingsValues& wanted);
// A unit done: passed only when verified and in the ledger.
UnitLine doneLine(const ops::StationUnit& unit);
