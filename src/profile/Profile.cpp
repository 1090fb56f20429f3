/*
 * Reads, checks and writes settings profiles. Reading goes from bytes to a JSON document, then
 * through a scan of the raw text for repeated keys, the version check, a search for unknown
 * top-level keys and at last the groups, whose values FieldValues converts and limits. Writing
 * checks the values against the same limits first, then builds the text by hand and hands it over
 * as a whole. Refusals on both paths leave as ProfileError, which carries the file, the dotted key
 * and the reason.
 */
#include "Profile.h"

#include "FieldValues.h"
#include "OutputFiles.h"
#include "PrintableText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Without a name it gives the group alone, "wake"; with one, the dotted path "wake.relay".
QString key(const char* group, const QString& name = {}) {
    return name.isEmpty() ? QString::fromLatin1(group)
                          : QStringLiteral("%1.%2").arg(QLatin1String(group), name);
}

void checkVersion(const QJsonObject& root, const QString& file) {
    const QJsonValue format = root.value(QLatin1String("format"));
    if (format.isUndefined())
        throw ProfileError(file, QStringLiteral("format"), QStringLiteral("ключ отсутствует"));
    // toString() gives an empty string for a value that is not a string, so a numeric format is
    // refused here as a mismatch too.
    if (format.toString() != QLatin1String(ProfileFormatName))
        throw ProfileError(file, QStringLiteral("format"),
                           QStringLiteral("ожидается «%1»").arg(QLatin1String(ProfileFormatName)));
    const QJsonValue version = root.value(QLatin1String("version"));
    if (version.isUndefined())
        throw ProfileError(file, QStringLiteral("version"), QStringLiteral("ключ отсутствует"));
    const double v = version.toDouble();
    // JSON numbers are doubles, so 1.0 passes as 1 while 1.5 is refused. A string or null reads as
    // 0 and is stopped by isDouble().
    if (!version.isDouble() || std::floor(v) != v || v < 1)
        throw ProfileError(file, QStringLiteral("version"),
                           QStringLiteral("ожидается целое число от 1"));
    if (v > ProfileFormatVersion)
        throw ProfileError(file, QStringLiteral("version"),
                           QStringLiteral("версия формата %1 новее поддерживаемой (%2)")
                               .arg(v)
                               .arg(ProfileFormatVersion));
}

// Reads one group object into `values`; every field of the group is required unless `optional`.
void readGroup(const QJsonObject& root, FieldGroup group, bool optional, const QString& file,
               SettingsValues& values) {
    const char* name = groupName(group);
    const QJsonValue groupValue = root.value(QLatin1String(name));
    if (groupValue.isUndefined()) {
        // The group's fields simply stay absent in `values`, which is how callers see that the
        // file named no outputs.
        if (optional)
            return;
        throw ProfileError(file, key(name), QStringLiteral("ключ отсутствует"));
    }
    if (!groupValue.isObject())
        throw ProfileError(file, key(name), QStringLiteral("ожидается объект"));
    const QJsonObject object = groupValue.toObject();
    // Unknown keys are looked for before missing ones, so a misspelt "adress" is reported by its
    // own name and not as a missing "address". The group is compared as well: "speed" is unknown
    // inside "wake", though the table has it.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const FieldInfo& info : settingsFields())
            known = known || (info.group == group && it.key() == QLatin1String(info.name));
        if (!known)
            throw ProfileError(file, key(name, it.key()), QStringLiteral("неизвестный ключ"));
    }
    for (const FieldInfo& info : settingsFields()) {
        if (info.group != group)
            continue;
        const QJsonValue value = object.value(QLatin1String(info.name));
        if (value.isUndefined()) {
            // Within an optional group each field is optional by itself, so a file may name one
            // output and leave out the rest.
            if (optional)
                continue;
            throw ProfileError(file, fieldPath(info.field), QStringLiteral("ключ отсутствует"));
        }
        // FieldValueError knows only the reason; the file and the key's path are added here.
        try {
            values.set(info.field, fieldFromJson(info.field, value));
        } catch (const FieldValueError& error) {
            throw ProfileError(file, fieldPath(info.field), error.reason());
        }
    }
}

QByteArray jsonString(const QString& text) {
    // A one-element array gives the string with JSON's own escaping; its brackets come off.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Compact output adds no spaces or line break, so exactly one byte goes from each end: ["a"]
    // is five bytes, and the middle three are the quoted string.
    return array.mid(1, array.size() - 2);
}

QByteArray jsonValue(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool() ? "true" : "false";
    if (value.isString())
        return jsonString(value.toString());
    // Printed through an integer to avoid a fraction or an exponent. Nothing is lost, since
    // fieldToJson passes only whole numbers.
    return QByteArray::number(qint64(value.toDouble()));
}

