/*
 * Turns JSON values into text on a stream and builds the error objects that --json reports.
 */
#include "JsonOutput.h"

#include <QJsonDocument>

namespace korlctl {

void writeJson(QTextStream& out, const QJsonValue& value, bool oneLine) {
    const QJsonValue clean = withValidUnicode(value);
    // Anything but an array is written as an object, so a bare string or number would come out as
    // an empty one.
    const QJsonDocument document =
        clean.isArray() ? QJsonDocument(clean.toArray()) : QJsonDocument(clean.toObject());
    out << document.toJson(oneLine ? QJsonDocument::Compact : QJsonDocument::Indented);
    // Qt ends the indented form with a line break but not the compact one.
    if (oneLine)
        out << '\n';
}

QJsonObject errorJson(const QString& id, int exitCode, const QString& message,
                      const ModuleEntry* module) {
    const QJsonObject o{{QStringLiteral("error"), id},
                        {QStringLiteral("message"), message},
                        {QStringLiteral("exitCode"), exitCode}};
    return module ? withModuleKeys(*module, o) : o;
}

} // namespace korlctl
