// Forwarding a station's local ledger to a line's database: every row is queued with its own
// write, read back in its latest form once, and sent under its row id so that a replay never
// duplicates; a server that refuses, or accepts and never answers, holds up neither the writer
// nor the end of the program. The rows against a real server run when KORL_TEST_PG names one.
#include "Ledger.h"
#include "LedgerForwarder.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

namespace {

LedgerRecord row(const QString& serial, const char* result, const QString& rowId = {}) {
    LedgerRecord r;
    r.command = QStringLiteral("station");
    r.serial = serial;
    r.result = QString::fromLatin1(result);
    r.rowId = rowId;
    r.valuesSent = QStringLiteral(R"({"settings":{"address":10}})");
    return r;
}

qint64 unsentOf(Ledger& ledger, const QString& target) {
    QList<Ledger::Unsent> waiting;
    QString error;
    if (!ledger.unsent(&waiting, &error, target))
        qWarning("%s", qPrintable(error));
    return waiting.isEmpty() ? 0 : waiting.first().rows;
}

// Rows on the server, by row id: how often each is there and its result.
QMap<QString, QStringList> serverRows(const QString& address) {
    LedgerAddress a;
    parseLedgerAddress(address, &a, nullptr);
    QMap<QString, QStringList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("raw"));
        db.setHostName(a.host);
        db.setUserName(a.user);
        db.setDatabaseName(a.database);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT row_id, result FROM ledger_records"));
            while (q.next())
                rows[q.value(0).toString()] << q.value(1).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
}

void dropServerTables(const QString& address) {
    LedgerAddress a;
    parseLedgerAddress(address, &a, nullptr);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("raw"));
        db.setHostName(a.host);
        db.setUserName(a.user);
        db.setDatabaseName(a.database);
        if (db.open())
            QSqlQuery(db).exec(
                QStringLiteral("DROP TABLE IF EXISTS ledger_records, ledger_schema"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

} // namespace

class TestLedgerForward : public QObject {
    Q_OBJECT

private slots:
    void init();
    void queuesEachRowWithItsWrite();
    void serverOutOfReachHoldsUpNothing_data();
    void serverOutOfReachHoldsUpNothing();
    void forwardsOnceAcrossReplays();

private:
    std::unique_ptr<Ledger> openLocal(const QString& target);
    QTemporaryDir m_dir;
    QString m_local;
};

void TestLedgerForward::init() {
    QVERIFY(m_dir.isValid());
    m_local = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite");
}

std::unique_ptr<Ledger> TestLedgerForward::openLocal(const QString& target) {
    QString error;
    std::unique_ptr<Ledger> ledger = Ledger::open(m_local, &error);
    if (!ledger)
        qWarning("%s", qPrintable(error));
    else
        ledger->setForwardTarget(target);
    return ledger;
}

void TestLedgerForward::queuesEachRowWithItsWrite() {
    const QString target = QStringLiteral("postgresql://korl@/line?host=/nowhere");
    auto ledger = openLocal(target);
    QVERIFY(ledger);
    QString error;
    // A pending row, then its completion: one row waits, in its completed form.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVERIFY2(ledger->record(row(QStringLiteral("A1"), LedgerResult::Pending, id), &error),
             qPrintable(error));
    QVERIFY2(ledger->record(row(QStringLiteral("A1"), LedgerResult::Passed, id), &error),
             qPrintable(error));
    QVERIFY2(ledger->record(row(QStringLiteral("A2"), LedgerResult::Failed), &error),
             qPrintable(error));
    // A batch with a bad row writes none of its rows, and queues none either.
    QVERIFY(!ledger->recordAll({row(QStringLiteral("A3"), LedgerResult::Passed), LedgerRecord()},
                               &error));
    QCOMPARE(unsentOf(*ledger, target), 2);
    QList<LedgerRecord> rows;
    qint64 upTo = 0;
    QVERIFY2(ledger->nextUnsent(target, 100, &rows, &upTo, &error), qPrintable(error));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].rowId, id);
    QCOMPARE(rows[0].result, QString::fromLatin1(LedgerResult::Passed));
    QCOMPARE(rows[1].serial, QStringLiteral("A2"));
    // Another target's queue is its own.
    QCOMPARE(unsentOf(*ledger, QStringLiteral("postgresql://korl@/other")), 0);
    QVERIFY2(ledger->markSent(target, upTo, &error), qPrintable(error));
    QCOMPARE(unsentOf(*ledger, target), 0);
    // A ledger that forwards nowhere queues nothing.
    ledger->setForwardTarget({});
    QVERIFY(ledger->record(row(QStringLiteral("A4"), LedgerResult::Passed), &error));
    QList<Ledger::Unsent> waiting;
    QVERIFY(ledger->unsent(&waiting, &error));
    QVERIFY(waiting.isEmpty());
}

