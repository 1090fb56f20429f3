#include "DeviceHolders.h"

#include "PrintableText.h"

#include <QStringList>

QString holdersText(const std::vector<DeviceHolder>& holders) {
    QStringList parts;
    for (const DeviceHolder& h : holders)
        parts << QStringLiteral("%1 (PID %2, пользователь %3)")
                     .arg(printable(h.program.isEmpty() ? QStringLiteral("?") : h.program))
                     .arg(h.pid)
                     .arg(printable(h.user));
    return parts.join(QStringLiteral(", "));
}
