// The window through the service: it connects to a module the service holds, its commands reach
// the module, and a script changes the same module meanwhile, the window seeing it.
#include "Controls.h"
#include "frmMain.h"
#include "ProgramState.h"
#include "ProgramWindows.h"
#include "Service.h"
#include "ServiceBackend.h"
#include "SimulatedBackend.h"
#include "Switch.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <future>

namespace {

// The service on a thread of its own (its "main thread": server, sockets, scans), so that the
// window's thread can wait on it. The module is handed out before the loop starts; it is
// thread-safe. quit() ends the loop; the service and its backend go on that thread.
class ServiceThread : public QThread {
public:
    explicit ServiceThread(QString socket) : m_socket(std::move(socket)) {}
    std::shared_ptr<ModuleSimulator> started() { return m_module.get_future().get(); }

protected:
    void run() override {
        SimulatedBackend backend;
        auto module = backend.plugModule();
        module->setMeasurementDrift(false);
        ops::Environment environment(backend);
        service::ServiceOptions options;
        options.socketName = m_socket;
        options.ledgerAddress = QFileInfo(m_socket).absolutePath() + "/ledger.sqlite";
        service::Service service(backend, environment, options);
        QString error;
        if (!service.start(&error))
            qFatal("service: %s", qPrintable(error));
        m_module.set_value(module);
        exec();
    }

private:
    const QString m_socket;
    std::promise<std::shared_ptr<ModuleSimulator>> m_module;
};

uint8_t relayInWindow() {
    return TStatusReport::fromBytes(TUSBData.InReport.data()).RelayState;
}

} // namespace

class TestWindowService : public QObject {
    Q_OBJECT
private slots:
    void windowAndScriptShareTheModule() {
        QTemporaryDir dir;
        const QString socket = dir.path() + "/korl/service.sock";
        ServiceThread thread(socket);
        thread.start();
        const std::shared_ptr<ModuleSimulator> module = thread.started();
        {
            QString error;
            auto channel =
                serviceclient::ServiceChannel::connect(socket, {"module.exchange"}, &error);
            QVERIFY2(channel, qPrintable(error));
            serviceclient::ServiceBackend backend(std::move(channel));
            ProgramWindows windows(backend);
            TformMain& window = windows.main();
            window.show();
            QTRY_VERIFY_WITH_TIMEOUT(TUSBData.Connected == 1 && window.SettingsLoaded == 1, 10000);
            QCOMPARE(TUSBData.SerialNumber, module->serialNumber());

            // The window's command goes through the service to the module.
            Switch* relay = findControl<Switch>(&window, "swRelay");
            QVERIFY(relay);
            QTest::mousePress(relay, Qt::LeftButton, {}, QPoint(10, 10));
            QTRY_COMPARE_WITH_TIMEOUT(int(module->status().RelayState), 1, 5000);

            // Meanwhile a script reads and changes the same module through the service.
            auto script = serviceclient::ServiceChannel::connect(socket, {"module.set"}, &error);
            QVERIFY2(script, qPrintable(error));
            const serviceclient::Answer status = script->call("module.status");
            QVERIFY2(status.error.isEmpty(), qPrintable(status.message));
            QCOMPARE(status.result["outputs"]["relay"].toBool(), true);
            const serviceclient::Answer set =
                script->call("module.set", {{"changes", QJsonObject{{"relay", false}}}});
            QVERIFY2(set.error.isEmpty(), qPrintable(set.message));
            // The window's polling sees what the script did.
            QTRY_COMPARE_WITH_TIMEOUT(int(relayInWindow()), 0, 5000);
            QCOMPARE(TUSBData.Connected, uint8_t(1));
        }
        thread.quit();
        thread.wait();
    }
};

QTEST_MAIN(TestWindowService)
#include "tst_windowservice.moc"
