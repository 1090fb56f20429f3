/*
 * Reduces a finished change to one OpError and gives that result its code and its Russian text.
 * reportOf picks the error, and wordsOf maps it to both wordings in one place, so resultCode and
 * resultText cannot drift apart. The report's changed flag matters beyond reportOf, since it
 * selects between the two wordings of an interruption.
 */
#include "UnitReport.h"

#include "ModuleSession.h"

namespace ops {

UnitReport reportOf(const ModuleEntry& entry, const ChangeResult& change) {
    UnitReport report;
    report.entry = entry;
    report.mismatches = change.mismatches;
    report.changed = change.sent > 0;
    // The first match wins: a link error outranks an interruption, and both outrank mismatches. A
    // change cut short with differences left is thus Interrupted, not Different, though its
    // mismatches stay in the report.
    if (change.error != LinkError::None)
        report.error = opErrorOf(change.error);
    else if (change.interrupted)
        report.error = OpError::Interrupted;
    else if (!change.mismatches.empty())
        report.error = OpError::Different;
    // Only link errors get a message here; the other results leave it empty.
    if (change.error != LinkError::None)
        report.message = linkErrorText(change.error);
    return report;
}

namespace {

struct Words {
    const char* code;
    const char* text;
};

Words wordsOf(const UnitReport& report) {
    // There is no default, so a compiler that checks enum switches can point out a new OpError;
    // until it has a case, it reads as "cannot-open".
    switch (report.error) {
    case OpError::None:
        return {"verified", "проверено"};
    case OpError::Different:
        return {"different", "отличается"};
    case OpError::NoAnswer:
        return {"no-answer", "нет ответа"};
    case OpError::Unplugged:
        return {"unplugged", "отключён"};
    case OpError::InUse:
        return {"in-use", "занят"};
    case OpError::Interrupted:
        // The one result that depends on more than the error: with nothing sent, the unit is as it
        // was and counts as not started.
        return report.changed ? Words{"interrupted", "прерван"} : Words{"not-started", "не начат"};
    case OpError::Refused:
    case OpError::BadInput:
        return {"refused", "отклонён"};
    case OpError::NotRecorded:
    case OpError::LedgerUnavailable:
        return {"not-recorded", "не записан"};
    case OpError::NotFollowed:
        return {"not-followed", "не выполняет команды"};
    case OpError::NoModule:
    case OpError::Ambiguous:
    case OpError::CannotOpen:
    case OpError::NoAccess:
        break;
    }
    return {"cannot-open", "не открывается"};
}

} // namespace

QString resultCode(const UnitReport& report) {
    return QLatin1String(wordsOf(report).code);
}

QString resultText(const UnitReport& report) {
    return QString::fromUtf8(wordsOf(report).text);
}

// Runs each error through resultText with both values of changed, since Interrupted has two texts.
// Repeats are dropped because several errors share one, as Refused and BadInput do.
QStringList allResultTexts() {
    QStringList texts;
    for (OpError error : allOpErrors())
        for (bool changed : {false, true}) {
            UnitReport report;
            report.error = error;
            report.changed = changed;
            if (!texts.contains(resultText(report)))
                texts << resultText(report);
        }
    return texts;
}

QString differenceList(const std::vector<Mismatch>& mismatches) {
    QStringList items;
    // The three values go into one arg() call, which substitutes them in a single pass; chained
    // calls would also replace a "%2" occurring inside a value.
    for (const Mismatch& m : mismatches)
        items << QStringLiteral("%1 (отправлено %2, прочитано %3)").arg(m.field, m.sent, m.read);
    return items.join(QStringLiteral("; "));
}

} // namespace ops
