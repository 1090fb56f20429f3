#include "UnitValuesOption.h"

#include "ExitCode.h"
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

QString unitValuesText(const QMap<QString, QString>& values) {
    QStringList items;
    for (auto it = values.begin(); it != values.end(); ++it)
        items << it.key() + QLatin1Char('=') + it.value();
    return items.join(QStringLiteral(", "));
}

QJsonObject unitValuesJson(const QMap<QString, QString>& values) {
    QJsonObject o;
    for (auto it = values.begin(); it != values.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace korlctl
