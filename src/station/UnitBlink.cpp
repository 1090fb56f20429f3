#include "UnitBlink.h"

#include "PrintableText.h"

UnitBlink::UnitBlink(const ops::ModuleEntry& entry, ops::Environment& environment,
                     const IdentifyTiming& timing, std::function<void(const QString&)> done) {
    const ops::OpError error = ops::openSession(entry, environment, &m_session, &m_message);
    if (error != ops::OpError::None)
        return;
    m_thread = std::thread([this, timing, done = std::move(done)] {
        const IdentifyResult result = identifyModule(*m_session.link, timing, &m_stop);
        const QString message =
            result.error == LinkError::None
                ? QStringLiteral("модуль %1 мигнул").arg(ops::moduleName(m_session.entry))
                : result.message;
        // Queued to this object: dropped if it is gone by then.
        QMetaObject::invokeMethod(
            this, [done, message] { done(message); }, Qt::QueuedConnection);
    });
}

UnitBlink::~UnitBlink() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}
