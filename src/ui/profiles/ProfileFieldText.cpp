/*
 * Turns a settings field and its optional value into the Russian text shown to the operator; the
 * wording of present values is left to valueWords.
 */
#include "ProfileFieldText.h"

#include "ValueWords.h"

QString fieldTitle(SettingsField field) {
    switch (field) {
    case SettingsField::Speed:
        return QStringLiteral("Скорость порта Modbus");
    case SettingsField::Address:
        return QStringLiteral("Адрес Modbus");
    case SettingsField::RunInterval:
        return QStringLiteral("Время бодрствования");
    case SettingsField::SleepInterval:
        return QStringLiteral("Время сна");
    case SettingsField::SleepMode:
        return QStringLiteral("Переход в спящий режим");
    case SettingsField::Threshold:
        return QStringLiteral("Порог пониженного напряжения, мВ");
    case SettingsField::WakeRelay:
        return QStringLiteral("При выходе из сна включать реле");
    case SettingsField::Wake24V:
        return QStringLiteral("При выходе из сна включать 24 В");
    case SettingsField::WakeRS232:
        return QStringLiteral("При выходе из сна включать RS-232");
    case SettingsField::WakeLamp:
        return QStringLiteral("При выходе из сна включать лампу");
    case SettingsField::Relay:
        return QStringLiteral("Реле");
    case SettingsField::Out24V:
        return QStringLiteral("Вкл 24 В");
    // Lamp leaves the switch for the final return, which also answers for a value outside the
    // enumerators, so a field added without its own case would be titled as this one.
    case SettingsField::Lamp:
        break;
    }
    return QStringLiteral("Индикация");
}

// Presence is tested, not the number: a reported 0 goes to valueWords, and only an empty optional
// becomes the dash.
QString fieldValueTitle(SettingsField field, std::optional<int64_t> value) {
    return value ? valueWords(field, *value) : QStringLiteral("—");
}
