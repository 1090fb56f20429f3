#pragma once
// The current calibration of a module: the shunt's values and the coefficient written, read
// back, and every value that would leave the module unable to measure refused before sending.
#include "Environment.h"
#include "LedgerRows.h"
#include "ModuleLink.h"
#include "ModuleList.h"
#include "OpError.h"
#include "PayloadBlocks.h"
#include "ReadBack.h"
#include "UnitReport.h"

#include <QString>

#include <optional>

namespace ops {

// Beyond these a shunt is a typing mistake, and 0 would make every measured current 0, after
// which no reference calibration can be computed.
constexpr long double MaxShuntCurrent = 10000;  // A
constexpr long double MaxShuntResistance = 100; // ohm
constexpr int MinCoefficient = 1;
constexpr int MaxCoefficient = 65535;

// Whether a shunt value is above 0 (also once made a float) and at most `max`.
bool acceptableShuntValue(long double value, long double max);

// The coefficient the calibration dialog would compute from a reference current (mA) and the
// module's state, or the reason (Russian) the module could not use it.
struct ReferenceCoefficient {
    int coefficient = 0;
    QString refusal; // empty: accepted
};
ReferenceCoefficient referenceCoefficient(long double reference, const TStatusReport& before);

// Sends `block` with `command` (CmdWriteShunt or CmdWriteCoef), waits as the dialog does, and
// reads it back. `before` is the module's state the block was made from. Once `stop` is set
// nothing more is sent: set before the write, it leaves the module alone; during read-back, it
// ends it there.
ChangeResult writeCalibration(StatusExchange& link, const Environment& environment, uint8_t command,
                              const TShuntBlock& block, const TStatusReport& before,
                              const std::atomic<bool>* stop = nullptr);

enum class CalibrationKind { Shunt, Coefficient, Reference };

struct CalibrationRequest {
    CalibrationKind kind = CalibrationKind::Shunt;
    // The shunt's values; those not given stay the module's own.
    std::optional<float> currentMax, resistance;
    int coefficient = 0;       // Coefficient
    long double reference = 0; // Reference, mA
};

struct CalibrationOutcome {
    UnitReport report;
    ChangeResult change;
    TStatusReport before; // the module's state the calibration was made from
    TShuntBlock block;    // what was (or would have been) sent
    int coefficient = 0;  // the coefficient written (Shunt: the module's own)
    bool recorded = false;
    QString ledgerError;
};

// Reads the module's state, makes the block (computing the coefficient from a reference current),
// refuses one the module could not use (report.error Refused, nothing sent), writes it, reads it
// back and records the unit's row in `ledger`. Values of the request are checked by the caller
// (acceptableShuntValue, MinCoefficient..MaxCoefficient, a reference above 0).
CalibrationOutcome calibrate(StatusExchange& link, const ModuleEntry& entry,
                             const Environment& environment, const CalibrationRequest& request,
                             LedgerRecorder& ledger, const LedgerStamp& stamp,
                             const std::atomic<bool>* stop = nullptr);

} // namespace ops
