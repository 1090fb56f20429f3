// A JSON array written an element at a time comes out byte for byte as QJsonDocument writes the
// whole array, at the top of a document and as a member of its object.
#include "IndentedJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestIndentedJson : public QObject {
    Q_OBJECT

private slots:
    void matchesWholeDocument_data() {
        QTest::addColumn<QJsonArray>("elements");
        const QJsonObject nested{
            {"text", "строка\nс \"кавычками\" и \\ 🙂"},
            {"numbers", QJsonArray{1, 0.5, -1e300}},
            {"empty", QJsonObject{}},
            {"none", QJsonArray{}},
            {"deeper", QJsonObject{{"list", QJsonArray{QJsonObject{{"k", QJsonValue::Null}}}}}}};
        QTest::newRow("none") << QJsonArray{};
        QTest::newRow("one empty object") << QJsonArray{QJsonObject{}};
        QTest::newRow("one") << QJsonArray{nested};
        QTest::newRow("three") << QJsonArray{nested, QJsonObject{{"a", true}}, nested};
    }

    void matchesWholeDocument() {
        QFETCH(QJsonArray, elements);

        IndentedJsonArray top(1);
        QByteArray streamed = top.begin();
        for (const QJsonValue& element : elements)
            streamed += top.append(element.toObject());
        streamed += top.end() + '\n';
        QCOMPARE(streamed, QJsonDocument(elements).toJson(QJsonDocument::Indented));

        // As a member between others: the keys sort "a" < "records" < "z".
        IndentedJsonArray member(2);
        streamed = "{\n    \"a\": 1,\n    \"records\": " + member.begin();
        for (const QJsonValue& element : elements)
            streamed += member.append(element.toObject());
        streamed += member.end() + ",\n    \"z\": \"end\"\n}\n";
        const QJsonObject document{{"a", 1}, {"records", elements}, {"z", "end"}};
        QCOMPARE(streamed, QJsonDocument(document).toJson(QJsonDocument::Indented));
    }
};

QTEST_GUILESS_MAIN(TestIndentedJson)
#include "tst_indentedjson.moc"
