// The per-unit values file on arbitrary bytes: each either gives values or is refused with the
// values error, nothing else; and what it accepts hands every unit values an operator may set.
#include "FieldValues.h"
#include "UnitValues.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray csv(reinterpret_cast<const char*>(data), qsizetype(size));
    std::shared_ptr<UnitValues> values;
    try {
        values = UnitValues::fromCsv(csv, QStringLiteral("fuzz.csv"));
    } catch (const UnitValuesError&) {
        return 0;
    }
    // The serials a file like this most likely holds, and one it cannot.
    for (const QString& serial : {QStringLiteral("A1"), QStringLiteral("1"), QString()}) {
        const UnitAssignment unit = values->assign(serial);
        for (const FieldInfo& info : settingsFields())
            if (const auto value = unit.overrides.get(info.field)) {
                try {
                    checkFieldRange(info.field, *value);
                } catch (const FieldValueError&) {
                    std::abort(); // a value the file's checks let through
                }
            }
    }
    return 0;
}
