// The service's request reader and JSON-RPC parser on arbitrary client bytes, cut into chunks
// where the input says: lines never exceed the limit or hold a newline, what the reader keeps
// stays within the limit, the lines are the input's own, and every refusal says why.
#include "JsonRpc.h"
#include "RequestReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // A small limit, so that too-long lines are reached.
    constexpr qsizetype Limit = 512;
    RequestReader reader(Limit);
    const qsizetype chunk = 1 + data[0] % 97;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype total = qsizetype(size - 1);
    QByteArray joined;
    bool fits = true;
    for (qsizetype at = 0; at < total && fits; at += chunk) {
        std::vector<QByteArray> lines;
        fits = reader.feed(bytes + at, std::min(chunk, total - at), &lines);
        for (const QByteArray& line : lines) {
            if (line.size() > Limit || line.contains('\n'))
                std::abort();
            joined += line + '\n';
            rpc::Request request;
            rpc::RequestError error;
            if (rpc::parseRequest(line, &request, &error)) {
                if (request.method.isEmpty())
                    std::abort();
                const QByteArray answer = rpc::resultLine(request.id, request.params);
                if (answer.count('\n') != 1 || !answer.endsWith('\n'))
                    std::abort();
            } else if (error.message.isEmpty()) {
                std::abort();
            } else {
                const QByteArray answer = rpc::errorLine(error.id, error.code, error.message);
                if (answer.count('\n') != 1 || !answer.endsWith('\n'))
                    std::abort();
            }
        }
        if (reader.pending() > Limit)
            std::abort();
    }
    // Whole lines are the input's own bytes, in order.
    if (!QByteArray(bytes, total).startsWith(joined))
        std::abort();
    if (!fits && !reader.tooLong())
        std::abort();
    return 0;
}
