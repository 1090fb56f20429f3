#pragma once
// The module's settings as the command line and profiles name them: one table of fields, each
// with its key, kind of value and limits, and a set of values where any field may be absent.
// Values are held raw, as the module's bytes hold them, so that a value read back from a module
// compares with the one sent even when it lies outside what a profile may hold.
#include "PayloadBlocks.h"
#include "StatusReport.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

enum class SettingsField {
    Speed,
    Address,
    RunInterval,
    SleepInterval,
    SleepMode,
    Threshold,
    WakeRelay,
    Wake24V,
    WakeRS232,
    WakeLamp,
    Relay,
    Out24V,
    Lamp,
};
constexpr int SettingsFieldCount = int(SettingsField::Lamp) + 1;

enum class FieldKind {
    Integer,  // a whole number with limits
    Interval, // hours, minutes and seconds packed as (h << 16) | (m << 8) | s
    Mode,     // the sleep mode: 1 "modbus", 0 "timer"
    Flag,     // 1 on, 0 off
};

enum class FieldGroup {
    Settings, // the settings block, sent whole with CmdSettings
    Wake,     // the four wake flags, each its own one-byte command
    Outputs,  // relay, 24 V and lamp, each its own one-byte command; optional in profiles
};

struct FieldInfo {
    SettingsField field;
    FieldGroup group;
    const char* name;   // key inside its group in a profile, e.g. "address"
    const char* setKey; // key on the command line, e.g. "wake-relay"
    FieldKind kind;
    // The command that sets it: CmdSettings for the settings-block fields (sent as the whole
    // block), the field's own one-byte command for the wake flags and the outputs.
    uint8_t command;
};

// Every field in the order profiles, diffs and reports list them.
const std::array<FieldInfo, SettingsFieldCount>& settingsFields();
const FieldInfo& fieldInfo(SettingsField field);
// "settings.address", "wake.relay": how messages and diffs name a field.
QString fieldPath(SettingsField field);
const char* groupName(FieldGroup group);

// Limits an operator may set; the module itself takes more.
constexpr int32_t MaxModbusAddress = 127;
constexpr int32_t MaxVoltageThreshold = 40000;
constexpr int MaxIntervalHours = 255;
constexpr int MaxIntervalMinutes = 59;
constexpr int MaxIntervalSeconds = 59;
// The speeds the window offers.
const std::vector<int32_t>& modbusSpeeds();

constexpr int64_t packInterval(int hours, int minutes, int seconds) {
    return (int64_t(hours) << 16) | (int64_t(minutes) << 8) | int64_t(seconds);
}

// A value of each field, or none.
class SettingsValues {
public:
    std::optional<int64_t> get(SettingsField field) const { return m_values[size_t(field)]; }
    void set(SettingsField field, int64_t value) { m_values[size_t(field)] = value; }
    void clear(SettingsField field) { m_values[size_t(field)].reset(); }
    bool has(SettingsField field) const { return m_values[size_t(field)].has_value(); }
    bool hasAny(FieldGroup group) const;

    // Every field as the module reports it.
    static SettingsValues fromStatus(const TStatusReport& report);
    // The settings-block fields of `block`.
    static SettingsValues fromBlock(const TSettingsBlock& block);
    // `base` with this set's settings-block fields laid over it.
    TSettingsBlock overBlock(TSettingsBlock base) const;

private:
    std::array<std::optional<int64_t>, SettingsFieldCount> m_values{};
};

// The module's settings block as its status report holds it.
TSettingsBlock settingsBlockOf(const TStatusReport& report);

// A value as profiles write it and diffs show it: "9600", "00:30:00", "modbus", "true". A value
// outside its kind's words (a sleep mode of 5) shows as its number.
QString valueText(SettingsField field, int64_t value);

// The fields present in `wanted` whose value differs in `actual` (fields absent there count as
// different), in table order.
struct FieldDifference {
    SettingsField field;
    int64_t wanted;
    std::optional<int64_t> actual;
};
std::vector<FieldDifference> differences(const SettingsValues& wanted,
                                         const SettingsValues& actual);
