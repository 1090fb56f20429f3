// The error model every front-end shares: identifiers that scripts and clients branch on.
#include "OpError.h"

#include <QSet>
#include <QTest>

using ops::OpError;

class TestOpError : public QObject {
    Q_OBJECT

private slots:
    // Every value is listed, each with an identifier of its own that leads back to it: a value
    // added to the enum but not to the names would print as "none", a success.
    void everyErrorRoundTrips() {
        const std::vector<OpError> all = ops::allOpErrors();
        QCOMPARE(int(all.size()), int(OpError::NotFollowed) + 1);
        QSet<QString> ids;
        for (size_t i = 0; i < all.size(); ++i) {
            QCOMPARE(int(all[i]), int(i)); // declaration order, none left out
            const QString id = ops::opErrorId(all[i]);
            QVERIFY2(!id.isEmpty() && !ids.contains(id), qPrintable(id));
            ids.insert(id);
            QCOMPARE(ops::opErrorFromId(id), std::optional<OpError>(all[i]));
        }
        QCOMPARE(ops::opErrorId(OpError::None), QStringLiteral("none"));
        QCOMPARE(ops::opErrorId(OpError::InUse), QStringLiteral("in-use"));
    }

    void unknownIdentifiersGiveNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("another case") << QStringLiteral("In-Use");
        QTest::newRow("underscore") << QStringLiteral("in_use");
        QTest::newRow("padded") << QStringLiteral(" none");
        QTest::newRow("a result code, not an error") << QStringLiteral("verified");
    }

    void unknownIdentifiersGiveNothing() {
        QFETCH(QString, id);
        QVERIFY(!ops::opErrorFromId(id));
    }
};

QTEST_GUILESS_MAIN(TestOpError)
#include "tst_opserror.moc"
