// The attached modules and the choice of one by a name, as every command that takes -m makes it.
#include "ModuleList.h"
#include "OpsRig.h"

#include <QTest>

using ops::OpError;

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
        QTest::newRow("a serial two share") << QStringList{"sim/a=S", "sim/b=S", "sim/c=C1"} << "S"
                                            << "" << OpError::Ambiguous;
        // The foreign device plugged first is not numbered.
        QTest::newRow("by list number") << three << "2"
                                        << "sim/b" << OpError::None;
        QTest::newRow("past the list") << three << "4"
                                       << "" << OpError::NoModule;
        QTest::newRow("zero") << three << "0"
                              << "" << OpError::NoModule;
        QTest::newRow("a space before the number") << three << " 1"
                                                   << "" << OpError::NoModule;
        QTest::newRow("a sign before the number") << three << "+1"
                                                  << "" << OpError::NoModule;
        QTest::newRow("not a number") << three << "x"
                                      << "" << OpError::NoModule;
        QTest::newRow("a serial before a list number") << QStringList{"sim/a=B1", "sim/b=1"} << "1"
                                                       << "sim/b" << OpError::None;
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
        rig.backend.plugOther(0x1234, 0x5678);
        for (const QString& m : modules)
            rig.plug(m.section(QLatin1Char('='), 1),
                     m.section(QLatin1Char('='), 0, 0).toStdString());
        const std::vector<ops::ModuleEntry> attached = ops::attachedModules(rig.backend);
        QCOMPARE(attached.size(), size_t(modules.size()));
        for (size_t i = 0; i < attached.size(); ++i)
            QCOMPARE(attached[i].number, int(i) + 1);

        const QString* given = name == QLatin1String("<none>") ? nullptr : &name;
        try {
            const ops::ModuleEntry entry = ops::chooseModule(attached, given);
            QCOMPARE(error, OpError::None);
            QCOMPARE(QString::fromStdString(entry.info.path), chosen);
        } catch (const ops::ModuleChoiceError& e) {
            QVERIFY2(error != OpError::None, qPrintable(e.message()));
            QCOMPARE(e.error(), error);
            QVERIFY(!e.message().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestOpsModuleChoice)
#include "tst_opsmodulechoice.moc"
