/*
 * Builds the keys that identify a module and merges them into other records, passing its texts
 * through printable() on the way.
 */
#include "ModuleJson.h"

#include "PrintableText.h"

namespace schema {

QJsonObject moduleJson(const ops::ModuleEntry& e) {
    return {{QStringLiteral("number"), e.number},
            {QStringLiteral("serial"), printable(e.info.serialNumber)},
            {QStringLiteral("manufacturer"), printable(e.info.manufacturer)},
            {QStringLiteral("product"), printable(e.info.product)},
            {QStringLiteral("path"), printable(QString::fromStdString(e.info.path))}};
}

// insert() replaces an existing key, so the module's values win over same-named ones in `record`.
QJsonObject withModuleKeys(const ops::ModuleEntry& entry, QJsonObject record) {
    const QJsonObject keys = moduleJson(entry);
    for (auto it = keys.begin(); it != keys.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

} // namespace schema
