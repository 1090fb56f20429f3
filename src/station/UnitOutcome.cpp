#include "UnitOutcome.h"

#include "PrintableText.h"

#include <QStringList>

namespace {

// A reason longer than this is cut: a line in a table, not a log.
constexpr int MaxReasonLength = 400;

QString addressText(const SettingsValues& wanted) {
    const std::optional<int64_t> address = wanted.get(SettingsField::Address);
    return address ? QString::number(*address) : QStringLiteral("—");
}

UnitLine lineOf(const ops::ModuleEntry& entry, const SettingsValues& wanted) {
    UnitLine line;
    line.instanceId = entry.info.instanceId;
    line.serial = printable(entry.info.serialNumber);
    line.address = addressText(wanted);
    line.time = QDateTime::currentDateTime();
    return line;
}

} // namespace

QString verdictWord(UnitVerdict verdict) {
    switch (verdict) {
    case UnitVerdict::Waiting:
        return QStringLiteral("ЖДИТЕ");
    case UnitVerdict::Passed:
        return QStringLiteral("ГОТОВО");
    case UnitVerdict::Different:
        return QStringLiteral("ОТЛИЧАЕТСЯ");
    case UnitVerdict::Failed:
        break;
    }
    return QStringLiteral("ОШИБКА");
}

QColor verdictColor(UnitVerdict verdict) {
    switch (verdict) {
    case UnitVerdict::Waiting:
        return QColor(0xD0, 0xD0, 0xD0);
    case UnitVerdict::Passed:
        return QColor(0x3C, 0xB0, 0x43);
    case UnitVerdict::Different:
        return QColor(0xF2, 0xC8, 0x1F);
    case UnitVerdict::Failed:
        break;
    }
    return QColor(0xD9, 0x3A, 0x2E);
}

UnitLine startedLine(const ops::ModuleEntry& entry, const SettingsValues& wanted) {
    UnitLine line = lineOf(entry, wanted);
    line.reason = QStringLiteral("модуль настраивается");
    return line;
}

UnitLine doneLine(const ops::StationUnit& unit) {
    const ops::UnitReport& report = unit.report;
    UnitLine line = lineOf(report.entry, unit.wanted);
    if (report.verified() && unit.recorded)
        line.verdict = UnitVerdict::Passed;
    else if (report.error == ops::OpError::Different)
        line.verdict = UnitVerdict::Different;
    else
        line.verdict = UnitVerdict::Failed;
    QStringList parts;
    // A failure's message says what happened; the result's word only where there is none.
    if (!report.message.isEmpty())
        parts << report.message;
    else if (line.verdict == UnitVerdict::Failed)
        parts << ops::resultText(report);
    const QString differences = ops::differenceList(report.mismatches);
    if (!differences.isEmpty())
        parts << differences;
    line.reason = printable(parts.join(QStringLiteral("; "))).left(MaxReasonLength);
    return line;
}
