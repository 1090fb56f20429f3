// calibrate shunt, coef and reference: the dialog's writes and computation from the command line.
#include "CalibrationMath.h"
#include "Commands.h"
#include "ConversionError.h"
#include "DecimalText.h"
#include "ErrorMessage.h"
#include "ExitCode.h"
#include "FloatFormat.h"
#include "IntegerText.h"
#include "KorlctlCommands.h"
#include "PayloadBlocks.h"
#include "PrintableText.h"

#include <QJsonDocument>

#include <cstring>
#include <thread>

namespace {

bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<Mismatch> calibrationMismatches(const TShuntBlock& sent, bool withCoef,
                                            const TStatusReport& read) {
    std::vector<Mismatch> out;
    if (withCoef && read.CurrentCoef != sent.CurrentCoef)
        out.push_back({QStringLiteral("calibration.coef"), QString::number(sent.CurrentCoef),
                       QString::number(read.CurrentCoef)});
    if (!sameFloat(read.ShuntCurrentMax, sent.ShuntCurrentMax))
        out.push_back({QStringLiteral("calibration.shunt-current-max"),
                       FloatToStrGeneral(sent.ShuntCurrentMax),
                       FloatToStrGeneral(read.ShuntCurrentMax)});
    if (!sameFloat(read.ShuntResistance, sent.ShuntResistance))
        out.push_back({QStringLiteral("calibration.shunt-resistance"),
                       FloatToStrGeneral(sent.ShuntResistance),
                       FloatToStrGeneral(read.ShuntResistance)});
    return out;
}

// The decimal texts of the options, read as the dialog reads its fields.
struct ShuntTexts {
    std::optional<float> currentMax, resistance;
};

ShuntTexts readShuntOptions(const CommandLine& cl) {
    ShuntTexts t;
    if (cl.currentMax)
        t.currentMax = ToSingleChecked(StrToFloat(*cl.currentMax));
    if (cl.resistance)
        t.resistance = ToSingleChecked(StrToFloat(*cl.resistance));
    return t;
}

// Sends `block` with `command`, waits as the dialog does, and reads it back.
ChangeResult writeShunt(ModuleLink& link, KorlctlContext& context, uint8_t command,
                        const TShuntBlock& block, const TStatusReport& before) {
    ChangeResult result;
    result.before = before;
    const auto bytes = block.toBytes();
    result.error = link.exchange(command, &result.after, bytes.data(), bytes.size());
    if (result.error != LinkError::None)
        return result;
    std::this_thread::sleep_for(context.calibrationPause);
    result.error = link.exchange(CmdStatus, &result.after);
    if (result.error != LinkError::None)
        return result;
    const bool withCoef = command == CmdWriteCoef;
    readBack(
        link, context.readBack,
        [&](const TStatusReport& r) { return calibrationMismatches(block, withCoef, r); }, result);
    return result;
}

} // namespace

int runCalibrate(const CommandLine& cl, KorlctlContext& context) {
    const QString action = cl.words.value(1);
    const bool shunt = action == QLatin1String("shunt");
    if (!shunt && action != QLatin1String("coef") && action != QLatin1String("reference"))
        return fail(context, ExitBadInput,
                    QStringLiteral("ожидается calibrate shunt, calibrate coef или calibrate "
                                   "reference"));
    if (cl.arguments.size() != (shunt ? 0 : 1))
        return fail(context, ExitBadInput,
                    shunt ? QStringLiteral("calibrate shunt: значения задаются ключами "
                                           "--current-max и --resistance")
                          : QStringLiteral("calibrate %1: укажите одно число").arg(action));
    if (shunt && !cl.currentMax && !cl.resistance)
        return fail(context, ExitBadInput,
                    QStringLiteral("calibrate shunt: укажите --current-max, --resistance или оба"));
    if (action == QLatin1String("reference") && (cl.currentMax || cl.resistance))
        return fail(context, ExitBadInput,
                    QStringLiteral("calibrate reference: параметры шунта остаются модуля"));

    // Every number is read before anything is sent; a bad one ends here with the dialog's message.
    ShuntTexts texts;
    int coefficient = -1;
    long double reference = 0;
    try {
        if (action == QLatin1String("coef")) {
            coefficient = StrToInt(cl.arguments.front());
            if (coefficient < 0 || coefficient > 65535)
                throw ConversionError(
                    QStringLiteral("Коэффициент %1 вне диапазона 0..65535").arg(coefficient));
        } else if (action == QLatin1String("reference")) {
            reference = StrToFloat(cl.arguments.front());
        }
        texts = readShuntOptions(cl);
    } catch (const ConversionError& error) {
        return fail(context, ExitBadInput, printable(ErrorBoxText(error.message())));
    }

    return withModule(cl, context, [&](ModuleSession& session) {
        TStatusReport before;
        const LinkError error = session.link->exchange(CmdStatus, &before);
        if (error != LinkError::None)
            return fail(context, exitCodeOf(error),
                        QStringLiteral("Модуль %1: %2")
                            .arg(moduleName(session.entry), linkErrorText(error)));
        // The floats that go with a coefficient are the module's own unless given.
        TShuntBlock block;
        block.ShuntCurrentMax = texts.currentMax.value_or(before.ShuntCurrentMax);
        block.ShuntResistance = texts.resistance.value_or(before.ShuntResistance);
        if (action == QLatin1String("reference")) {
            try {
                coefficient = CorrectedCoefficient(reference, before.CurrentCoef, before.Current);
            } catch (const ConversionError& error) {
                return fail(context, ExitBadInput, printable(ErrorBoxText(error.message())));
            }
            if (!cl.json)
                context.out << QStringLiteral("Коэффициент %1 -> %2 (эталон %3 мА, измерено %4 "
                                              "мА)\n")
                                   .arg(before.CurrentCoef)
                                   .arg(coefficient)
                                   .arg(FloatToStrGeneral(reference))
                                   .arg(before.Current);
        }
        const uint8_t command = shunt ? CmdWriteShunt : CmdWriteCoef;
        block.CurrentCoef = shunt ? 0 : uint16_t(coefficient);
        const ChangeResult result = writeShunt(*session.link, context, command, block, before);
        return reportChange(cl, context, rowOf(session.entry, result));
    });
}
