/*
 * Lists the attached modules that match one vendor and product id, and picks one of them by path,
 * serial number or list number. The numbers hold for that one list. A failed choice is thrown as
 * ModuleChoiceError with a Russian message that names the candidates when there are any. Serials
 * are compared through serialKey(), and device strings pass through printable() before they reach
 * a message.
 */
#include "ModuleList.h"

#include "Commands.h"
#include "PrintableText.h"
#include "SerialKey.h"

#include <QRegularExpression>

namespace ops {

namespace {
QString listing(const std::vector<ModuleEntry>& modules) {
    QString text;
    for (const ModuleEntry& m : modules)
        text += QStringLiteral("\n  %1: %2").arg(QString::number(m.number), moduleName(m));
    return text;
}
} // namespace

std::vector<ModuleEntry> attachedModules(HidBackend& backend) {
    std::vector<ModuleEntry> modules;
    // The size before the push gives the number, so the first match gets 0 + 1 = 1 and other
    // devices leave no gaps; chooseModule() relies on the number being index + 1.
    for (HidDeviceInfo& info : backend.enumerate())
        if (info.vendorId == ModuleVendorId && info.productId == ModuleProductId)
            modules.push_back({int(modules.size()) + 1, std::move(info)});
    return modules;
}

QString moduleName(const ModuleEntry& entry) {
    const QString serial = entry.info.serialNumber.isEmpty()
                               ? QStringLiteral("без серийного номера")
                               : printable(entry.info.serialNumber);
    // Both values go in one arg() call, so a "%2" inside a serial number stays text and is not
    // replaced by the path.
    return QStringLiteral("%1 (%2)").arg(serial,
                                         printable(QString::fromStdString(entry.info.path)));
}

ModuleEntry chooseModule(const std::vector<ModuleEntry>& modules, const QString* name) {
    if (modules.empty())
        throw ModuleChoiceError(OpError::NoModule, noModulesMessage());
    if (!name) {
        if (modules.size() == 1)
            return modules.front();
        throw ModuleChoiceError(
            OpError::Ambiguous,
            QStringLiteral("Подключено несколько модулей; укажите один ключом -m:") +
                listing(modules));
    }
    for (const ModuleEntry& m : modules)
        if (QString::fromStdString(m.info.path) == *name)
            return m;
    // Collected rather than returned at the first match, so that a shared serial is reported as
    // ambiguous. Modules without a serial are skipped.
    std::vector<ModuleEntry> bySerial;
    for (const ModuleEntry& m : modules)
        if (!m.info.serialNumber.isEmpty() && serialKey(m.info.serialNumber) == serialKey(*name))
            bySerial.push_back(m);
    if (bySerial.size() == 1)
        return bySerial.front();
    if (bySerial.size() > 1)
        throw ModuleChoiceError(
            OpError::Ambiguous,
            QStringLiteral("Серийный номер «%1» у нескольких модулей; укажите путь ключом -m:")
                    .arg(printable(*name)) +
                listing(bySerial));
    // At most nine digits, so toInt() cannot overflow. Tried last: a module whose serial matches
    // "2" wins over the second in the list.
    static const QRegularExpression number(QStringLiteral("^[1-9][0-9]{0,8}$"));
    if (number.match(*name).hasMatch()) {
        const int n = name->toInt();
        if (n <= int(modules.size()))
            return modules[size_t(n - 1)];
    }
    throw ModuleChoiceError(OpError::NoModule,
                            QStringLiteral("Нет модуля «%1»; подключены:").arg(printable(*name)) +
                                listing(modules));
}

QString noModulesMessage() {
    return QStringLiteral("Ни один модуль не подключён");
}

QString sameSerialMessage(const std::vector<ModuleEntry>& modules, const ModuleEntry& entry) {
    const QString& serial = entry.info.serialNumber;
    if (serial.isEmpty())
        return {};
    QStringList paths;
    for (const ModuleEntry& other : modules)
        if (serialKey(other.info.serialNumber) == serialKey(serial))
            paths << printable(QString::fromStdString(other.info.path));
    // `modules` is expected to contain `entry` itself, so a single path is its own and a second
    // one makes the serial shared.
    if (paths.size() < 2)
        return {};
    return QStringLiteral("серийный номер «%1» у нескольких модулей: %2; своих значений не "
                          "получает ни один")
        .arg(printable(serial), paths.join(QStringLiteral(", ")));
}

} // namespace ops
