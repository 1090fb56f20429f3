#pragma once
// JSON-RPC 2.0 as the service speaks it: one JSON object a line, UTF-8. Requests are parsed and
// checked here; answers and notifications are made here, each a whole line.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace rpc {

// The protocol's own codes, and ours: an operation that failed (its identifier in `data`) and a
// client that asks more than it is given.
enum Code {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603,
    OperationFailed = -32000,
    Overloaded = -32001,
};

struct Request {
    QJsonValue id;             // a string or a number; undefined for a notification
    bool notification = false; // no id: no answer is wanted
    QString method;
    QJsonObject params; // an absent "params" is an empty object
};

struct RequestError {
    QJsonValue id = QJsonValue::Null; // the request's, when it could be read
    int code = InvalidRequest;
    QString message; // Russian
};

// False with *error set when `line` is no request: not JSON, not an object, no "jsonrpc": "2.0",
// no method, params that are not an object, an id that is neither a string nor a number.
bool parseRequest(const QByteArray& line, Request* request, RequestError* error);

// {"jsonrpc": "2.0", "id": …, "result": …}, newline included.
QByteArray resultLine(const QJsonValue& id, const QJsonValue& result);
// {"jsonrpc": "2.0", "id": …, "error": {"code", "message", "data"}}; `data` left out when
// undefined.
QByteArray errorLine(const QJsonValue& id, int code, const QString& message,
                     const QJsonValue& data = QJsonValue::Undefined);
// {"jsonrpc": "2.0", "method": …, "params": …}.
QByteArray notificationLine(const QString& method, const QJsonObject& params);

} // namespace rpc
