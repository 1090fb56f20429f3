#pragma once
// The tally of a station's run, counted by units: a unit plugged again counts once, with its
// latest result; the first-pass yield is the share of units whose first result passed.
#include "UnitOutcome.h"

#include <QString>

#include <map>

class UnitTally {
public:
    // A unit's result (not Waiting); `key` tells units apart (their serial, else the plug-in).
    void add(const QString& key, UnitVerdict verdict);

    int units() const { return int(m_units.size()); }
    int passed() const { return count(UnitVerdict::Passed); }
    int different() const { return count(UnitVerdict::Different); }
    int failed() const { return count(UnitVerdict::Failed); }
    int firstPassed() const;
    // "Прошли 2 · Отличаются 1 · Ошибки 0 · С первого раза 67 % (2 из 3)".
    QString text() const;

private:
    struct Unit {
        UnitVerdict first = UnitVerdict::Waiting;
        UnitVerdict latest = UnitVerdict::Waiting;
    };
    int count(UnitVerdict verdict) const;
    std::map<QString, Unit> m_units;
};
