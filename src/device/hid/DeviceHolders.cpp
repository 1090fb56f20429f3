/*
 * Turns a list of device holders into one comma-separated line of display text, in the order
 * given; an empty list gives an empty string.
 */
#include "DeviceHolders.h"

#include "PrintableText.h"

#include <QStringList>

QString holdersText(const std::vector<DeviceHolder>& holders) {
    QStringList parts;
    for (const DeviceHolder& h : holders) {
        // An unnamed program shows as "?", so its PID still has something to stand behind.
        const QString program = printable(h.program.isEmpty() ? QStringLiteral("?") : h.program);
        parts << (h.user.isEmpty() ? QStringLiteral("%1 (PID %2)").arg(program).arg(h.pid)
                                   : QStringLiteral("%1 (PID %2, пользователь %3)")
                                         .arg(program)
                                         .arg(h.pid)
                                         .arg(printable(h.user)));
    }
    return parts.join(QStringLiteral(", "));
}
