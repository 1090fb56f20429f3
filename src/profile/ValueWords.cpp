/*
 * Turns a field's number into display text: the field's kind picks a word function, and kinds
 * without words of their own go to valueText().
 */
#include "ValueWords.h"

QString onOffWord(int64_t state) {
    if (state == 0 || state == 1)
        return state == 1 ? QStringLiteral("вкл") : QStringLiteral("выкл");
    return QString::number(state);
}

QString yesNoWord(int64_t flag) {
    if (flag == 0 || flag == 1)
        return flag == 1 ? QStringLiteral("да") : QStringLiteral("нет");
    return QString::number(flag);
}

QString sleepModeWords(int64_t mode) {
    if (mode == 0 || mode == 1)
        return mode == 1 ? QStringLiteral("по прекращению опроса Modbus")
                         : QStringLiteral("по таймеру");
    return QString::number(mode);
}

QString valueWords(SettingsField field, int64_t value) {
    const FieldInfo& info = fieldInfo(field);
    if (info.kind == FieldKind::Mode)
        return sleepModeWords(value);
    // In the outputs group 1 reads "вкл", in other groups "да"; 2 reads "2" in both.
    if (info.kind == FieldKind::Flag)
        return info.group == FieldGroup::Outputs ? onOffWord(value) : yesNoWord(value);
    return valueText(field, value);
}
