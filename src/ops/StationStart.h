#pragma once
// What a station checks before it takes any unit: the profile file, the values each unit gets
// of its own, and the ledger. Every front-end of the station (korlctl station, the station
// window) starts through here, so that they refuse the same things with the same words.
//
// Threads: the caller's (the main thread); the ledger is opened there and is used only there.
#include "Environment.h"
#include "LedgerRows.h"
#include "OpError.h"
#include "Station.h"

#include <QString>

#include <memory>
#include <optional>

namespace ops {

// The source of the values units get of their own: none, consecutive addresses from a first
// one (as typed), or a values file.
struct UnitValuesSource {
    std::optional<QString> addressFrom;
    QString addressFromName = QStringLiteral("--address-from"); // what messages call it
    std::optional<QString> valuesFile;
};

// What an operator names at a station's start.
struct StationRequest {
    QString profileFile;
    UnitValuesSource units;
    QString ledgerAddress; // empty: the default ledger
    LedgerStamp stamp;     // the station and the operator; the profile is stamped here
};

// The field a refusal is about, so that a form can point at it.
enum class StationField { Profile, UnitValues, Ledger };

struct StationRefusal {
    StationField field = StationField::Profile;
    OpError error = OpError::BadInput; // LedgerUnavailable for the ledger
    QString message;                   // Russian, names the file or the ledger
};

// The units' values of `source`, or null in *units when it names none. False with *error set
// (naming the file) when a first address is no address or a values file is unreadable or bad.
bool unitValuesOf(const UnitValuesSource& source, std::shared_ptr<UnitValues>* units,
                  QString* error);

// Reads and checks everything `request` names, in the order korlctl station always has: the
// profile, the units' values, then the ledger (opened and proved writable). Fills *plan's
// profile, units and stamp (its other limits are the caller's) and *ledger; a refusal otherwise.
std::optional<StationRefusal> prepareStation(const StationRequest& request,
                                             const Environment& environment, StationPlan* plan,
                                             std::unique_ptr<LedgerRecorder>* ledger);

} // namespace ops
