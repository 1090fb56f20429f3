// The simulator panel's traffic view: reports seen on other threads arrive in their order, named,
// and a panel that is gone is no longer fed.
#include "Commands.h"
#include "DemoModules.h"
#include "ReportTap.h"
#include "SimulatorPanel.h"
#include "TracingBackend.h"

#include <QPlainTextEdit>
#include <QTest>

#include <array>
#include <thread>

class TestSimulatorPanel : public QObject {
    Q_OBJECT
private slots:
    void showsReportsFromOtherThreads();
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

QTEST_MAIN(TestSimulatorPanel)
#include "tst_simulatorpanel.moc"
