#include "UnitValuesOption.h"

#include "ExitCode.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "OptionValues.h"
#include "OutputFiles.h"

namespace korlctl {

int unitValuesOf(const CommandLine& cl, KorlctlContext& context,
                 std::shared_ptr<UnitValues>* units) {
    units->reset();
    if (cl.addressFrom && cl.values)
        return fail(context, ExitBadInput,
                    QStringLiteral("--address-from и --values вместе не применяются"));
    try {
        if (cl.addressFrom) {
            *units = UnitValues::consecutiveAddresses(
                integerOption(optionName(Option::AddressFrom), *cl.addressFrom, 0, 127));
        } else if (cl.values) {
            QByteArray bytes;
            QString error;
            if (!readInputFile(*cl.values, MaxUnitValuesFileSize, &bytes, &error))
                return fail(context, ExitBadInput, error);
            *units = UnitValues::fromCsv(bytes, *cl.values);
        }
    } catch (const CommandLineError& error) {
        return fail(context, ExitBadInput, error.message());
    } catch (const UnitValuesError& error) {
        return fail(context, ExitBadInput, error.message());
    }
    return ExitDone;
}

QString unitValuesText(const SettingsValues& values) {
    QStringList items;
    for (const FieldInfo& info : settingsFields())
        if (const auto value = values.get(info.field))
            items << QLatin1String(info.setKey) + QLatin1Char('=') + valueText(info.field, *value);
    return items.join(QStringLiteral(", "));
}

} // namespace korlctl