// QJsonDocument keeps one of two equal keys and drops the other without a word; a profile that
// names a setting twice is ambiguous, so the text is scanned for that first. Runs on text that
// has already parsed, so only strings, braces, brackets and commas need telling apart. Returns
// the dotted path of the first key seen twice in its object, or an empty string.
QString duplicateKey(const QByteArray& json) {
    // One open object or array. The stack of these gives each object its own set of keys, so
    // "relay" in both "wake" and "outputs" is no repeat.
    struct Level {
        bool object;
        QString path; // of this object, "" at the top
        QSet<QString> keys;
        // True after '{' or a comma in an object, false once the key is read; this tells a key
        // from a string value.
        bool expectKey;
    };
    std::vector<Level> levels;
    // The key read most recently. A value follows its key directly, so when a bracket opens inside
    // an object this is the name it belongs to.
    QString lastKey;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '{' || c == '[') {
            QString path;
            // An object or array inside an object adds the last key to the path; one inside an
            // array keeps the array's path, with no index. In
            // {"wake":{"relay":true,"relay":false}} the inner level gets "wake", and the second
            // "relay" is returned as "wake.relay".
            if (!levels.empty())
                path = levels.back().object
                           ? (levels.back().path.isEmpty()
                                  ? lastKey
                                  : levels.back().path + QLatin1Char('.') + lastKey)
                           : levels.back().path;
            levels.push_back({c == '{', path, {}, c == '{'});
        } else if (c == '}' || c == ']') {
            if (!levels.empty())
                levels.pop_back();
        } else if (c == ',') {
            if (!levels.empty() && levels.back().object)
                levels.back().expectKey = true;
        } else if (c == '"') {
            const qsizetype start = i;
            // Steps over the whole string, so braces and commas inside it are not taken for
            // structure. The character after a backslash is skipped, or an escaped quote would end
            // the string early. The index stops on the closing quote, and the outer loop moves
            // past it.
            for (++i; i < json.size() && json.at(i) != '"'; ++i)
                if (json.at(i) == '\\')
                    ++i;
            if (levels.empty() || !levels.back().object || !levels.back().expectKey)
                continue;
            // Escapes are JSON's own: decoding through a one-element array compares "\u0061" with
            // "a".
            const QByteArray quoted = json.mid(start, i - start + 1);
            const QString key =
                QJsonDocument::fromJson('[' + quoted + ']').array().at(0).toString();
            Level& level = levels.back();
            level.expectKey = false;
            if (level.keys.contains(key))
                return level.path.isEmpty() ? key : level.path + QLatin1Char('.') + key;
            level.keys.insert(key);
            lastKey = key;
        }
    }
    return {};
}

} // namespace

// The base class copies the reason before the members take it by move; bases are initialised
// first. Only the composed message goes through printable(): file(), key() and reason() return the
// text as it came.
ProfileError::ProfileError(QString file, QString key, QString reason)
    : std::runtime_error(reason.toStdString()), m_file(std::move(file)), m_key(std::move(key)),
      m_reason(std::move(reason)) {
    // The file's name, its keys and what a reason quotes of its values are the file's own text.
    const QString shown = printable(m_file), why = printable(m_reason);
    m_message =
        m_key.isEmpty()
            ? QStringLiteral("Профиль «%1»: %2").arg(shown, why)
            : QStringLiteral("Профиль «%1», ключ «%2»: %3").arg(shown, printable(m_key), why);
}

namespace {

// Qt's own texts for a JSON syntax error are English; the operator reads Russian.
QString jsonErrorText(QJsonParseError::ParseError error) {
    // There is no default label: NoError and any code not listed leave the switch and get the
    // general text at the end.
    switch (error) {
    case QJsonParseError::UnterminatedObject:
        return QStringLiteral("объект не закрыт");
    case QJsonParseError::MissingNameSeparator:
        return QStringLiteral("нет двоеточия после ключа");
    case QJsonParseError::UnterminatedArray:
        return QStringLiteral("массив не закрыт");
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("нет запятой между значениями");
    case QJsonParseError::IllegalValue:
        return QStringLiteral("недопустимое значение");
    case QJsonParseError::TerminationByNumber:
        return QStringLiteral("файл оборвался на числе");
    case QJsonParseError::IllegalNumber:
        return QStringLiteral("недопустимое число");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("недопустимая escape-последовательность");
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("текст не в UTF-8");
    case QJsonParseError::UnterminatedString:
        return QStringLiteral("строка не закрыта");
    case QJsonParseError::MissingObject:
        return QStringLiteral("ожидается объект");
    case QJsonParseError::DeepNesting:
        return QStringLiteral("слишком глубокая вложенность");
    case QJsonParseError::DocumentTooLarge:
        return QStringLiteral("документ слишком велик");
    case QJsonParseError::GarbageAtEnd:
        return QStringLiteral("лишний текст после документа");
    case QJsonParseError::NoError:
        break;
    }
    return QStringLiteral("ошибка разбора");
}

// Where a byte offset falls, as an editor shows it: line and column from 1, the column in
// characters (a Cyrillic letter is two bytes, one column).
QString textPosition(const QByteArray& text, int offset) {
    // Keeps the loop below from indexing outside the text, whatever offset the parser reports.
    offset = std::clamp(offset, 0, int(text.size()));
    const int lineStart = text.lastIndexOf('\n', offset - 1) + 1; // -1 + 1: the first line
    const int line = 1 + int(text.left(lineStart).count('\n'));
    int column = 1;
    // Counts the bytes that begin a character. With a line starting at byte 2 and an offset of 4,
    // a two-byte Cyrillic letter between them adds one, giving column 2.
    for (int i = lineStart; i < offset; ++i)
        column += (uchar(text[i]) & 0xC0) != 0x80; // continuation bytes are no characters
    return QStringLiteral("строка %1, столбец %2").arg(line).arg(column);
}

} // namespace

