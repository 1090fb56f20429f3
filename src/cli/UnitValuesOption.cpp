/*
 * Turns the command line's per-unit options into a UnitValues object, and prints a set of values
 * as short text. The option check and the error report happen here; reading the values is left to
 * ops::unitValuesOf().
 */
#include "UnitValuesOption.h"

#include "ExitCode.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "OptionValues.h"
#include "StationStart.h"

namespace korlctl {

int unitValuesOf(const CommandLine& cl, KorlctlContext& context,
                 std::shared_ptr<UnitValues>* units) {
    // Cleared first, so a refused combination of options leaves null rather than an earlier call's
    // values.
    units->reset();
    if (cl.addressFrom && cl.values)
        return fail(context, ExitBadInput,
                    QStringLiteral("--address-from и --values вместе не применяются"));
    ops::UnitValuesSource source;
    source.addressFrom = cl.addressFrom;
    source.addressFromName = optionName(Option::AddressFrom);
    source.valuesFile = cl.values;
    QString error;
    if (!ops::unitValuesOf(source, units, &error))
        return fail(context, ExitBadInput, error);
    return ExitDone;
}

QString unitValuesText(const SettingsValues& values) {
    QStringList items;
    // Items follow the order of settingsFields(), and fields without a value are skipped; no
    // values at all give an empty string.
    for (const FieldInfo& info : settingsFields())
        if (const auto value = values.get(info.field))
            items << QLatin1String(info.setKey) + QLatin1Char('=') + valueText(info.field, *value);
    return items.join(QStringLiteral(", "));
}

} // namespace korlctl
