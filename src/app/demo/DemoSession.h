#pragma once
// DemoSession: everything the demo adds once the main window shows: the simulated modules, the
// panel beside the main window and the console. It is a child of the main
// window, so it goes before the backend; the panel closes when the main window closes.
#include <QObject>

#include <memory>

class DemoConsole;
class DemoModules;
class ModuleSimulator;
class SimulatorPanel;
class TracingBackend;

class DemoSession : public QObject {
    Q_OBJECT
public:
    // `first` is module 1, plugged in before the main window was made.
    DemoSession(TracingBackend& backend, std::shared_ptr<ModuleSimulator> first,
                QWidget* mainWindow);
    ~DemoSession() override;

    SimulatorPanel* panel() const { return m_panel.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* const m_mainWindow;
    DemoModules* m_modules = nullptr;
    DemoConsole* m_console = nullptr;
    std::unique_ptr<SimulatorPanel> m_panel; // a window of its own, not a child of the main one
};
