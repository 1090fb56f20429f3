#pragma once
// Values that differ from unit to unit on a production line (above all each module's Modbus
// address on a shared RS-485 bus), laid over a profile's settings when a unit is set up.
//
// Two sources:
//   - consecutive addresses from a first one, handed out in the order units ask;
//   - a CSV file (CsvRecords.h: RFC 4180, CRLF or LF, separated by commas or, as a Russian-locale
//     spreadsheet saves it, semicolons; UTF-8 or Windows-1251) whose header is "serial" and then
//     settings keys as korlctl names them ("address", "speed", "wake-relay", or the profile's
//     dotted form "settings.address"), with one row per serial number:
//         serial,address,speed
//         000101,1,9600
//         000102,2,19200
//     Every check of the file (a duplicate serial, an unknown or repeated key, a bad or empty
//     value, two units given one address) happens when it is read, before any unit is touched.
//     A cell's value follows `korlctl set`'s rules (fieldFromText) and is refused in its words,
//     naming the line and column. Serials are kept and looked up in the ledger's form
//     (serialKey()).
//
// Threads: units are set up by several batch workers at once. assign() may be called from any
// thread; one mutex guards the only mutable state (the next address and who got which one).
// Everything else is fixed once the object is built.
#include "SettingsFields.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

// A values file is a few lines per unit; anything far larger is not one.
constexpr qint64 MaxUnitValuesFileSize = 4 << 20;

// A refused values file or first address; message() names the file and line.
class UnitValuesError : public std::runtime_error {
public:
    explicit UnitValuesError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// What one unit gets: the fields to lay over the profile's, or why the unit is refused.
struct UnitAssignment {
    bool refused = false;
    QString reason;           // Russian, set when refused
    SettingsValues overrides; // only the fields this unit gets of its own
    // `profile` with this unit's fields in place of its own.
    SettingsValues over(SettingsValues profile) const;
    // The same as key -> text ("address" -> "7", "run" -> "00:30:00") for report rows and records.
    QMap<QString, QString> reported() const;
};

class UnitValues {
public:
    // Units get first, first + 1, ... Throws UnitValuesError when `first` is no address.
    static std::shared_ptr<UnitValues> consecutiveAddresses(int64_t first);
    // Parses a values file's bytes; `fileName` only names it in messages.
    static std::shared_ptr<UnitValues> fromCsv(const QByteArray& csv, const QString& fileName);

    // The values for the unit with this serial number. Asked again for a serial it already
    // answered, it gives the same values: a unit retried keeps its address. Consecutive addresses
    // pass over those `taken` says another unit holds (called under the mutex; may be null).
    UnitAssignment assign(const QString& serial,
                          const std::function<bool(int64_t address)>& taken = {});
    // A values file with a row for this serial (its row wins over any other source).
    bool lists(const QString& serial) const;

    // The keys a unit may get, as reported() names them: the columns of a report.
    QStringList keys() const;

private:
    UnitValues() = default;

    // Fixed after construction.
    bool m_consecutive = false;
    QString m_fileName;
    QList<SettingsField> m_fields;             // the file's columns after "serial"
    QHash<QString, SettingsValues> m_bySerial; // the file's rows

    std::mutex m_mutex;
    int64_t m_nextAddress = 0;              // guarded by m_mutex
    QHash<QString, int64_t> m_addressGiven; // serial -> address; guarded by m_mutex
};

// The settings field a values-file column or key names, or none.
std::optional<SettingsField> fieldByKey(const QString& key);
