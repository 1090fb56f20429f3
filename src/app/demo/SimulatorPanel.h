#pragma once
// The "Модуль (симулятор)" window of the demo: plugs the simulated modules in and out, moves
// their inputs and measurements, switches their faults, and shows the traffic both ways.
// Main thread only; the traffic reaches it from the ReportTap as queued calls.
#include <QWidget>

#include <memory>

class DemoModules;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSlider;
class QSpinBox;
class ReportTap;
class Switch;
struct TrafficEntry;

class SimulatorPanel : public QWidget {
    Q_OBJECT
public:
    SimulatorPanel(DemoModules& modules, std::shared_ptr<ReportTap> tap, QWidget* parent = nullptr);
    ~SimulatorPanel() override;

    // Adds one report to the traffic view.
    void appendTraffic(const TrafficEntry& entry);
    // Adds what the tap has queued for the view; called when the tap has something.
    Q_INVOKABLE void takeTraffic();

private:
    struct Measurement {
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
    };
    QWidget* makeMeasurement(Measurement& m, const QString& objectName, int maximum);
    void refresh(); // shows the selected module as it stands

    DemoModules& m_modules;
    const std::shared_ptr<ReportTap> m_tap;
    QCheckBox* m_plugged[2] = {};
    QComboBox* m_selected = nullptr;
    Switch* m_input1 = nullptr;
    Switch* m_input2 = nullptr;
    Measurement m_current, m_voltage, m_supply;
    QCheckBox* m_answers = nullptr;
    QSpinBox* m_delay = nullptr;
    QSpinBox* m_stall = nullptr;
    QPlainTextEdit* m_traffic = nullptr;
};