// A server that refuses connections, and one that accepts and never answers: rows are written
// at the local pace, the forwarder says what went wrong, and stopping it takes well under a
// second (a connection attempt it cannot cut is left to end within its bound).
void TestLedgerForward::serverOutOfReachHoldsUpNothing_data() {
    QTest::addColumn<bool>("silent");
    QTest::newRow("connection refused") << false;
    QTest::newRow("accepts, never answers") << true;
}

void TestLedgerForward::serverOutOfReachHoldsUpNothing() {
    QFETCH(bool, silent);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("no PostgreSQL driver");
    // The kernel completes connections to a listening socket; nothing here ever answers them.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    quint16 port = listener.serverPort();
    if (!silent)
        listener.close();
    const QString target =
        QStringLiteral("postgresql://korl@127.0.0.1:%1/line?connect_timeout=2").arg(port);
    auto ledger = openLocal(target);
    QVERIFY(ledger);
    LedgerForwarder forwarder(m_local, target);
    forwarder.start();
    QString error;
    QElapsedTimer writing;
    writing.start();
    for (int i = 0; i < 20; ++i) {
        QVERIFY2(ledger->record(row(QStringLiteral("B%1").arg(i), LedgerResult::Passed), &error),
                 qPrintable(error));
        forwarder.wake();
    }
    QVERIFY2(writing.elapsed() < 2000, qPrintable(QString::number(writing.elapsed())));
    if (silent)
        QTRY_VERIFY_WITH_TIMEOUT(forwarder.status().connecting, 5000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!forwarder.status().lastError.isEmpty(), 5000);
    QVERIFY(!forwarder.status().connected);
    QElapsedTimer stopping;
    stopping.start();
    const bool ended = forwarder.stop(std::chrono::milliseconds(0));
    QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(ended, !silent);
    QCOMPARE(unsentOf(*ledger, target), 20);
    if (silent)
        QThread::msleep(2500); // the attempt left running ends within its bound
}

void TestLedgerForward::forwardsOnceAcrossReplays() {
    const QString server = qEnvironmentVariable("KORL_TEST_PG");
    if (server.isEmpty())
        QSKIP("KORL_TEST_PG names no PostgreSQL server");
    dropServerTables(server);
    auto ledger = openLocal(server);
    QVERIFY(ledger);
    QString error;
    const QString pending = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QList<LedgerRecord> rows = {row(QStringLiteral("C1"), LedgerResult::Pending, pending),
                                row(QStringLiteral("C2"), LedgerResult::Passed)};
    QVERIFY2(ledger->recordAll(rows, &error), qPrintable(error));
    const auto forwardAll = [&] {
        LedgerForwarder forwarder(m_local, server);
        forwarder.start();
        forwarder.wake();
        QTRY_COMPARE_WITH_TIMEOUT(unsentOf(*ledger, server), 0, 10000);
        QVERIFY(forwarder.stop(std::chrono::milliseconds(0)));
    };
    forwardAll();
    QMap<QString, QStringList> there = serverRows(server);
    QCOMPARE(there.size(), 2);
    QCOMPARE(there.value(pending), QStringList{QStringLiteral("pending")});

    // The pending row completed, and every row queued again as after a lost acknowledgement:
    // the server completes the pending row and holds each row once.
    QVERIFY(ledger->record(row(QStringLiteral("C1"), LedgerResult::Passed, pending), &error));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("q"));
        db.setDatabaseName(m_local);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ledger_outbox (row_id, target) SELECT row_id, "
                                      "'%1' FROM ledger_records WHERE command = 'station'")
                           .arg(server)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("q"));
    forwardAll();
    there = serverRows(server);
    QCOMPARE(there.size(), 2);
    QCOMPARE(there.value(pending), QStringList{QStringLiteral("passed")});

    // A completed row on the server is never taken back by an older form of it.
    QVERIFY(ledger->record(row(QStringLiteral("C1"), LedgerResult::Pending, pending), &error));
    forwardAll();
    QCOMPARE(serverRows(server).value(pending), QStringList{QStringLiteral("passed")});
    dropServerTables(server);
}

QTEST_GUILESS_MAIN(TestLedgerForward)
#include "tst_ledgerforward.moc"
