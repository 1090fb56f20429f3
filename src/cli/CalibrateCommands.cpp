// calibrate shunt, coef and reference: the dialog's writes and computation from the command line,
// with every value that would leave the module unable to measure refused before sending.
#include "Calibration.h"
#include "Commands.h"
#include "ExitCode.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "OptionValues.h"
#include "PayloadBlocks.h"
#include "PrintableText.h"
#include "ShortestFloat.h"

namespace korlctl {

namespace {

// A shunt value of an option: above 0 (also once made a float) and at most `max`.
float shuntValue(Option option, const QString& text, long double max) {
    const QString name = optionName(option);
    // Kept as long double until the check has passed: a value below the smallest float is still
    // above 0 here, but the conversion on return would make it 0.
    const long double value = decimalOption(name, text);
    if (!acceptableShuntValue(value, max))
        throw CommandLineError(QStringLiteral("%1: %2 вне допустимого (больше 0, не больше %3)")
                                   .arg(name, printable(text))
                                   .arg(double(max)));
    return float(value);
}

// An empty optional means the option was not given, which is different from any number;
// coefficient and reference stay 0 for the actions that do not read them.
struct Request {
    std::optional<float> currentMax, resistance;
    int coefficient = 0;       // coef
    long double reference = 0; // reference, mA
};

// Every value is read before anything is sent. Throws CommandLineError.
Request readRequest(const QString& action, const CommandLine& cl) {
    // The two shunt options are read before the action is looked at, so a bad --resistance is
    // refused with coef and reference as well.
    Request r;
    if (cl.currentMax)
        r.currentMax = shuntValue(Option::CurrentMax, *cl.currentMax, MaxShuntCurrent);
    if (cl.resistance)
        r.resistance = shuntValue(Option::Resistance, *cl.resistance, MaxShuntResistance);
    // shunt takes its values from options alone and needs at least one of them; it returns here,
    // before the check for a single argument that the other actions go through.
    if (action == QLatin1String("shunt")) {
        if (!cl.arguments.isEmpty())
            throw CommandLineError(QStringLiteral("calibrate shunt: значения задаются ключами "
                                                  "--current-max и --resistance"));
        if (!r.currentMax && !r.resistance)
            throw CommandLineError(
                QStringLiteral("calibrate shunt: укажите --current-max, --resistance или оба"));
        return r;
    }
    const QString what = action == QLatin1String("coef") ? QStringLiteral("коэффициент")
                                                         : QStringLiteral("эталонный ток");
    if (cl.arguments.size() != 1)
        throw CommandLineError(
            QStringLiteral("calibrate %1: укажите %2, одно число").arg(action, what));
    const QString text = cl.arguments.front();
    if (action == QLatin1String("coef")) {
        // The bounds go along with the text, so a coefficient outside
        // MinCoefficient..MaxCoefficient is refused while reading, before a module is opened.
        r.coefficient = integerOption(what, text, MinCoefficient, MaxCoefficient);
    } else {
        r.reference = decimalOption(what, text);
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused together with zero and negative values.
        if (!(r.reference > 0))
            throw CommandLineError(
                QStringLiteral("эталонный ток %1 мА: нужно больше 0").arg(printable(text)));
    }
    return r;
}

} // namespace

// Works in a fixed order: read the values, open the ledger, then open the module and calibrate.
// Bad input ends with ExitBadInput and a ledger failure with its own code, both before any module
// is touched.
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
    // A nonzero code ends the command here; past this point the ledger is dereferenced without a
    // check, so it must have been set.
    if (const int code = openLedger(cl, context, &ledger))
        return code;
    const LedgerStamp stamp = ledgerStampOf(cl, QStringLiteral("calibrate ") + action);

    CalibrationRequest wanted;
    wanted.kind = shunt       ? CalibrationKind::Shunt
                  : reference ? CalibrationKind::Reference
                              : CalibrationKind::Coefficient;
    // The values are copied whatever the kind: for shunt, coefficient and reference arrive as 0,
    // and only `kind` tells that they were not asked for.
    wanted.currentMax = request.currentMax;
    wanted.resistance = request.resistance;
    wanted.coefficient = request.coefficient;
    wanted.reference = request.reference;

    return withModule(cl, context, [&](ModuleSession& session) {
        // There are two ways on from here. With nothing sent and the report not verified, the
        // command fails at once and prints no calibration. Otherwise, including a write that was
        // sent but not verified, and a verified report that needed no write, the result goes
        // through reportRecorded with the old and new values.
        const CalibrationOutcome done =
            calibrate(*session.link, session.entry, context, wanted, *ledger, stamp);
        const TStatusReport& before = done.before;
        // Nothing was sent: the module's state could not be read, or the calibration it would
        // need was refused.
        if (done.change.sent == 0 && !done.report.verified())
            return fail(
                context, done.report.error,
                QStringLiteral("Модуль %1: %2").arg(moduleName(session.entry), done.report.message),
                &session.entry);
        // Skipped with --json so that this text does not mix with the JSON output; the same
        // numbers are in the object below.
        if (reference && !cl.json)
            context.out << QStringLiteral("Коэффициент %1 -> %2 (эталон %3 мА, измерено %4 "
                                          "мА)\n")
                               .arg(before.CurrentCoef)
                               .arg(done.coefficient)
                               .arg(shortestText(float(request.reference)))
                               .arg(before.Current);
        // The old coefficient and the measured current come from the status in `before`, the rest
        // from the outcome. The shunt values are floats, and plain widening would show 0.1 as
        // 0.10000000149011612, hence shortestDouble.
        QJsonObject calibration{
            {QStringLiteral("oldCoef"), before.CurrentCoef},
            {QStringLiteral("newCoef"), done.coefficient},
            {QStringLiteral("measuredCurrent"), before.Current},
            {QStringLiteral("shuntCurrentMax"), shortestDouble(done.block.ShuntCurrentMax)},
            {QStringLiteral("shuntResistance"), shortestDouble(done.block.ShuntResistance)}};
        // Added for reference only: with the other kinds request.reference is just its default 0
        // and would read as a real current.
        if (reference)
            calibration.insert(QStringLiteral("referenceCurrent"),
                               shortestDouble(float(request.reference)));
        // The ledger's result is passed along with the module's, so the exit code returned here is
        // chosen with both known.
        return reportRecorded(context, done.report, done.recorded, done.ledgerError,
                              {{QStringLiteral("calibration"), calibration}});
    });
}

} // namespace korlctl
