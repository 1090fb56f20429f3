#pragma once
// What the ops suites share: simulated modules on a backend of their own, an environment with
// limits short enough that a fault ends a test in a blink, another program's lock on a module,
// and a ledger in a folder of the suite's own.
#include "Environment.h"
#include "Ledger.h"
#include "LedgerRows.h"
#include "LedgerRowsOf.h"
#include "ModuleList.h"
#include "ModuleLock.h"
#include "SimulatedBackend.h"
#include "StatusExchange.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct OpsRig {
    SimulatedBackend backend;
    ops::Environment environment{backend};
    std::vector<std::shared_ptr<ModuleSimulator>> modules;
    std::atomic<bool> stop{false}; // what Ctrl+C or a cancel sets
    QTemporaryDir dir;

    OpsRig() {
        using namespace std::chrono_literals;
        environment.link.answerLimit = 300ms;
        environment.link.writeLimit = 300ms;
        environment.readBack.limit = 300ms;
        environment.readBack.pause = 10ms;
        environment.calibrationPause = 0ms;
        environment.interrupted = &stop;
    }

    // A module with the default state and no drift (so its status compares exactly).
    std::shared_ptr<ModuleSimulator> plug(const QString& serial, const std::string& path = {}) {
        auto module = std::make_shared<ModuleSimulator>();
        module->setMeasurementDrift(false);
        module->setIdentity(module->manufacturer(), module->product(), serial);
        backend.plug(module, ModuleVendorId, ModuleProductId, path);
        modules.push_back(module);
        return module;
    }

    ops::ModuleEntry entry(size_t index) {
        const std::string path = backend.pathOf(modules.at(index));
        for (const ops::ModuleEntry& e : ops::attachedModules(backend))
            if (e.info.path == path)
                return e;
        qFatal("module %zu is not plugged in", index);
    }

    std::unique_ptr<ModuleLink> link(size_t index) {
        HidOpenError error = HidOpenError::None;
        auto opened = ModuleLink::open(backend, entry(index).info, &error, environment.link,
                                       environment.writePool);
        if (!opened)
            qFatal("module %zu does not open", index);
        return opened;
    }

    // Another program's lock: a second lock object in the backend's scope.
    std::unique_ptr<ModuleLock> holdAsAnother(size_t index) {
        ModuleLock::Status status;
        auto lock = ModuleLock::tryAcquire(backend, entry(index).info, &status);
        if (status != ModuleLock::Status::Acquired)
            qFatal("module %zu cannot be locked", index);
        return lock;
    }

    QString ledgerPath() const { return dir.filePath(QStringLiteral("ledger.sqlite")); }

    std::unique_ptr<ops::LedgerRecorder> recorder() {
        QString error;
        auto opened = ops::LedgerRecorder::open(ledgerPath(), environment, &error);
        if (!opened)
            qFatal("ledger: %s", qPrintable(error));
        return opened;
    }

    QList<LedgerRecord> ledgerRows() { return ledgerRowsOf(ledgerPath()); }
};

// The Modbus address a ledger row's values column holds, or -1.
inline int64_t addressIn(const QString& valuesJson) {
    const auto values = ops::settingsFromJsonText(valuesJson);
    return values ? values->get(SettingsField::Address).value_or(-1) : -1;
}

// The module's link with `action` run as exchange number `at` (from 1) begins, or once it has
// been answered: a fault or a stop at an exact point of the change.
class Tripwire : public StatusExchange {
public:
    Tripwire(StatusExchange& link, int at, bool afterAnswer, std::function<void()> action)
        : m_link(link), m_at(at), m_afterAnswer(afterAnswer), m_action(std::move(action)) {}

    LinkError beginExchange(uint8_t command, const uint8_t* payload, size_t length) override {
        if (++m_count == m_at && !m_afterAnswer)
            m_action();
        return m_link.beginExchange(command, payload, length);
    }
    LinkError endExchange(TStatusReport* answer) override {
        const LinkError error = m_link.endExchange(answer);
        if (m_count == m_at && m_afterAnswer)
            m_action();
        return error;
    }

private:
    StatusExchange& m_link;
    const int m_at;
    const bool m_afterAnswer;
    const std::function<void()> m_action;
    int m_count = 0;
};

// The command codes `module` was written, oldest first.
inline std::vector<int> commandCodes(const ModuleSimulator& module) {
    std::vector<int> codes;
    for (const ModuleSimulator::Report& report : module.writtenReports())
        codes.push_back(report.at(1));
    return codes;
}
