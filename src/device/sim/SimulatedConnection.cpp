/*
 * Forwards reads and writes under the generation fixed at opening, and latches m_gone, which is
 * never reset, once the module reports the plug pulled.
 */
#include "SimulatedConnection.h"

int SimulatedConnection::read(uint8_t* buf, size_t size, int timeoutMs) {
    bool gone = false;
    const int n = m_module->read(m_generation, buf, size, timeoutMs, &gone);
    if (gone)
        m_gone.store(true);
    return n;
}

int SimulatedConnection::write(const uint8_t* data, size_t size) {
    bool gone = false;
    const int n = m_module->write(m_generation, data, size, &gone);
    if (gone)
        m_gone.store(true);
    return n;
}
