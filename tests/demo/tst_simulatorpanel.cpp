// The simulator panel's traffic view: reports seen on other threads arrive in their order, named,
// and a panel that is gone is no longer fed.
#include "Commands.h"
#include "Controls.h"
#include "DemoModules.h"
#include "ReportTap.h"
#include "SimulatorPanel.h"
#include "TracingBackend.h"

#include "Switch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <array>
#include <thread>

namespace {
template <typename T> T* child(QWidget& panel, const char* name) {
    return findControl<T>(&panel, QString::fromLatin1(name));
}
} // namespace

class TestSimulatorPanel : public QObject {
    Q_OBJECT
private slots:
    void showsReportsFromOtherThreads();
    void controlsActOnTheSelectedModule();
};

void TestSimulatorPanel::showsReportsFromOtherThreads() {
    auto tap = std::make_shared<ReportTap>(false);
    TracingBackend backend(tap);
    DemoModules modules(backend, nullptr);
    auto panel = std::make_unique<SimulatorPanel>(modules, tap);
    auto* view = panel->findChild<QPlainTextEdit*>(QStringLiteral("edTraffic"));
    QVERIFY(view);

    // As a write worker and a read thread would: a burst of requests and one answer.
    constexpr int Requests = 50;
    std::thread worker([&tap] {
        std::array<uint8_t, 65> out{};
        for (int i = 0; i < Requests; ++i) {
            out[1] = i + 1 < Requests ? CmdStatus : CmdRelay;
            tap->report(TrafficEntry::Out, out.data(), out.size());
        }
        std::array<uint8_t, 65> in{};
        tap->report(TrafficEntry::In, in.data(), in.size());
    });
    worker.join();
    QTRY_COMPARE(view->document()->blockCount(), Requests + 1);
    const QStringList lines = view->toPlainText().split(QLatin1Char('\n'));
    QVERIFY2(lines[0].contains(QLatin1String("CmdStatus")), qPrintable(lines[0]));
    QVERIFY2(lines[Requests - 1].contains(QLatin1String("CmdRelay")),
             qPrintable(lines[Requests - 1]));
    QVERIFY(lines[Requests].contains(QStringLiteral("←")));

    // Gone, the panel is not fed: reports still pass through the tap without harm.
    panel.reset();
    std::thread([&tap] {
        std::array<uint8_t, 65> out{};
        tap->report(TrafficEntry::Out, out.data(), out.size());
    }).join();
    QCoreApplication::processEvents();
    QVERIFY(tap->takeTraffic().empty());
}

// The panel's controls change the module chosen in it, and show what the console changed.
void TestSimulatorPanel::controlsActOnTheSelectedModule() {
    auto tap = std::make_shared<ReportTap>(false);
    TracingBackend backend(tap);
    DemoModules modules(backend, nullptr);
    SimulatorPanel panel(modules, tap);
    child<QCheckBox>(panel, "cbPlugged2")->click();
    QVERIFY(modules.isPlugged(2));
    child<QComboBox>(panel, "cbSelectedModule")->setCurrentIndex(1);
    QCOMPARE(modules.selected(), 2);
    QTest::mousePress(child<Switch>(panel, "swInput1"), Qt::LeftButton);
    child<QSlider>(panel, "slVoltage")->setValue(15000);
    child<QCheckBox>(panel, "cbAnswers")->click();
    child<QSpinBox>(panel, "edAnswerDelay")->setValue(250);
    child<QSpinBox>(panel, "edWriteStall")->setValue(100);
    QCOMPARE(int(modules.status().Input1State), 1);
    QCOMPARE(modules.status().Voltage, 15000);
    QVERIFY(!modules.answers());
    QCOMPARE(modules.answerDelay(), 250);
    QCOMPARE(modules.writeStall(), 100);

    // Module 1 kept its own state; a change made elsewhere shows on the panel.
    modules.select(1);
    QCOMPARE(child<QComboBox>(panel, "cbSelectedModule")->currentIndex(), 0);
    QVERIFY(!child<Switch>(panel, "swInput1")->StateOn());
    QVERIFY(child<QCheckBox>(panel, "cbAnswers")->isChecked());
    modules.setInput(2, true);
    QVERIFY(child<Switch>(panel, "swInput2")->StateOn());
    modules.unplug(2);
    QVERIFY(!child<QCheckBox>(panel, "cbPlugged2")->isChecked());
}

QTEST_MAIN(TestSimulatorPanel)
#include "tst_simulatorpanel.moc"
