#include "UnitValuesOption.h"

#include "ExitCode.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "OptionValues.h"
#include "StationStart.h"

namespace korlctl {

int unitValuesOf(const CommandLine& cl, KorlctlContext& context,
                 std::shared_ptr<UnitValues>* units) {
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

bool hasUnitValues(const SettingsValues& values) {
    return values.hasAny(FieldGroup::Settings) || values.hasAny(FieldGroup::Wake) ||
           values.hasAny(FieldGroup::Outputs);
}

QString unitValuesText(const SettingsValues& values) {
    QStringList items;
    for (const FieldInfo& info : settingsFields())
        if (const auto value = values.get(info.field))
            items << QLatin1String(info.setKey) + QLatin1Char('=') + valueText(info.field, *value);
    return items.join(QStringLiteral(", "));
}

QJsonObject unitValuesJson(const SettingsValues& values) {
    QJsonObject groups;
    for (const FieldInfo& info : settingsFields()) {
        const auto value = values.get(info.field);
        if (!value)
            continue;
        const QString group = QLatin1String(groupName(info.group));
        QJsonObject fields = groups.value(group).toObject();
        fields.insert(jsonKey(info.field), jsonValue(info.field, *value));
        groups.insert(group, fields);
    }
    return groups;
}

} // namespace korlctl
