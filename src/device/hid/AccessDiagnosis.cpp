#include "AccessDiagnosis.h"

AccessOutcome AccessDiagnosis::outcome() const {
    if (!supported)
        return AccessAllUsable;
    if (modules.empty())
        return AccessNoneAttached;
    AccessOutcome worst = AccessAllUsable;
    for (const AccessFinding& module : modules) {
        if (module.verdict == AccessVerdict::Usable)
            continue;
        if (module.verdict != AccessVerdict::Held)
            return AccessCannotOpen;
        worst = AccessModuleHeld;
    }
    return worst;
}

QString AccessDiagnosis::text() const {
    if (!supported)
        return note + QLatin1Char('\n');
    if (modules.empty())
        return QStringLiteral(
            "Модуль не найден: система не видит ни одного устройства HID 10b4:210c.\n"
            "Проверьте кабель и подключение, затем: lsusb | grep -i 10b4:210c\n");
    QString out;
    for (const AccessFinding& m : modules) {
        out += m.devicePath;
        if (!m.hidName.isEmpty())
            out += QStringLiteral(" (%1)").arg(m.hidName);
        if (m.verdict == AccessVerdict::Usable) {
            out += QStringLiteral(": доступен для чтения и записи.\n");
            continue;
        }
        out += QStringLiteral(": %1\n").arg(m.reason);
        if (!m.ruleFile.isEmpty())
            out += QStringLiteral("  Правило udev: %1\n").arg(m.ruleFile);
        if (!m.commands.isEmpty()) {
            out += QStringLiteral("  Исправить:\n");
            for (const QString& command : m.commands)
                out += QStringLiteral("    %1\n").arg(command);
        }
        if (!m.afterwards.isEmpty())
            out += QStringLiteral("  %1\n").arg(m.afterwards);
    }
    return out;
}