SettingsValues parseProfile(const QByteArray& json, const QString& file) {
    QJsonParseError parseError;
    // Parsing comes first because duplicateKey relies on well-formed text.
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw ProfileError(
            file, {},
            QStringLiteral("не JSON: %1 (%2)")
                .arg(jsonErrorText(parseError.error), textPosition(json, parseError.offset)));
    if (!document.isObject())
        throw ProfileError(file, {}, QStringLiteral("ожидается объект JSON"));
    // Takes the raw bytes, not the document, where one of two equal keys is already gone.
    const QString repeated = duplicateKey(json);
    if (!repeated.isEmpty())
        throw ProfileError(file, repeated, QStringLiteral("ключ задан дважды"));
    const QJsonObject root = document.object();
    // The version first: a newer format may well have keys this one does not know.
    checkVersion(root, file);
    // readGroup sees only its own object, so stray keys at the top level have to be caught here.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString& name = it.key();
        if (name != QLatin1String("format") && name != QLatin1String("version") &&
            name != QLatin1String(groupName(FieldGroup::Settings)) &&
            name != QLatin1String(groupName(FieldGroup::Wake)) &&
            name != QLatin1String(groupName(FieldGroup::Outputs)))
            throw ProfileError(file, name, QStringLiteral("неизвестный ключ"));
    }
    // Starts with every field absent. The two required groups then fill all of theirs or throw, so
    // a returned set can lack only outputs.
    SettingsValues values;
    readGroup(root, FieldGroup::Settings, false, file, values);
    readGroup(root, FieldGroup::Wake, false, file, values);
    readGroup(root, FieldGroup::Outputs, true, file, values);
    return values;
}

SettingsValues readProfileFile(const QString& path) {
    QByteArray bytes;
    QString error;
    // The size limit goes in with the read, and a failure is reported with an empty key because
    // the file as a whole is at fault.
    if (!readInputFile(path, MaxProfileFileSize, &bytes, &error))
        throw ProfileError(path, {}, error);
    return parseProfile(bytes, path);
}

QByteArray profileToJson(const SettingsValues& values, bool withOutputs) {
    // Written by hand to keep the keys in the order people read them.
    QByteArray out = "{\n";
    out += "  \"format\": " + jsonString(QLatin1String(ProfileFormatName)) + ",\n";
    // No comma here: each group below writes the one that precedes it, so the text stays valid
    // whether or not outputs follow.
    out += "  \"version\": " + QByteArray::number(ProfileFormatVersion);
    for (FieldGroup group : {FieldGroup::Settings, FieldGroup::Wake, FieldGroup::Outputs}) {
        // Without the hasAny() test a set holding no outputs would gain an empty "outputs" object.
        if (group == FieldGroup::Outputs && (!withOutputs || !values.hasAny(group)))
            continue;
        out += QByteArray(",\n  \"") + groupName(group) + "\": {";
        bool first = true;
        for (const FieldInfo& info : settingsFields()) {
            const auto value = values.get(info.field);
            // Absent fields are skipped without complaint, so `values` must hold all settings and
            // wake fields; parseProfile refuses a file that lacks one.
            if (info.group != group || !value)
                continue;
            // The separator goes before each field but the first, since the last one present is
            // not known in advance and JSON allows no trailing comma.
            out += first ? "\n" : ",\n";
            first = false;
            out += QByteArray("    \"") + info.name +
                   "\": " + jsonValue(fieldToJson(info.field, *value));
        }
        out += "\n  }";
    }
    out += "\n}\n";
    return out;
}

void writeProfileFile(const QString& path, const SettingsValues& values, bool withOutputs) {
    // A file that apply would refuse is not written at all.
    const QString outside = valuesOutsideProfile(values);
    // The reason lists every field at fault, each with its path, so the key is left empty.
    if (!outside.isEmpty())
        throw ProfileError(path, {},
                           QStringLiteral("значения модуля профиль не примет: %1").arg(outside));
    QString error;
    if (!writeWholeFile(path, profileToJson(values, withOutputs), &error))
        throw ProfileError(path, {}, error);
}
