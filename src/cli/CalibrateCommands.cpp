// calibrate shunt, coef and reference: the dialog's writes and computation from the command line,
// with every value that would leave the module unable to measure refused before sending.
#include "CalibrationMath.h"
#include "Commands.h"
#include "ConversionError.h"
#include "ExitCode.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "OptionValues.h"
#include "PayloadBlocks.h"
#include "PrintableText.h"
#include "ShortestFloat.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace korlctl {

namespace {

// Beyond these a shunt is a typing mistake, and 0 would make every measured current 0, after
// which no reference calibration can be computed.
constexpr long double MaxShuntCurrent = 10000;  // A
// Both limits are inclusive: shuntValue refuses only what is above them, so 10000 A and 100 ohm
// pass. The help texts in optionTable state the same numbers and have to change with them.
constexpr long double MaxShuntResistance = 100; // ohm
// The upper bound is the largest value of the uint16_t that carries the coefficient in
// TShuntBlock. 0 is excluded because a later reference calibration starts from the old coefficient
// and cannot work from 0.
constexpr int MinCoefficient = 1;
constexpr int MaxCoefficient = 65535;

// Compares the bits, not the numbers. The block may hold floats that were just read from the
// module, and a NaN among them would differ from itself under ==, so an unchanged value would be
// reported as a mismatch. The price is that 0 and -0 count as different.
bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Lists the fields whose read value differs from the sent one; an empty list means the write is
// confirmed. `withCoef` is false for a shunt write, whose block holds 0 in place of a coefficient:
// comparing that 0 would report a difference that nobody caused.
std::vector<Mismatch> calibrationMismatches(const TShuntBlock& sent, bool withCoef,
                                            const TStatusReport& read) {
    std::vector<Mismatch> out;
    if (withCoef && read.CurrentCoef != sent.CurrentCoef)
        out.push_back({QStringLiteral("calibration.coef"), QString::number(sent.CurrentCoef),
                       QString::number(read.CurrentCoef)});
    if (!sameFloat(read.ShuntCurrentMax, sent.ShuntCurrentMax))
        out.push_back({QStringLiteral("calibration.shuntCurrentMax"),
                       shortestText(sent.ShuntCurrentMax), shortestText(read.ShuntCurrentMax)});
    if (!sameFloat(read.ShuntResistance, sent.ShuntResistance))
        out.push_back({QStringLiteral("calibration.shuntResistance"),
                       shortestText(sent.ShuntResistance), shortestText(read.ShuntResistance)});
    return out;
}

// A shunt value of an option: above 0 (also once made a float) and at most `max`.
float shuntValue(Option option, const QString& text, long double max) {
    const QString name = optionName(option);
    const long double value = decimalOption(name, text);
    const float single = float(value);
    // The negated comparisons also refuse a NaN. The float is tested apart from the long double
    // because a tiny value such as 1e-50 is above 0 before the conversion and exactly 0 after it.
    // The maximum is checked before rounding, so 100.000001 ohm is refused although it would
    // become 100 as a float.
    if (!(value > 0) || !(single > 0) || value > max)
        throw CommandLineError(QStringLiteral("%1: %2 вне допустимого (больше 0, не больше %3)")
                                   .arg(name, printable(text))
                                   .arg(double(max)));
    return single;
}

// An empty optional means the option was not given, and runCalibrate then sends the module's own
// value back to it. Of the last two fields only the one belonging to the action is filled.
struct Request {
    std::optional<float> currentMax, resistance;
    int coefficient = 0;       // coef
    long double reference = 0; // reference, mA
};

// Every value is read before anything is sent. Throws CommandLineError.
Request readRequest(const QString& action, const CommandLine& cl) {
    Request r;
    // Read whatever the action is, so a coefficient or reference calibration can send new shunt
    // values in the same write.
    if (cl.currentMax)
        r.currentMax = shuntValue(Option::CurrentMax, *cl.currentMax, MaxShuntCurrent);
    if (cl.resistance)
        r.resistance = shuntValue(Option::Resistance, *cl.resistance, MaxShuntResistance);
    if (action == QLatin1String("shunt")) {
        if (!cl.arguments.isEmpty())
            throw CommandLineError(QStringLiteral("calibrate shunt: значения задаются ключами "
                                                  "--current-max и --resistance"));
        if (!r.currentMax && !r.resistance)
            throw CommandLineError(
                QStringLiteral("calibrate shunt: укажите --current-max, --resistance или оба"));
        return r;
    }
    // The action has to be one of the three by now: whatever is neither shunt nor coef is read as
    // a reference current from here on.
    const QString what = action == QLatin1String("coef") ? QStringLiteral("коэффициент")
                                                         : QStringLiteral("эталонный ток");
    if (cl.arguments.size() != 1)
        throw CommandLineError(
            QStringLiteral("calibrate %1: укажите %2, одно число").arg(action, what));
    const QString text = cl.arguments.front();
    if (action == QLatin1String("coef")) {
        r.coefficient = integerOption(what, text, MinCoefficient, MaxCoefficient);
    } else {
        r.reference = decimalOption(what, text);
        // There is no upper limit here. A reference that is far too large shows up later, when
        // referenceCoefficient finds the computed coefficient out of range.
        if (!(r.reference > 0))
            throw CommandLineError(
                QStringLiteral("эталонный ток %1 мА: нужно больше 0").arg(printable(text)));
    }
    return r;
}

// The coefficient the dialog would compute, refused where the module could not use it.
int referenceCoefficient(long double reference, const TStatusReport& before) {
    if (before.Current == 0)
        throw CommandLineError(QStringLiteral("модуль измерил ток 0 мА: по нему коэффициент не "
                                              "рассчитать; подайте эталонный ток и повторите"));
    if (before.CurrentCoef == 0)
        throw CommandLineError(QStringLiteral("текущий коэффициент модуля 0: запишите его "
                                              "командой calibrate coef"));
    // Kept in 64 bits until the range check, so that a large quotient is refused and not wrapped
    // into a plausible coefficient by a narrower type.
    int64_t coefficient = 0;
    try {
        coefficient =
            TruncateQuotient(CorrectedQuotient(reference, before.CurrentCoef, before.Current));
    } catch (const ConversionError&) {
        coefficient = -1; // beyond any range: refused below
    }
    // runCalibrate narrows the result to uint16_t and relies on this check. A negative value,
    // including the -1 set above, is shown as a dash because it is no useful number to the
    // operator.
    if (coefficient < MinCoefficient || coefficient > MaxCoefficient)
        throw CommandLineError(
            QStringLiteral("рассчитанный коэффициент %1 вне диапазона %2..%3; проверьте эталон")
                .arg(coefficient < 0 ? QStringLiteral("—") : QString::number(coefficient))
                .arg(MinCoefficient)
                .arg(MaxCoefficient));
    return int(coefficient);
}

// Sends `block` with `command`, waits as the dialog does, and reads it back.
ChangeResult writeShunt(ModuleLink& link, KorlctlContext& context, uint8_t command,
                        const TShuntBlock& block, const TStatusReport& before) {
    ChangeResult result;
    result.before = before;
    const auto bytes = block.toBytes();
    // Counted before the exchange: a write without an answer may still have been carried out.
    result.sent = 1;
    // On an error here or at the status request below, the function returns without comparing
    // anything. rowOf then makes the row Unplugged or NoAnswer, and still marks the module as
    // changed because `sent` is already 1.
    result.error = link.exchange(command, &result.after, bytes.data(), bytes.size());
    if (result.error != LinkError::None)
        return result;
    std::this_thread::sleep_for(context.calibrationPause);
    // Replaces the reply to the write with a status requested after the pause.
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

// The order keeps failures away from the module: the request is parsed first, then the ledger is
// opened, and only then is a module chosen and written. Bad input or a ledger that does not open
// therefore ends the command with nothing sent.
int runCalibrate(const CommandLine& cl, KorlctlContext& context) {
    const QString action = cl.words.value(1);
    Request request;
    try {
        request = readRequest(action, cl);
    } catch (const CommandLineError& error) {
        return fail(context, ExitBadInput, error.message());
    }
    const bool shunt = action == QLatin1String("shunt");
    const bool reference = action == QLatin1String("reference");
    std::unique_ptr<LedgerRecorder> ledger;
    if (const int code = openLedger(cl, context, &ledger))
        return code;
    const LedgerStamp stamp = ledgerStampOf(cl, QStringLiteral("calibrate ") + action);

    return withModule(cl, context, [&](ModuleSession& session) {
        // Read before the write because it supplies the old coefficient, the measured current and
        // the shunt values that were not given.
        TStatusReport before;
        if (const int code = readStatus(session, context, &before))
            return code;
        // The floats that go with a coefficient are the module's own unless given.
        TShuntBlock block;
        // A block carries both floats, so a shunt write needs them too: with only --current-max 50
        // given, the resistance sent is the one just read.
        block.ShuntCurrentMax = request.currentMax.value_or(before.ShuntCurrentMax);
        block.ShuntResistance = request.resistance.value_or(before.ShuntResistance);
        int coefficient = request.coefficient;
        if (reference) {
            // Caught here because the try block around readRequest has ended by now; the message
            // also gets the module's name, which was not known there.
            try {
                coefficient = referenceCoefficient(request.reference, before);
            } catch (const CommandLineError& error) {
                return fail(
                    context, ExitBadInput,
                    QStringLiteral("Модуль %1: %2").arg(moduleName(session.entry), error.message()),
                    &session.entry);
            }
            // With --json the output has to stay parseable, so this line is left out; the same
            // numbers are in the calibration object below. It is printed before the write and so
            // appears even when the write then fails.
            if (!cl.json)
                context.out << QStringLiteral("Коэффициент %1 -> %2 (эталон %3 мА, измерено %4 "
                                              "мА)\n")
                                   .arg(before.CurrentCoef)
                                   .arg(coefficient)
                                   .arg(shortestText(float(request.reference)))
                                   .arg(before.Current);
        }
        const uint8_t command = shunt ? CmdWriteShunt : CmdWriteCoef;
        // The cast loses nothing: integerOption or referenceCoefficient has already held the value
        // to 1..65535.
        block.CurrentCoef = shunt ? 0 : uint16_t(coefficient);
        const ChangeResult result = writeShunt(*session.link, context, command, block, before);

        // For a shunt write newCoef repeats the old coefficient, since that command is not meant
        // to change it; it is not taken from the read-back.
        QJsonObject calibration{
            {QStringLiteral("oldCoef"), before.CurrentCoef},
            {QStringLiteral("newCoef"), shunt ? int(before.CurrentCoef) : coefficient},
            {QStringLiteral("measuredCurrent"), before.Current},
            {QStringLiteral("shuntCurrentMax"), shortestDouble(block.ShuntCurrentMax)},
            {QStringLiteral("shuntResistance"), shortestDouble(block.ShuntResistance)}};
        if (reference)
            calibration.insert(QStringLiteral("referenceCurrent"),
                               shortestDouble(float(request.reference)));
        BatchRow row = rowOf(session.entry, result);
        LedgerCalibration sent;
        // Set only when a coefficient was really sent, while both floats below are recorded for
        // all three actions because each write carries them.
        if (!shunt)
            sent.coefficient = coefficient;
        sent.shuntCurrent = block.ShuntCurrentMax;
        sent.resistance = block.ShuntResistance;
        return recordAndReport(context, *ledger, calibrationRow(stamp, row, result, sent), row,
                               {{QStringLiteral("calibration"), calibration}});
    });
}

} // namespace korlctl
