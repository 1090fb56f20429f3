#pragma once
// The station demo's panel: simulated units plugged in and pulled out by hand, for training and
// for tests without hardware. A unit may be made to ignore its settings (it comes out
// "ОТЛИЧАЕТСЯ") or to be pulled out in the middle of its change ("ОШИБКА").
//
// Main thread only; the simulated modules themselves are thread-safe (the station's workers use
// them through the backend meanwhile).
#include "ModuleSimulator.h"
#include "SimulatedBackend.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;

class StationDemoPanel : public QWidget {
public:
    explicit StationDemoPanel(SimulatedBackend& backend, QWidget* parent = nullptr);

    // A new unit with this serial, plugged in; ignoring its settings or pulled out after its
    // first writes when asked.
    std::shared_ptr<ModuleSimulator> plugNew(const QString& serial, bool ignoresSettings,
                                             bool unplugsMidway);

private:
    void plugFromForm();
    void toggleSelected();
    void refresh();

    SimulatedBackend& m_backend;
    QLineEdit* m_serial;
    QCheckBox* m_ignores;
    QCheckBox* m_unplugs;
    QListWidget* m_list;
    std::vector<std::shared_ptr<ModuleSimulator>> m_modules;
    int m_next = 1;
};
