#include "JsonOutput.h"

#include "UnitValuesOption.h"

#include "FieldValues.h"
#include "PrintableText.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace korlctl {

namespace {

QString validUnicode(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i; // a pair: one character
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// Mismatches carry the texts messages show; JSON gives them their types back.
QJsonValue typedValue(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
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
    return fieldText;
}

} // namespace

QJsonValue withValidUnicode(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return validUnicode(value.toString());
    case QJsonValue::Array: {
        QJsonArray array;
        for (const QJsonValue& item : value.toArray())
            array.append(withValidUnicode(item));
        return array;
    }
    case QJsonValue::Object: {
        QJsonObject object;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            object.insert(validUnicode(it.key()), withValidUnicode(it.value()));
        return object;
    }
    default:
        return value;
    }
}

void writeJson(QTextStream& out, const QJsonValue& value, bool oneLine) {
    const QJsonValue clean = withValidUnicode(value);
    const QJsonDocument document =
        clean.isArray() ? QJsonDocument(clean.toArray()) : QJsonDocument(clean.toObject());
    out << document.toJson(oneLine ? QJsonDocument::Compact : QJsonDocument::Indented);
    if (oneLine)
        out << '\n';
}

QJsonObject moduleJson(const ModuleEntry& e) {
    return {{QStringLiteral("number"), e.number},
            {QStringLiteral("serial"), printable(e.info.serialNumber)},
            {QStringLiteral("manufacturer"), printable(e.info.manufacturer)},
            {QStringLiteral("product"), printable(e.info.product)},
            {QStringLiteral("path"), printable(QString::fromStdString(e.info.path))}};
}

QJsonObject withModuleKeys(const ModuleEntry& entry, QJsonObject record) {
    const QJsonObject keys = moduleJson(entry);
    for (auto it = keys.begin(); it != keys.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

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

QJsonObject changeJson(const UnitReport& row) {
    QJsonObject o{{QStringLiteral("result"), resultCode(row)},
                  {QStringLiteral("differences"), differencesJson(row.mismatches)}};
    if (!row.verified())
        o.insert(QStringLiteral("error"), opErrorId(row.error));
    if (!row.message.isEmpty())
        o.insert(QStringLiteral("message"), row.message);
    if (hasUnitValues(row.values))
        o.insert(QStringLiteral("values"), unitValuesJson(row.values));
    return withModuleKeys(row.entry, o);
}

QJsonObject errorJson(const QString& id, int exitCode, const QString& message,
                      const ModuleEntry* module) {
    const QJsonObject o{{QStringLiteral("error"), id},
                        {QStringLiteral("message"), message},
                        {QStringLiteral("exitCode"), exitCode}};
    return module ? withModuleKeys(*module, o) : o;
}

} // namespace korlctl
