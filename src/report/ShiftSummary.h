#pragma once
// A shift's summary from the ledger's rows: who worked where and when, how many units were set
// up and how many passed the first time, the failures by reason, the units hour by hour, and a
// line per row. The station window and korlctl ledger report print the same summary.
//
// Counted by units (a serial; a unit without one by its row): a unit set up twice counts once,
// with its latest result, and passed the first time only when its first row passed. Rows left
// pending (their outcome unknown) are listed, and counted apart.
#include "LedgerRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

struct ShiftUnitLine {
    QString serial;  // printable
    QString address; // "—" when the row names none
    QDateTime time;  // the station's local time
    QString result; // Russian: "прошёл", "отличается", "ошибка", "исход неизвестен"
    QString reason; // printable
};

struct ShiftSummary {
    QStringList stations;  // printable, in the order first seen
    QStringList operators; // printable, in the order first seen
    QDateTime first, last; // local times of the first and the last row; null without rows
    int units = 0;
    int passed = 0, different = 0, failed = 0, unknown = 0; // by each unit's latest result
    int firstPassed = 0;
    // Failed and different rows by reason (serials in «» left out), most frequent first.
    QList<std::pair<QString, int>> failuresByReason;
    // Rows done per local hour, from the first row's hour to the last's, empty hours included.
    QList<std::pair<QDateTime, int>> perHour;
    QList<ShiftUnitLine> lines; // in time order

    // "60 %" or "—" without units.
    QString firstPassYieldText() const;
};

// `station` empty: every station's rows. The rows may come in any order.
ShiftSummary shiftSummaryOf(const QList<LedgerRecord>& rows, const QString& station = {});
