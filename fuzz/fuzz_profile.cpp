// The settings profile on arbitrary bytes: each either gives values or is refused with the
// profile error, nothing else. What it accepts lies within what a profile may hold and, written
// out again, reads back as the same values.
#include "FieldValues.h"
#include "Profile.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString file = QStringLiteral("fuzz.json");

    SettingsValues values;
    try {
        values = parseProfile(json, file);
    } catch (const ProfileError&) {
        return 0;
    }

    if (!valuesOutsideProfile(values).isEmpty())
        std::abort(); // accepted what saving would refuse

    SettingsValues again;
    try {
        again = parseProfile(profileToJson(values, true), file);
    } catch (const ProfileError&) {
        std::abort(); // its own output refused
    }
    for (const FieldInfo& info : settingsFields())
        if (values.get(info.field) != again.get(info.field))
            std::abort();
    return 0;
}
