/*
 * Turns a finished access diagnosis into its three outputs: an exit status, Russian text for the
 * operator and JSON for programs. Nothing here probes the system; everything is read from the
 * findings already stored in the record. The exit status and the text both test for an unsupported
 * system first, then for an empty module list, and only then look at single modules. The JSON
 * carries the same status number, computed by outcome().
 */
#include "AccessDiagnosis.h"

#include <QJsonArray>

// The words are part of the JSON output, so changing one changes what programs read.
const char* accessVerdictName(AccessVerdict verdict) {
    switch (verdict) {
    case AccessVerdict::Usable:
        return "usable";
    case AccessVerdict::Held:
        return "held";
    case AccessVerdict::NoRule:
        return "no-rule";
    case AccessVerdict::RuleNotApplied:
        return "rule-not-applied";
    case AccessVerdict::NotAtSeat:
        return "not-at-seat";
    case AccessVerdict::NotInGroup:
        return "not-in-group";
    case AccessVerdict::NoNode:
        return "no-node";
    case AccessVerdict::OpenFailed:
        // Leaves the switch for the shared return below, which also gives a value outside the enum
        // a word instead of running off the end.
        break;
    }
    return "open-failed";
}

AccessOutcome AccessDiagnosis::outcome() const {
    // Must come before the empty-list test: an unsupported system with no modules listed returns
    // 0, not 3.
    if (!supported)
        return AccessAllUsable;
    if (modules.empty())
        return AccessNoneAttached;
    // The result does not depend on the order of the modules. A held one only raises the status to
    // 4 and the loop goes on, since a later module may still be impossible to open: held then
    // no-rule gives 6, held then usable gives 4.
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
        return QStringLiteral("Модуль не найден: система не видит ни одного устройства HID "
                              "10b4:210c.\n%1\n")
            .arg(notFoundHint);
    QString out;
    for (const AccessFinding& m : modules) {
        out += m.devicePath;
        if (!m.hidName.isEmpty())
            out += QStringLiteral(" (%1)").arg(m.hidName);
        // A usable module gets a single line; the reason, rule and commands below are printed only
        // for the others, each optional part only when it is filled.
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

QJsonObject AccessDiagnosis::toJson() const {
    QJsonArray list;
    // Every key is present for every module, with an empty string or array where the finding has
    // nothing, so readers need not test for missing keys. The serial number appears only here;
    // text() leaves it out.
    for (const AccessFinding& m : modules)
        list.append(QJsonObject{
            {QStringLiteral("path"), m.devicePath},
            {QStringLiteral("hid-name"), m.hidName},
            {QStringLiteral("serial"), m.serialNumber},
            {QStringLiteral("verdict"), QLatin1String(accessVerdictName(m.verdict))},
            {QStringLiteral("rule"), m.ruleFile},
            {QStringLiteral("reason"), m.reason},
            {QStringLiteral("commands"), QJsonArray::fromStringList(m.commands)},
            {QStringLiteral("afterwards"), m.afterwards},
        });
    return QJsonObject{{QStringLiteral("supported"), supported},
                       {QStringLiteral("note"), note},
                       {QStringLiteral("outcome"), int(outcome())},
                       {QStringLiteral("modules"), list}};
}

QString heldReason(const QString& holders) {
    // An empty list of holders means they are unknown, not that the module is free, so the general
    // wording still says another program uses it.
    return holders.isEmpty()
               ? QStringLiteral("модулем сейчас пользуется другая программа (окно настройки или "
                                "korlctl); закройте её.")
               : QStringLiteral("модулем сейчас пользуется программа %1; закройте её.")
                     .arg(holders);
}
