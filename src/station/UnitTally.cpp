#include "UnitTally.h"

#include <QtGlobal>

void UnitTally::add(const QString& key, UnitVerdict verdict) {
    const auto [it, added] = m_units.try_emplace(key);
    if (added)
        it->second.first = verdict;
    it->second.latest = verdict;
}

int UnitTally::count(UnitVerdict verdict) const {
    int n = 0;
    for (const auto& [key, unit] : m_units)
        n += unit.latest == verdict;
    return n;
}

int UnitTally::firstPassed() const {
    int n = 0;
    for (const auto& [key, unit] : m_units)
        n += unit.first == UnitVerdict::Passed;
    return n;
}

QString UnitTally::text() const {
    const QString yield = units() == 0 ? QStringLiteral("—")
                                       : QStringLiteral("%1 % (%2 из %3)")
                                             .arg(qRound(100.0 * firstPassed() / units()))
                                             .arg(firstPassed())
                                             .arg(units());
    return QStringLiteral("Прошли %1 · Отличаются %2 · Ошибки %3 · С первого раза %4")
        .arg(passed())
        .arg(different())
        .arg(failed())
        .arg(yield);
}
