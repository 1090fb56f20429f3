// The attached modules and the choice of one by a name, as every command that takes -m makes it;
// a module taken by another program, named where the system tells which.
#include "ModuleList.h"
#include "ModuleSession.h"
#include "OpsRig.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

using ops::OpError;

// Checks how attached modules are numbered, how a name picks one of them, and what is said of a
// module that is already locked. The choice test plugs each row's modules into a simulated
// backend, lists them with attachedModules and hands the list to chooseModule, which returns an
// entry or throws a ModuleChoiceError. Its rows fix the precedence: a path wins over a serial, and
// a serial over a list number. The holder test is left out on Windows; it uses a real file as the
// module's path and a real child process, and calls openSession while another lock is held.
Q_DECLARE_METATYPE(ops::OpError)

class TestOpsModuleChoice : public QObject {
    Q_OBJECT

private slots:
    void choice_data() {
        QTest::addColumn<QStringList>("modules"); // "path=serial", in the system's order
        QTest::addColumn<QString>("name");        // "<none>": no name given
        QTest::addColumn<QString>("chosen");      // the path chosen, empty on an error
        QTest::addColumn<OpError>("error");
        const QString none = QStringLiteral("<none>");
        const QStringList three{"sim/a=A1", "sim/b=B1", "sim/c=C1"};
        QTest::newRow("none attached") << QStringList{} << none << "" << OpError::NoModule;
        QTest::newRow("none attached, a name") << QStringList{} << "1"
                                               << "" << OpError::NoModule;
        QTest::newRow("one, no name")
            << QStringList{"sim/a=A1"} << none << "sim/a" << OpError::None;
        QTest::newRow("several, no name") << three << none << "" << OpError::Ambiguous;
        QTest::newRow("by path") << three << "sim/b"
                                 << "sim/b" << OpError::None;
        QTest::newRow("by serial") << three << "C1"
                                   << "sim/c" << OpError::None;
        // A shared serial is refused, not settled by taking the first match, which could set up
        // the wrong unit.
        QTest::newRow("a serial two share") << QStringList{"sim/a=S", "sim/b=S", "sim/c=C1"} << "S"
                                            << "" << OpError::Ambiguous;
        // The foreign device plugged first is not numbered.
        QTest::newRow("by list number") << three << "2"
                                        << "sim/b" << OpError::None;
        QTest::newRow("past the list") << three << "4"
                                       << "" << OpError::NoModule;
        // List numbers start at 1, so 0 must not reach the list as an index.
        QTest::newRow("zero") << three << "0"
                              << "" << OpError::NoModule;
        // QString::toInt accepts surrounding spaces and a leading plus, so a bare conversion would
        // choose sim/a in this row and the next.
        QTest::newRow("a space before the number") << three << " 1"
                                                   << "" << OpError::NoModule;
        QTest::newRow("a sign before the number") << three << "+1"
                                                  << "" << OpError::NoModule;
        QTest::newRow("not a number") << three << "x"
                                      << "" << OpError::NoModule;
        // "1" is both the first module's number and the second one's serial; the serial wins, so
        // sim/b is chosen.
        QTest::newRow("a serial before a list number") << QStringList{"sim/a=B1", "sim/b=1"} << "1"
                                                       << "sim/b" << OpError::None;
        // The name is the first module's serial and the second one's path; the path wins.
        QTest::newRow("a path before a serial") << QStringList{"sim/a=sim/b", "sim/b=B1"} << "sim/b"
                                                << "sim/b" << OpError::None;
        QTest::newRow("an empty name is no missing serial") << QStringList{"sim/a=", "sim/b="} << ""
                                                            << "" << OpError::NoModule;
    }

    void choice() {
        QFETCH(QStringList, modules);
        QFETCH(QString, name);
        QFETCH(QString, chosen);
        QFETCH(OpError, error);
        OpsRig rig;
        // Were this device listed, the count below would be one too high and each module's number
        // would shift.
        rig.backend.plugOther(0x1234, 0x5678);
        for (const QString& m : modules)
            rig.plug(m.section(QLatin1Char('='), 1),
                     m.section(QLatin1Char('='), 0, 0).toStdString());
        const std::vector<ops::ModuleEntry> attached = ops::attachedModules(rig.backend);
        QCOMPARE(attached.size(), size_t(modules.size()));
        for (size_t i = 0; i < attached.size(); ++i)
            QCOMPARE(attached[i].number, int(i) + 1);

        // A null pointer stands for no name at all, which is a different request from a name that
        // matches nothing.
        const QString* given = name == QLatin1String("<none>") ? nullptr : &name;
        try {
            const ops::ModuleEntry entry = ops::chooseModule(attached, given);
            // Reached only when a module was chosen, so a row that expects an error fails here if
            // nothing was thrown.
            QCOMPARE(error, OpError::None);
            QCOMPARE(QString::fromStdString(entry.info.path), chosen);
        } catch (const ops::ModuleChoiceError& e) {
            QVERIFY2(error != OpError::None, qPrintable(e.message()));
            QCOMPARE(e.error(), error);
            QVERIFY(!e.message().isEmpty());
        }
    }

#ifndef Q_OS_WIN
    // The lock says the module is taken; the program that has its node open is named (here a
    // child holding the file that stands for the node).
    void heldModuleNamesItsHolder() {
        OpsRig rig;
        const QString node = rig.dir.filePath(QStringLiteral("hidraw7"));
        QFile file(node);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Taken after the file exists, because canonicalFilePath gives nothing for a missing one.
        // It resolves symbolic links in the temporary folder's path, so the module's path is the
        // one the system shows for an open file.
        const QString canonical = QFileInfo(node).canonicalFilePath();
        rig.plug(QStringLiteral("H1"), canonical.toStdString());
        const auto held = rig.holdAsAnother(0);
        ops::ModuleSession session;
        QString message;
        // The lock is held but no process has the file open yet, so the message has to stop short
        // of naming anyone.
        QCOMPARE(ops::openSession(rig.entry(0), rig.environment, &session, &message),
                 OpError::InUse);
        QCOMPARE(
            message,
            QStringLiteral("Модуль %1 занят другой программой").arg(ops::moduleName(rig.entry(0))));

        QProcess holder;
        // With sh -c the argument after the script becomes $0, here the file, which is opened as
        // descriptor 3. The second exec replaces the shell with sleep under the same PID and with
        // the descriptor still open, so the PID read below is the holder's.
        holder.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; exec sleep 30"), canonical});
        QVERIFY(holder.waitForStarted());
        const qint64 pid = holder.processId();
        // waitForStarted only says that the shell runs, not that it has opened the file, so the
        // session is tried again until sleep is named. The comma drops openSession's result and
        // tests the message it filled in.
        QTRY_VERIFY_WITH_TIMEOUT(
            (ops::openSession(rig.entry(0), rig.environment, &session, &message),
             message.contains(QStringLiteral("sleep"))),
            5000);
        holder.kill();
        holder.waitForFinished();
        // The message was kept from the last try, so the child may already be gone. Only its start
        // is compared, since the user's name depends on who runs the test.
        QVERIFY2(
            message.startsWith(QStringLiteral("Модуль %1 занят другой программой: sleep (PID %2, "
                                              "пользователь ")
                                   .arg(ops::moduleName(rig.entry(0)))
                                   .arg(pid)),
            qPrintable(message));
    }
#endif
};

QTEST_GUILESS_MAIN(TestOpsModuleChoice)
#include "tst_opsmodulechoice.moc"
