#include "IndentedJson.h"

#include <QJsonDocument>

QByteArray IndentedJsonArray::append(const QJsonObject& element) {
    const QByteArray indent(4 * m_depth, ' ');
    QByteArray text = QJsonDocument(element).toJson(QJsonDocument::Indented);
    text.chop(1); // the document's own line end; the array puts its separators between
    // Every line moves in by the depth: strings in JSON never hold a line break of their own.
    QByteArray out;
    out.reserve(text.size() + text.count('\n') * indent.size() + indent.size() + 2);
    if (!m_empty)
        out += ",\n";
    m_empty = false;
    out += indent;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype lineEnd = text.indexOf('\n', from);
        const qsizetype next = lineEnd < 0 ? text.size() : lineEnd + 1;
        out.append(text.constData() + from, next - from);
        if (lineEnd >= 0)
            out += indent;
        from = next;
    }
    return out;
}

QByteArray IndentedJsonArray::end() const {
    QByteArray out = m_empty ? QByteArray() : QByteArrayLiteral("\n");
    return out + QByteArray(4 * (m_depth - 1), ' ') + ']';
}
