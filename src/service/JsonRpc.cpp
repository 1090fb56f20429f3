/*
 * Checks incoming JSON-RPC request lines and writes the outgoing ones. parseRequest() fills either
 * a Request or a RequestError, whose id and code can go straight into errorLine(). All outgoing
 * lines pass through line(), which repairs the strings and ends the text.
 */
#include "JsonRpc.h"

#include "ValidJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace rpc {

namespace {

QByteArray line(const QJsonObject& object) {
    // Strings from devices may hold lone surrogates: strict parsers take what we write.
    QByteArray bytes =
        QJsonDocument(schema::withValidUnicode(object).toObject()).toJson(QJsonDocument::Compact);
    // Compact JSON escapes line breaks inside strings, so this is the only newline and marks the
    // end of the message.
    bytes.append('\n');
    return bytes;
}

// Leaves error->id alone, so an id read before the failure survives for the answer.
bool fail(RequestError* error, int code, const QString& message) {
    error->code = code;
    error->message = message;
    return false;
}

} // namespace

bool parseRequest(const QByteArray& text, Request* request, RequestError* error) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError)
        return fail(error, ParseError,
                    QStringLiteral("запрос не JSON: %1 (байт %2)")
                        .arg(parse.errorString())
                        .arg(parse.offset));
    if (!document.isObject())
        return fail(error, InvalidRequest, QStringLiteral("запрос не объект JSON"));
    const QJsonObject o = document.object();
    const QJsonValue id = o.value(QStringLiteral("id"));
    // Stored before the remaining checks so that their errors can name the request: {"jsonrpc":
    // "2.0", "id": 7} fails for want of a method with code -32600 and id 7. Earlier failures keep
    // the id the caller's RequestError came with, null by default.
    if (id.isString() || id.isDouble())
        error->id = id;
    else if (!id.isUndefined() && !id.isNull())
        return fail(error, InvalidRequest, QStringLiteral("«id» не строка и не число"));
    // Compared as a JSON string: the number 2.0 is refused.
    if (o.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")))
        return fail(error, InvalidRequest, QStringLiteral("нет «jsonrpc»: «2.0»"));
    const QJsonValue method = o.value(QStringLiteral("method"));
    if (!method.isString() || method.toString().isEmpty())
        return fail(error, InvalidRequest, QStringLiteral("нет «method»"));
    const QJsonValue params = o.value(QStringLiteral("params"));
    // An explicit null is refused like an array; only an absent "params" passes, and toObject()
    // below makes it empty.
    if (!params.isUndefined() && !params.isObject())
        return fail(error, InvalidParams, QStringLiteral("«params» не объект"));
    // *request is written only once every check has passed. An id of null is not a notification:
    // only a missing id is.
    request->id = id;
    request->notification = id.isUndefined();
    request->method = method.toString();
    request->params = params.toObject();
    return true;
}

QByteArray resultLine(const QJsonValue& id, const QJsonValue& result) {
    return line({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                 {QStringLiteral("id"), id},
                 {QStringLiteral("result"), result}});
}

QByteArray errorLine(const QJsonValue& id, int code, const QString& message,
                     const QJsonValue& data) {
    QJsonObject e{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    // Undefined means no "data" key at all, while a JSON null is written as null.
    if (!data.isUndefined())
        e.insert(QStringLiteral("data"), data);
    return line({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                 {QStringLiteral("id"), id},
                 {QStringLiteral("error"), e}});
}

QByteArray notificationLine(const QString& method, const QJsonObject& params) {
    return line({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                 {QStringLiteral("method"), method},
                 {QStringLiteral("params"), params}});
}

} // namespace rpc
