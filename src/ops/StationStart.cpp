/*
 * Turns what was typed at a station's start into a StationPlan and an open ledger, or into one
 * refusal that names the field at fault. prepareStation reads and parses the profile, has
 * unitValuesOf build the units' own values, and opens the ledger last. Failures arrive as false
 * with an error text, as exceptions from the parsers or as a null ledger, and all of them become a
 * StationRefusal. The caller's plan and ledger are written only once every step has succeeded.
 */
#include "StationStart.h"

#include "OutputFiles.h"
#include "PrintableText.h"
#include "Profile.h"

#include <QRegularExpression>

namespace ops {

namespace {

// A first address as typed: decimal digits with an optional sign, 0..127.
bool firstAddressOf(const QString& name, const QString& text, int64_t* address, QString* error) {
    // The pattern separates text that is no number from a number out of range, so that each gets
    // its own message: "12a" stops here, "128" goes on to the range check.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch()) {
        *error = QStringLiteral("%1: «%2» не целое число").arg(name, printable(text));
        return false;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // The text is already known to be digits, so a failed conversion means a number too long for
    // 64 bits, reported as out of range like "-1" or "128". "+5" gives 5 and "-0" gives 0.
    if (!ok || value < 0 || value > 127) {
        *error = QStringLiteral("%1: %2 вне диапазона 0..127").arg(name, printable(text));
        return false;
    }
    *address = value;
    return true;
}

} // namespace

bool unitValuesOf(const UnitValuesSource& source, std::shared_ptr<UnitValues>* units,
                  QString* error) {
    // Cleared first, so null is what the caller finds both on failure and when the source names
    // nothing.
    units->reset();
    try {
        // A first address takes precedence: with both set, the values file is not read.
        if (source.addressFrom) {
            int64_t first = 0;
            if (!firstAddressOf(source.addressFromName, *source.addressFrom, &first, error))
                return false;
            *units = UnitValues::consecutiveAddresses(first);
        } else if (source.valuesFile) {
            QByteArray bytes;
            if (!readInputFile(*source.valuesFile, MaxUnitValuesFileSize, &bytes, error))
                return false;
            *units = UnitValues::fromCsv(bytes, *source.valuesFile);
        }
    } catch (const UnitValuesError& e) {
        *error = e.message();
        return false;
    }
    return true;
}

std::optional<StationRefusal> prepareStation(const StationRequest& request,
                                             const Environment& environment, StationPlan* plan,
                                             std::unique_ptr<LedgerRecorder>* ledger) {
    // The error code follows from the field alone: a ledger refusal is LedgerUnavailable, the
    // other two are BadInput.
    const auto refusal = [](StationField field, const QString& message) {
        StationRefusal r;
        r.field = field;
        r.error = field == StationField::Ledger ? OpError::LedgerUnavailable : OpError::BadInput;
        r.message = message;
        return r;
    };
    // Kept past the parsing, because the stamp at the end is made from these same bytes.
    QByteArray bytes;
    QString error;
    if (!readInputFile(request.profileFile, MaxProfileFileSize, &bytes, &error))
        return refusal(StationField::Profile, error);
    SettingsValues profile;
    try {
        profile = parseProfile(bytes, request.profileFile);
    } catch (const ProfileError& e) {
        return refusal(StationField::Profile, e.message());
    }
    std::shared_ptr<UnitValues> units;
    if (!unitValuesOf(request.units, &units, &error))
        return refusal(StationField::UnitValues, error);
    // Opened after the input checks, so a bad profile or values file is refused without touching
    // the ledger.
    std::unique_ptr<LedgerRecorder> opened =
        LedgerRecorder::open(request.ledgerAddress, environment, &error);
    if (!opened)
        return refusal(StationField::Ledger, error);
    // Nothing below returns a refusal, so a refused start leaves the caller's old *plan and
    // *ledger as they were.
    plan->profile = std::move(profile);
    plan->units = std::move(units);
    plan->stamp = request.stamp;
    // Must follow the copy of the request's stamp, which would otherwise overwrite the profile's
    // part.
    stampProfile(&plan->stamp, request.profileFile, bytes);
    *ledger = std::move(opened);
    return std::nullopt;
}

} // namespace ops
