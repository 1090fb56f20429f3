/*
 * Renders one status report as Russian text in two forms: a multi-line description and a single
 * line for repeated readings. Both work only from their arguments and return a new string, so
 * calls do not affect each other. The long form turns numeric states into words and sends the
 * settings that need formatting through SettingsValues and valueText(); the short form prints raw
 * readings and shows states as digits.
 */
#include "StatusOutput.h"

#include "FieldValues.h"
#include "IsoTimeText.h"
#include "JsonOutput.h"
#include "PrintableText.h"
#include "SettingsFields.h"
#include "ShortestFloat.h"
#include "ValueWords.h"

namespace korlctl {

namespace {

// The text carries no zone: it shows the clock time the QDateTime holds, down to the millisecond.
QString timeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

QString statusText(const ModuleEntry& e, const TStatusReport& r) {
    const SettingsValues v = SettingsValues::fromStatus(r);
    // The result of get() is dereferenced unchecked, so use this only for fields that fromStatus()
    // fills; a field without a value has nothing to print.
    const auto text = [&](SettingsField f) { return valueText(f, *v.get(f)); };
    QString s;
    // The number fills %1 first, then one two-argument arg() fills %2 and %3 together. In that
    // single pass a percent sign inside a name reported by the device stays text: a product called
    // "A%3" is printed as it is, not taken for a placeholder.
    s += QStringLiteral("Модуль %1: %2, %3\n")
             .arg(e.number)
             .arg(moduleName(e), printable(e.info.manufacturer) + QStringLiteral(" / ") +
                                     printable(e.info.product));
    s += QStringLiteral("Состояния: лампа %1, вход 1 %2, вход 2 %3, УПШ %4, реле %5, 24 В %6\n")
             .arg(onOffWord(r.LampState), onOffWord(r.Input1State), onOffWord(r.Input2State),
                  onOffWord(r.UsbState), onOffWord(r.RelayState), onOffWord(r.Out24VState));
    s += QStringLiteral("Счётчик порта: %1\n").arg(r.PortCounter);
    s += QStringLiteral("Напряжение: %1 мВ\n").arg(r.Voltage);
    s += QStringLiteral("Напряжение питания: %1 мВ\n").arg(r.SupplyVoltage);
    s += QStringLiteral("Ток: %1 мА\n").arg(r.Current);
    s += QStringLiteral("Скорость Modbus: %1\n").arg(text(SettingsField::Speed));
    s += QStringLiteral("Адрес Modbus: %1\n").arg(text(SettingsField::Address));
    s += QStringLiteral("Время работы: %1\n").arg(text(SettingsField::RunInterval));
    s += QStringLiteral("Время сна: %1\n").arg(text(SettingsField::SleepInterval));
    s += QStringLiteral("Переход в спящий режим: %1\n").arg(sleepModeWords(r.SleepMode));
    s += QStringLiteral("Порог напряжения: %1 мВ\n").arg(r.VoltageThreshold);
    s += QStringLiteral("При выходе из сна включать: реле %1, 24 В %2, RS-232 %3, лампу %4\n")
             .arg(yesNoWord(r.WakeRelay), yesNoWord(r.Wake24V), yesNoWord(r.WakeRS232),
                  yesNoWord(r.WakeLamp));
    s += QStringLiteral("Калибровка: коэффициент %1, ток шунта %2 А, сопротивление %3 Ом\n")
             .arg(r.CurrentCoef)
             .arg(shortestText(r.ShuntCurrentMax), shortestText(r.ShuntResistance));
    return s;
}

QString watchLine(const QDateTime& time, const TStatusReport& r) {
    // Each arg() fills the lowest placeholder left, so the calls must keep the order of the
    // numbers; %10 and %11 are read as two-digit placeholders, not as %1 and a digit. Comparing
    // with 1 makes each state print as 1 or 0: a state byte of 2 shows as 0.
    return QStringLiteral("%1  U=%2 мВ  Uпит=%3 мВ  I=%4 мА  счётчик=%5  лампа=%6 вход1=%7 "
                          "вход2=%8 УПШ=%9 реле=%10 24В=%11")
        .arg(timeText(time))
        .arg(r.Voltage)
        .arg(r.SupplyVoltage)
        .arg(r.Current)
        .arg(r.PortCounter)
        .arg(r.LampState == 1)
        .arg(r.Input1State == 1)
        .arg(r.Input2State == 1)
        .arg(r.UsbState == 1)
        .arg(r.RelayState == 1)
        .arg(r.Out24VState == 1);
}

} // namespace korlctl
