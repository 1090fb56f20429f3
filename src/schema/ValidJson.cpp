/*
 * Copies a JSON value recursively and repairs the strings in it, object keys included. Each lone
 * surrogate is swapped for one replacement character, so a string keeps its length.
 */
#include "ValidJson.h"

#include <QJsonArray>
#include <QJsonObject>

namespace schema {

namespace {

QString validUnicode(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // A high surrogate followed by "a" is no pair: it alone is replaced and "a" stays.
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i; // a pair: one character
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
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
        // Keys that become equal after the repair merge into one, and the later value stays.
        for (auto it = in.begin(); it != in.end(); ++it)
            object.insert(validUnicode(it.key()), withValidUnicode(it.value()));
        return object;
    }
    default:
        return value;
    }
}

} // namespace schema
