#include "ShiftSpan.h"

ShiftSpan shiftSpanOf(const QDateTime& runStart, const QDateTime& now) {
    ShiftSpan span;
    // A row written in the millisecond of the click is still in.
    span.until = now.addMSecs(1);
    span.fromRun = runStart.isValid() && runStart <= now;
    span.since = span.fromRun ? runStart : now.addSecs(-ShiftFallbackHours * 3600);
    return span;
}

QString shiftSpanText(const ShiftSpan& span, bool running) {
    // The fallback is named without a time: it moves on with the clock.
    if (!span.fromRun)
        return QStringLiteral("Отчёт: последние %1 ч (смен в этом окне ещё не было)")
            .arg(ShiftFallbackHours);
    const QString since = span.since.toLocalTime().toString(QStringLiteral("HH:mm dd.MM.yyyy"));
    return running ? QStringLiteral("Отчёт: эта смена, с %1 по сейчас").arg(since)
                   : QStringLiteral("Отчёт: последняя смена, с %1 по сейчас").arg(since);
}
