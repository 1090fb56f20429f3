/*
 * Joins the system's access diagnosis with the backend's module list. diagnoseModules replaces two
 * probes, whether a node is held and by whom, with lambdas that refer to the caller's list and
 * context, then runs the diagnosis while both are alive. accessJson and cannotOpenNote format its
 * result, and accessJson matches each finding to a listed module by device path.
 */
#include "AccessReport.h"

#include "DeviceHolders.h"

#include "JsonOutput.h"
#include "ModuleSession.h"
#include "PrintableText.h"

#include <QJsonArray>

namespace korlctl {

namespace {

// The result points into `modules`, so it is valid only while that vector is unchanged; null means
// the backend does not list the path.
const ModuleEntry* moduleAt(const std::vector<ModuleEntry>& modules, const QString& path) {
    for (const ModuleEntry& m : modules)
        if (QString::fromStdString(m.info.path) == path)
            return &m;
    return nullptr;
}

// Held is left out along with Usable, so a module busy in another program gets no line in the
// note.
bool cannotOpen(AccessVerdict verdict) {
    return verdict != AccessVerdict::Usable && verdict != AccessVerdict::Held;
}

} // namespace

AccessDiagnosis diagnoseModules(KorlctlContext& context, const std::vector<ModuleEntry>& modules) {
    const QString root = context.accessRoot;
    AccessProbes probes = systemAccessProbes(root);
    // The diagnosis names nodes under its root; the backend names them as the system does.
    probes.isHeld = [&](const QString& onDisk) {
        // Cutting the root's length turns "/tmp/r/dev/hidraw0" under root "/tmp/r" into
        // "/dev/hidraw0", the name the backend uses; an empty root cuts nothing. A node the
        // backend does not list counts as not held.
        const ModuleEntry* entry = moduleAt(modules, onDisk.mid(root.size()));
        return entry && heldByAnother(*entry, context);
    };
    probes.heldBy = [&](const QString& onDisk) {
        // The process table is taken from under the same root, while the node is passed by its
        // system name.
        return holdersText(
            findDeviceHolders(onDisk.mid(root.size()), root + QStringLiteral("/proc")));
    };
    return diagnoseAccess(probes, root);
}

QJsonObject accessJson(const AccessDiagnosis& diagnosis, const std::vector<ModuleEntry>& modules) {
    QJsonArray list;
    for (const AccessFinding& f : diagnosis.modules) {
        QJsonObject o{
            {QStringLiteral("hidName"), printable(f.hidName)},
            {QStringLiteral("verdict"), QLatin1String(accessVerdictName(f.verdict))},
            {QStringLiteral("rule"), f.ruleFile},
            {QStringLiteral("reason"), f.reason},
            {QStringLiteral("commands"), QJsonArray::fromStringList(f.commands)},
            {QStringLiteral("afterwards"), f.afterwards},
        };
        if (const ModuleEntry* entry = moduleAt(modules, f.devicePath)) {
            o = withModuleKeys(*entry, o);
        } else {
            o.insert(QStringLiteral("path"), printable(f.devicePath));
            o.insert(QStringLiteral("serial"), printable(f.serialNumber));
        }
        list.append(o);
    }
    return {{QStringLiteral("supported"), diagnosis.supported},
            {QStringLiteral("note"), diagnosis.note},
            {QStringLiteral("outcome"), int(diagnosis.outcome())},
            {QStringLiteral("modules"), list}};
}

QString cannotOpenNote(const AccessDiagnosis& diagnosis) {
    QString note;
    // Both texts go in through one arg call, so a "%2" inside the path is not taken for a
    // placeholder.
    for (const AccessFinding& f : diagnosis.modules)
        if (cannotOpen(f.verdict))
            note += QStringLiteral("Модуль %1 подключён, но не открывается: %2 Причину и "
                                   "исправление покажет korlctl doctor.\n")
                        .arg(printable(f.devicePath), f.reason);
    return note;
}

} // namespace korlctl
