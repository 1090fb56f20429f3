/*
 * Translates settings between the program's field list and the JSON schema. jsonKey() and
 * jsonFieldPath() supply the names and jsonValue() the values, and the builders of differences,
 * unit values and status groups use them while walking settingsFields() or a list of differences.
 * changeJson() puts these pieces together into the record of one module.
 */
#include "SettingsJson.h"

#include "FieldValues.h"
#include "ModuleJson.h"

#include <QRegularExpression>

namespace schema {

namespace {

// Mismatches carry the texts messages show; JSON gives them their types back.
QJsonValue typedValue(const QString& text) {
    // Anchored at both ends, so only a text that is a number as a whole is converted: "-1.5"
    // becomes -1.5, while "12:30:00" stays a string.
    static const QRegularExpression number(
        QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    // An empty text means there is no value to show, so it becomes null and not "".
    if (text.isEmpty())
        return QJsonValue::Null;
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        return text == QLatin1String("true");
    if (number.match(text).hasMatch())
        return text.toDouble();
    return text;
}

// "settings.sleep-mode" (how messages name a field) to "settings.sleepMode".
QString jsonPathOf(const QString& fieldText) {
    for (const FieldInfo& info : settingsFields())
        if (fieldPath(info.field) == fieldText)
            return jsonFieldPath(info.field);
    // A text that matches no known field goes out unchanged, so the difference is still reported.
    return fieldText;
}

} // namespace

QString jsonKey(SettingsField field) {
    switch (field) {
    case SettingsField::Speed:
        return QStringLiteral("speed");
    case SettingsField::Address:
        return QStringLiteral("address");
    case SettingsField::RunInterval:
        return QStringLiteral("run");
    case SettingsField::SleepInterval:
        return QStringLiteral("sleep");
    case SettingsField::SleepMode:
        return QStringLiteral("sleepMode");
    case SettingsField::Threshold:
        return QStringLiteral("threshold");
    // Wake and output fields share keys here, so a key is clear only together with its group;
    // jsonFieldPath() puts the group in front.
    case SettingsField::WakeRelay:
    case SettingsField::Relay:
        return QStringLiteral("relay");
    case SettingsField::Wake24V:
    case SettingsField::Out24V:
        return QStringLiteral("out24v");
    case SettingsField::WakeRS232:
        return QStringLiteral("rs232");
    case SettingsField::WakeLamp:
    case SettingsField::Lamp:
        return QStringLiteral("lamp");
    }
    // Reached only by a value outside the cases above; the key is then a null string.
    return {};
}

QString jsonFieldPath(SettingsField field) {
    return QLatin1String(groupName(fieldInfo(field).group)) + QLatin1Char('.') + jsonKey(field);
}

QJsonValue jsonValue(SettingsField field, int64_t value) {
    return fieldToJson(field, value);
}

QJsonArray differencesJson(const std::vector<Mismatch>& mismatches) {
    QJsonArray array;
    for (const Mismatch& m : mismatches)
        array.append(QJsonObject{{QStringLiteral("field"), jsonPathOf(m.field)},
                                 {QStringLiteral("expected"), typedValue(m.sent)},
                                 {QStringLiteral("actual"), typedValue(m.read)}});
    return array;
}

// The values here are still numbers tied to a field, so jsonValue() can type them by field, with
// no guessing from text as in typedValue().
QJsonArray differencesJson(const std::vector<FieldDifference>& found) {
    QJsonArray array;
    for (const FieldDifference& d : found)
        array.append(
            QJsonObject{{QStringLiteral("field"), jsonFieldPath(d.field)},
                        {QStringLiteral("expected"), jsonValue(d.field, d.wanted)},
                        {QStringLiteral("actual"),
                         d.actual ? jsonValue(d.field, *d.actual) : QJsonValue(QJsonValue::Null)}});
    return array;
}

bool hasUnitValues(const SettingsValues& values) {
    return values.hasAny(FieldGroup::Settings) || values.hasAny(FieldGroup::Wake) ||
           values.hasAny(FieldGroup::Outputs);
}

// Only fields that hold a value are written, and a group appears with its first such field. No
// values at all give an empty object.
QJsonObject unitValuesJson(const SettingsValues& values) {
    QJsonObject groups;
    for (const FieldInfo& info : settingsFields()) {
        const auto value = values.get(info.field);
        if (!value)
            continue;
        const QString group = QLatin1String(groupName(info.group));
        // toObject() returns a copy (empty for a new group), so the extended object has to be
        // inserted again below.
        QJsonObject fields = groups.value(group).toObject();
        fields.insert(jsonKey(info.field), jsonValue(info.field, *value));
        groups.insert(group, fields);
    }
    return groups;
}

QJsonObject settingsJson(const TStatusReport& report) {
    const SettingsValues values = SettingsValues::fromStatus(report);
    QJsonObject groups;
    for (FieldGroup group : {FieldGroup::Settings, FieldGroup::Wake, FieldGroup::Outputs}) {
        QJsonObject object;
        // get() is dereferenced unchecked: this relies on fromStatus() filling every field of the
        // three groups. A field added to one of them must be filled there too.
        for (const FieldInfo& info : settingsFields())
            if (info.group == group)
                object.insert(jsonKey(info.field), jsonValue(info.field, *values.get(info.field)));
        groups.insert(QLatin1String(groupName(group)), object);
    }
    return groups;
}

// "error" depends on verified() alone and "message" on there being a text, so a verified row can
// still carry a message. The module's keys are added last and replace any of the same name.
QJsonObject changeJson(const ops::UnitReport& row) {
    QJsonObject o{{QStringLiteral("result"), ops::resultCode(row)},
                  {QStringLiteral("differences"), differencesJson(row.mismatches)}};
    if (!row.verified())
        o.insert(QStringLiteral("error"), ops::opErrorId(row.error));
    if (!row.message.isEmpty())
        o.insert(QStringLiteral("message"), row.message);
    if (hasUnitValues(row.values))
        o.insert(QStringLiteral("values"), unitValuesJson(row.values));
    return withModuleKeys(row.entry, o);
}

} // namespace schema
