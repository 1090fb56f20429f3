#pragma once
// A connection to one plug-in of a simulated module: what a hidapi handle is to a real device.
//
// Threads: used by one thread at a time (the reader's by its read thread, the write channel's by
// the device's writer thread); the module it talks to is thread-safe. The connection holds
// the module by std::shared_ptr, so a handle kept by a stalled write stays valid after an unplug.
#include "HidBackend.h"
#include "ModuleSimulator.h"

#include <atomic>
#include <memory>

class SimulatedConnection : public HidConnection {
public:
    SimulatedConnection(std::shared_ptr<ModuleSimulator> module, uint64_t generation)
        : m_module(std::move(module)), m_generation(generation) {}

    int read(uint8_t* buf, size_t size, int timeoutMs) override;
    int write(const uint8_t* data, size_t size) override;
    QString manufacturer() override { return m_module->manufacturer(); }
    QString product() override { return m_module->product(); }
    QString serialNumber() override { return m_module->serialNumber(); }
    int inputReportLength() override { return m_module->inputReportLength(); }
    int outputReportLength() override { return m_module->outputReportLength(); }
    bool isGone() const override { return m_gone.load(); }

private:
    const std::shared_ptr<ModuleSimulator> m_module;
    const uint64_t m_generation; // the plug-in this handle was opened on
    std::atomic<bool> m_gone{false};
};
