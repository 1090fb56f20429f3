/*
 * Turns a text of timed events into single-shot timers that plug and unplug simulated modules. An
 * event is checked before its timer starts, so a bad one throws while timers of earlier events are
 * already set. The callbacks run later from the event loop and share the caller's backend and
 * module list by reference.
 */
#include "SimEvents.h"

#include "SimModules.h"

#include <QStringList>
#include <QTimer>

#include <stdexcept>

namespace {

std::shared_ptr<ModuleSimulator>
bySerial(const std::vector<std::shared_ptr<ModuleSimulator>>& modules, const QString& serial) {
    for (const auto& m : modules)
        if (m->serialNumber() == serial)
            return m;
    return nullptr;
}

} // namespace

void scheduleSimEvents(SimulatedBackend& backend,
                       std::vector<std::shared_ptr<ModuleSimulator>>& modules,
                       const QString& events) {
    for (const QString& event : events.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList words = event.simplified().split(QLatin1Char(' '));
        bool ok = false;
        // A missing word comes back empty and fails the conversion, so the check below also
        // catches a blank event.
        const int ms = words.value(0).toInt(&ok);
        const QString action = words.value(1);
        const QString what = words.value(2);
        if (!ok || ms < 0 || words.size() != 3 ||
            (action != QLatin1String("plug") && action != QLatin1String("unplug")))
            throw std::invalid_argument("bad simulated event: " + event.toStdString());
        // Checked now rather than when the timer fires.
        if (action == QLatin1String("plug") && what.contains(QLatin1Char('='))) {
            // Plugging into a throwaway backend makes a bad description throw here, where the
            // caller can still catch it.
            SimulatedBackend probe;
            plugSimModules(probe, what);
        }
        QTimer::singleShot(ms, [&backend, &modules, action, what] {
            if (action == QLatin1String("unplug")) {
                if (const auto m = bySerial(modules, what))
                    backend.unplug(m);
            } else if (!what.contains(QLatin1Char('='))) {
                // An unknown serial is ignored.
                if (const auto m = bySerial(modules, what))
                    backend.plug(m);
            } else {
                for (const auto& m : plugSimModules(backend, what))
                    modules.push_back(m);
            }
        });
    }
}
