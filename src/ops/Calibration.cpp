/*
 * Calibrates one module over a StatusExchange and keeps its ledger row in step. calibrate() reads
 * the module's state once, and that snapshot supplies the values the request leaves out, the input
 * for a reference calculation and the old values in the ledger. The block built from it passes to
 * writeCalibration(), which sends it, pauses, asks for status again and compares the module's
 * values with those sent. The ledger row goes in as pending before the write and is completed
 * afterwards under the same row id, so that order must stay.
 */
#include "Calibration.h"

#include "CalibrationMath.h"
#include "Commands.h"
#include "ConversionError.h"
#include "ModuleSession.h"
#include "ShortestFloat.h"

#include <cstring>
#include <thread>

namespace ops {

namespace {

bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// An empty list means the module holds what was sent. The coefficient counts only when `withCoef`
// is set, because a shunt write carries 0 in that field and would otherwise be reported as a
// mismatch.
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

LinkError exchange(StatusExchange& link, uint8_t command, TStatusReport* answer,
                   const uint8_t* payload = nullptr, size_t length = 0) {
    const LinkError error = link.beginExchange(command, payload, length);
    return error != LinkError::None ? error : link.endExchange(answer);
}

} // namespace

// The float is tested too, since a tiny positive value such as 1e-60 becomes 0 when narrowed. NaN
// fails the comparisons and is refused.
bool acceptableShuntValue(long double value, long double max) {
    const float single = float(value);
    return value > 0 && single > 0 && value <= max;
}

ReferenceCoefficient referenceCoefficient(long double reference, const TStatusReport& before) {
    if (before.Current == 0)
        return {0, QStringLiteral("модуль измерил ток 0 мА: по нему коэффициент не рассчитать; "
                                  "подайте эталонный ток и повторите")};
    // The way out named here works because a request of kind Coefficient never comes through this
    // function.
    if (before.CurrentCoef == 0)
        return {0, QStringLiteral("текущий коэффициент модуля 0: запишите его командой "
                                  "calibrate coef")};
    // Kept in 64 bits until the range check: 70000 is refused here, whereas cut to the block's 16
    // bits it would pass as 4464.
    int64_t coefficient = 0;
    try {
        coefficient =
            TruncateQuotient(CorrectedQuotient(reference, before.CurrentCoef, before.Current));
    } catch (const ConversionError&) {
        coefficient = -1; // beyond any range: refused below
    }
    if (coefficient < MinCoefficient || coefficient > MaxCoefficient)
        return {0, QStringLiteral("рассчитанный коэффициент %1 вне диапазона %2..%3; проверьте "
                                  "эталон")
                       .arg(coefficient < 0 ? QStringLiteral("—") : QString::number(coefficient))
                       .arg(MinCoefficient)
                       .arg(MaxCoefficient)};
    return {int(coefficient), {}};
}

ChangeResult writeCalibration(StatusExchange& link, const Environment& environment, uint8_t command,
                              const TShuntBlock& block, const TStatusReport& before,
                              const std::atomic<bool>* stop) {
    ChangeResult result;
    result.before = before;
    result.beforeRead = true; // the caller read it to make the block
    // A cancel that came before the write leaves the module as it is.
    if (stop && stop->load()) {
        result.interrupted = true;
        return result;
    }
    const auto bytes = block.toBytes();
    // Counted before the exchange: a write without an answer may still have been carried out.
    result.sent = 1;
    result.error = exchange(link, command, &result.after, bytes.data(), bytes.size());
    if (result.error != LinkError::None)
        return result;
    std::this_thread::sleep_for(environment.calibrationPause);
    // The answer to the write is overwritten by this fresh status, so read-back starts from what
    // the module reports after the pause.
    result.error = exchange(link, CmdStatus, &result.after);
    if (result.error != LinkError::None)
        return result;
    const bool withCoef = command == CmdWriteCoef;
    readBack(
        link, environment.readBack,
        [&](const TStatusReport& r) { return calibrationMismatches(block, withCoef, r); }, result,
        stop);
    return result;
}

CalibrationOutcome calibrate(StatusExchange& link, const ModuleEntry& entry,
                             const Environment& environment, const CalibrationRequest& request,
                             LedgerRecorder& ledger, const LedgerStamp& stamp,
                             const std::atomic<bool>* stop) {
    CalibrationOutcome out;
    out.report.entry = entry;
    // A failure here ends the calibration before any ledger row exists.
    if (const LinkError error = exchange(link, CmdStatus, &out.before); error != LinkError::None) {
        out.report.error = opErrorOf(error);
        out.report.message = linkErrorText(error);
        return out;
    }
    const TStatusReport& before = out.before;
    // Both states start as the one just read, so a return before the write shows the module
    // unchanged.
    out.change.before = before;
    out.change.after = before;
    // The floats that go with a coefficient are the module's own unless given.
    out.block.ShuntCurrentMax = request.currentMax.value_or(before.ShuntCurrentMax);
    out.block.ShuntResistance = request.resistance.value_or(before.ShuntResistance);
    // For a reference request this is only a placeholder, replaced below by the computed value.
    out.coefficient =
        request.kind == CalibrationKind::Shunt ? int(before.CurrentCoef) : request.coefficient;
    if (request.kind == CalibrationKind::Reference) {
        const ReferenceCoefficient computed = referenceCoefficient(request.reference, before);
        if (!computed.refusal.isEmpty()) {
            out.report.error = OpError::Refused;
            out.report.message = computed.refusal;
            return out;
        }
        out.coefficient = computed.coefficient;
    }
    const bool shunt = request.kind == CalibrationKind::Shunt;
    // The cast loses nothing for a computed coefficient, already checked against 1..65535; one
    // given in the request relies on the caller's check.
    out.block.CurrentCoef = shunt ? 0 : uint16_t(out.coefficient);
    LedgerCalibration sent;
    if (!shunt)
        sent.coefficient = out.coefficient;
    sent.shuntCurrent = out.block.ShuntCurrentMax;
    sent.resistance = out.block.ShuntResistance;
    // Before the calibration is written, its row is committed as pending: a program that ends
    // mid-write leaves what the unit was to be sent.
    QList<LedgerRecord> pending{pendingRow(
        stamp, entry,
        calibrationJsonText(sent.coefficient.value_or(before.CurrentCoef), sent.shuntCurrent,
                            sent.resistance),
        calibrationJsonText(before.CurrentCoef, before.ShuntCurrentMax, before.ShuntResistance))};
    if (!ledger.recordPending(&pending, &out.ledgerError)) {
        out.report.error = OpError::LedgerUnavailable;
        out.report.message = out.ledgerError + QStringLiteral("; ничего не отправлено");
        return out;
    }
    // An error here does not stop the calibration.
    QString ignored;
    ledger.resolveLeftPending(entry.info.serialNumber, before, stamp.command,
                              {pending.front().rowId}, &ignored);
    out.change = writeCalibration(link, environment, shunt ? CmdWriteShunt : CmdWriteCoef,
                                  out.block, before, stop);
    // Reached after a failed or interrupted write as well, so the pending row is completed with
    // that result too.
    out.report = reportOf(entry, out.change);
    LedgerRecord row = calibrationRow(stamp, out.report, out.change, sent);
    // With the pending row's id, this record completes that row instead of adding a second one.
    row.rowId = pending.front().rowId;
    out.recorded = ledger.record({row}, &out.ledgerError);
    return out;
}

} // namespace ops
