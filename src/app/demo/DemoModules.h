#pragma once
// DemoModules: the simulated modules of the demo, numbered 1 and 2, and what the panel and the
// console do to them. Module 1 is the one plugged in at start; module 2 is made on first use.
// Settings (values, inputs, answers, delays, raw reports) go to the selected module.
//
// Main thread only. The modules themselves are thread-safe (the program's threads use them
// through the backend meanwhile).
#include "ConsoleCommand.h"
#include "ModuleSimulator.h"
#include "TracingBackend.h"

#include <QObject>

#include <memory>
#include <vector>

class DemoModules : public QObject {
    Q_OBJECT
public:
    // `first` becomes module 1 (the one plugged in at start); null makes a new one, unplugged.
    DemoModules(TracingBackend& backend, std::shared_ptr<ModuleSimulator> first,
                QObject* parent = nullptr, int count = DemoModuleCount);
    ~DemoModules() override;

    // n is 1..count() everywhere.
    int count() const { return int(m_slots.size()); }
    bool isPlugged(int n) const;
    void plug(int n); // nothing when plugged in already
    void unplug(int n);

    int selected() const { return m_selected; }
    void select(int n);

    // --- The selected module ---
    TStatusReport status() const; // its fields, the current as it measures it
    void setValue(const StatusValue& value);
    void setInput(int input, bool active); // input 1 or 2
    void setCurrent(int milliamperes);
    bool answers() const { return slot().answers; }
    void setAnswers(bool on);
    int answerDelay() const { return slot().delayMs; }
    void setAnswerDelay(int milliseconds);
    int writeStall() const { return slot().stallMs; }
    void setWriteStall(int milliseconds);
    void sendReport(std::vector<uint8_t> bytes); // report ID first

signals:
    // Something changed from the panel or the console: the panel shows it.
    void changed();

private:
    struct Slot {
        std::shared_ptr<ModuleSimulator> module;
        bool answers = true;
        int delayMs = 0;
        int stallMs = 0;
    };
    Slot& slot(int n);
    Slot& slot() { return slot(m_selected); }
    const Slot& slot() const { return const_cast<DemoModules*>(this)->slot(m_selected); }

    TracingBackend& m_backend;
    std::vector<Slot> m_slots;
    int m_selected = 1;
};
