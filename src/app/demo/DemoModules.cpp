/*
 * Keeps the demo's simulated modules in slots numbered from 1 and passes the operator's changes on
 * to them. A module is made when slot(n) first needs it and stays in its slot when unplugged, so
 * its settings survive until it is plugged in again. select() chooses the module that the calls
 * without a number work on. State changes are followed by changed(), emitted last so that
 * listeners read the new state.
 */
#include "DemoModules.h"

#include <array>

DemoModules::DemoModules(TracingBackend& backend, std::shared_ptr<ModuleSimulator> first,
                         QObject* parent, int count)
    : QObject(parent), m_backend(backend), m_slots(size_t(count)) {
    // Must come before slot(1), which would otherwise fill the empty slot with a module of its
    // own. count must be at least 1 for this slot to exist.
    m_slots[0].module = std::move(first);
    slot(1);
}

DemoModules::~DemoModules() = default;

DemoModules::Slot& DemoModules::slot(int n) {
    // at() throws std::out_of_range for a number outside 1..count, 0 included.
    Slot& s = m_slots.at(size_t(n - 1));
    if (!s.module) {
        s.module = std::make_shared<ModuleSimulator>();
        // Later modules get their number, padded to six digits, as the third identity string, so
        // module 2 has "000002" and can be told apart from the first.
        if (n > 1)
            s.module->setIdentity(s.module->manufacturer(), s.module->product(),
                                  QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')));
    }
    return s;
}

bool DemoModules::isPlugged(int n) const {
    // Looks into the slot directly, since slot(n) would make a module just to answer the question.
    const Slot& s = m_slots.at(size_t(n - 1));
    return s.module && !m_backend.simulated().instanceIdOf(s.module).empty();
}

void DemoModules::plug(int n) {
    if (isPlugged(n))
        return;
    m_backend.simulated().plug(slot(n).module);
    emit changed();
}

void DemoModules::unplug(int n) {
    // The first test keeps slot(n) from making a module only to unplug it. Nothing is emitted if
    // the backend had nothing to remove.
    if (m_slots.at(size_t(n - 1)).module && m_backend.simulated().unplug(slot(n).module))
        emit changed();
}

void DemoModules::select(int n) {
    slot(n); // made on first use
    m_selected = n;
    emit changed();
}

TStatusReport DemoModules::status() const {
    return slot().module->status();
}

void DemoModules::setValue(const StatusValue& value) {
    const QLatin1String name(value.field.name);
    ModuleSimulator& m = *slot().module;
    if (name == QLatin1String("Current")) {
        // setCurrent() emits changed() itself, hence the early return.
        setCurrent(int(value.integer));
        return;
    }
    // The inputs go through the module's own setters, so a rising edge of input 1 is counted.
    if (name == QLatin1String("Input1State"))
        m.setInput1(value.integer == 1);
    if (name == QLatin1String("Input2State"))
        m.setInput2(value.integer == 1);
    // Read-modify-write of the whole record: a command the module executes in between is lost,
    // which the simulator's interface leaves no way around.
    std::array<uint8_t, 64> bytes = m.status().toBytes();
    // The copy was taken after the input setters ran, so writing it back keeps what they changed,
    // the count included.
    putStatusValue(bytes, value);
    m.setStatus(TStatusReport::fromBytes(bytes.data()));
    emit changed();
}

void DemoModules::setInput(int input, bool active) {
    if (input == 1)
        slot().module->setInput1(active);
    else
        slot().module->setInput2(active);
    emit changed();
}

void DemoModules::setCurrent(int milliamperes) {
    slot().module->setLoadCurrent(milliamperes);
    emit changed();
}

void DemoModules::setAnswers(bool on) {
    slot().answers = on;
    slot().module->setSilent(!on);
    emit changed();
}

void DemoModules::setAnswerDelay(int milliseconds) {
    slot().delayMs = milliseconds;
    slot().module->setAnswerDelay(std::chrono::milliseconds(milliseconds));
    emit changed();
}

void DemoModules::setWriteStall(int milliseconds) {
    slot().stallMs = milliseconds;
    slot().module->setWriteStall(std::chrono::milliseconds(milliseconds));
    emit changed();
}

void DemoModules::sendReport(std::vector<uint8_t> bytes) {
    // Leaves the slot's own state as it was, so changed() is not emitted.
    slot().module->injectReport(std::move(bytes));
}
