// The request reader's lines and limit, and which lines are requests.
#include "JsonRpc.h"
#include "RequestReader.h"

#include <QJsonDocument>
#include <QTest>

// Checks the protocol's text handling with no socket: bytes cut into lines under a length limit, a
// line judged as a request, a notification or an error, and a notification written out. The first
// two are driven by tables: Qt Test runs each test once per row of the function with the same name
// and "_data", and QFETCH takes the row's values by column name. For the line reader a row gives
// the chunks in order of arrival and the state expected after the last one.
class TestServiceProtocol : public QObject {
    Q_OBJECT
private slots:
    void lines_data() {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArrayList>("lines");
        // False once any chunk has pushed a line past the limit.
        QTest::addColumn<bool>("fits");
        // Bytes of an unfinished line still held by the reader after the last chunk.
        QTest::addColumn<qsizetype>("pending");
        // Limit 8 for every row.
        QTest::newRow("one line") << QByteArrayList{"abc\n"} << QByteArrayList{"abc"} << true
                                  << qsizetype(0);
        // "ab" waits for "c" to give "abc"; "de" then waits for "f" to give "def".
        QTest::newRow("split across chunks")
            << QByteArrayList{"ab", "c\nde", "f\n"} << QByteArrayList{"abc", "def"} << true
            << qsizetype(0);
        QTest::newRow("unfinished is kept")
            << QByteArrayList{"abc\nde"} << QByteArrayList{"abc"} << true << qsizetype(2);
        // Only the line feed splits. The carriage return left at the end does no harm to JSON,
        // where it counts as white space.
        QTest::newRow("carriage return kept")
            << QByteArrayList{"a\r\n"} << QByteArrayList{"a\r"} << true << qsizetype(0);
        QTest::newRow("empty lines")
            << QByteArrayList{"\n\n"} << QByteArrayList{"", ""} << true << qsizetype(0);
        // The newline is not counted, so eight bytes before it just fit.
        QTest::newRow("exactly the limit")
            << QByteArrayList{"12345678\n"} << QByteArrayList{"12345678"} << true << qsizetype(0);
        QTest::newRow("one past the limit in one chunk")
            << QByteArrayList{"123456789\n"} << QByteArrayList{} << false << qsizetype(0);
        // Four and four bytes make eight, which still fit; the ninth breaks the limit, and the
        // eight already held are dropped, so pending is 0.
        QTest::newRow("past the limit over chunks, nothing kept")
            << QByteArrayList{"1234", "5678", "9"} << QByteArrayList{} << false << qsizetype(0);
        // The same feed() that reports failure has already handed over "ok", so a caller has lines
        // to handle even when it returns false.
        QTest::newRow("lines before the long one are given")
            << QByteArrayList{"ok\n123456789"} << QByteArrayList{"ok"} << false << qsizetype(0);
        // The refusal lasts: the newline ends the long line, yet the "ok" after it is not given.
        QTest::newRow("nothing after a long line")
            << QByteArrayList{"123456789", "\nok\n"} << QByteArrayList{} << false << qsizetype(0);
    }
    void lines() {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, lines);
        QFETCH(bool, fits);
        QFETCH(qsizetype, pending);
        RequestReader reader(8);
        std::vector<QByteArray> got;
        bool ok = true;
        // feed() stands on the left of && so that it is called for each chunk, even after a
        // failure. The other way round, later chunks would be skipped and the last row would test
        // nothing.
        for (const QByteArray& chunk : chunks)
            ok = reader.feed(chunk.constData(), chunk.size(), &got) && ok;
        QCOMPARE(QByteArrayList(got.begin(), got.end()), lines);
        QCOMPARE(ok, fits);
        QCOMPARE(reader.tooLong(), !fits);
        QCOMPARE(reader.pending(), pending);
    }

    void requests_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("code"); // 0: a request
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("notification");
        QTest::newRow("request") << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"hello"})") << 0
                                 << "hello" << false;
        QTest::newRow("string id, params")
            << QByteArray(R"({"jsonrpc":"2.0","id":"a","method":"m","params":{"x":1}})") << 0 << "m"
            << false;
        QTest::newRow("notification")
            << QByteArray(R"({"jsonrpc":"2.0","method":"m"})") << 0 << "m" << true;
        QTest::newRow("not JSON") << QByteArray("garbage") << int(rpc::ParseError) << "" << false;
        // The byte 0xFF cannot occur in UTF-8, so the line fails as text before its members count.
        // A raw string would not turn \xff into that byte.
        QTest::newRow("bad UTF-8")
            << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xff\"}")
            << int(rpc::ParseError) << "" << false;
        // Valid JSON but not an object, hence an invalid request and not a parse error.
        QTest::newRow("array") << QByteArray("[]") << int(rpc::InvalidRequest) << "" << false;
        QTest::newRow("no version")
            << QByteArray(R"({"id":1,"method":"m"})") << int(rpc::InvalidRequest) << "" << false;
        QTest::newRow("no method")
            << QByteArray(R"({"jsonrpc":"2.0","id":1})") << int(rpc::InvalidRequest) << "" << false;
        QTest::newRow("method not a string") << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":3})")
                                             << int(rpc::InvalidRequest) << "" << false;
        QTest::newRow("object id") << QByteArray(R"({"jsonrpc":"2.0","id":{},"method":"m"})")
                                   << int(rpc::InvalidRequest) << "" << false;
        // JSON-RPC itself also allows params by position; this parser takes them by name only.
        QTest::newRow("array params")
            << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"m","params":[1]})")
            << int(rpc::InvalidParams) << "" << false;
    }
    void requests() {
        QFETCH(QByteArray, line);
        QFETCH(int, code);
        QFETCH(QString, method);
        QFETCH(bool, notification);
        rpc::Request request;
        rpc::RequestError error;
        const bool ok = rpc::parseRequest(line, &request, &error);
        QCOMPARE(ok, code == 0);
        if (ok) {
            QCOMPARE(request.method, method);
            QCOMPARE(request.notification, notification);
        } else {
            QCOMPARE(error.code, code);
            QVERIFY(!error.message.isEmpty());
        }
    }

    // An error keeps the id of a request it could read, so the client knows which one failed.
    void errorKeepsTheId() {
        rpc::Request request;
        rpc::RequestError error;
        // Refused for the missing "jsonrpc" member, though the id beside it is readable.
        QVERIFY(!rpc::parseRequest(R"({"id":7,"method":"m"})", &request, &error));
        QCOMPARE(error.id.toInt(), 7);
    }

    // Every line the service writes is one line, whatever a device's strings hold.
    void answersAreOneLine() {
        // 0xD800 is half of a surrogate pair and has no UTF-8 form of its own, so it has to be
        // replaced; the line breaks have to be escaped.
        const QByteArray line = rpc::notificationLine(
            QStringLiteral("m"), {{QStringLiteral("s"), QString(QChar(0xD800)) + "\n\r"}});
        QCOMPARE(line.count('\n'), 1);
        QVERIFY(line.endsWith('\n'));
        QJsonParseError e;
        QJsonDocument::fromJson(line, &e);
        QCOMPARE(e.error, QJsonParseError::NoError);
        // The replacement character U+FFFD may stand as an escape or as its three UTF-8 bytes.
        QVERIFY(line.contains("\\ufffd") || line.contains("\xef\xbf\xbd"));
    }
};

QTEST_GUILESS_MAIN(TestServiceProtocol)
#include "tst_serviceprotocol.moc"
