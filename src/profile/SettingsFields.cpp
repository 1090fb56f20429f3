/*
 * Ties each settings field to its description and to the struct members that hold it. The table
 * gives names, groups and kinds; two visitor functions pair fields with members, and the
 * conversions run through them, packing members into one raw number on the way in and unpacking on
 * the way out. Comparison and display then work on those numbers alone. A new field therefore has
 * to be added to the enum, the table and a visitor together.
 */
#include "SettingsFields.h"

#include "Commands.h"

#include "IntegerText.h"

namespace {

// Rows must stand in the order of the SettingsField enum, because fieldInfo() indexes by the
// enum's value. The same order decides how profiles and differences list the fields.
const std::array<FieldInfo, SettingsFieldCount> Fields = {{
    {SettingsField::Speed, FieldGroup::Settings, "speed", "speed", FieldKind::Integer, CmdSettings},
    {SettingsField::Address, FieldGroup::Settings, "address", "address", FieldKind::Integer,
     CmdSettings},
    {SettingsField::RunInterval, FieldGroup::Settings, "run", "run", FieldKind::Interval,
     CmdSettings},
    {SettingsField::SleepInterval, FieldGroup::Settings, "sleep", "sleep", FieldKind::Interval,
     CmdSettings},
    {SettingsField::SleepMode, FieldGroup::Settings, "sleep-mode", "sleep-mode", FieldKind::Mode,
     CmdSettings},
    {SettingsField::Threshold, FieldGroup::Settings, "threshold", "threshold", FieldKind::Integer,
     CmdSettings},
    {SettingsField::WakeRelay, FieldGroup::Wake, "relay", "wake-relay", FieldKind::Flag,
     CmdWakeRelay},
    {SettingsField::Wake24V, FieldGroup::Wake, "24v", "wake-24v", FieldKind::Flag, CmdWake24V},
    {SettingsField::WakeRS232, FieldGroup::Wake, "rs232", "wake-rs232", FieldKind::Flag,
     CmdWakeRS232},
    {SettingsField::WakeLamp, FieldGroup::Wake, "lamp", "wake-lamp", FieldKind::Flag, CmdWakeLamp},
    {SettingsField::Relay, FieldGroup::Outputs, "relay", "relay", FieldKind::Flag, CmdRelay},
    {SettingsField::Out24V, FieldGroup::Outputs, "24v", "24v", FieldKind::Flag, Cmd24Volt},
    {SettingsField::Lamp, FieldGroup::Outputs, "lamp", "lamp", FieldKind::Flag, CmdLamp},
}};

// The settings-block fields and the members that hold them. The status report names its copy of
// the block the same way, so this one list serves both.
template <class Block, class Visit> void visitBlockFields(Block& b, Visit&& visit) {
    // Intervals pass three members and the rest one; that count picks the packed() or unpack()
    // overload. Block may be const, so the same list serves reading and writing.
    visit(SettingsField::Speed, b.BaudRate);
    visit(SettingsField::Address, b.ModbusAddress);
    visit(SettingsField::RunInterval, b.RunHours, b.RunMinutes, b.RunSeconds);
    visit(SettingsField::SleepInterval, b.SleepHours, b.SleepMinutes, b.SleepSeconds);
    visit(SettingsField::SleepMode, b.SleepMode);
    visit(SettingsField::Threshold, b.VoltageThreshold);
}

// The fields only the status report holds: wake flags and outputs.
template <class Visit> void visitFlagFields(const TStatusReport& r, Visit&& visit) {
    // Taken from a const report, so these members are only read. A change to them goes out as
    // separate commands, not through a block.
    visit(SettingsField::WakeRelay, r.WakeRelay);
    visit(SettingsField::Wake24V, r.Wake24V);
    visit(SettingsField::WakeRS232, r.WakeRS232);
    visit(SettingsField::WakeLamp, r.WakeLamp);
    visit(SettingsField::Relay, r.RelayState);
    visit(SettingsField::Out24V, r.Out24VState);
    visit(SettingsField::Lamp, r.LampState);
}

template <class T> int64_t packed(T value) {
    return int64_t(value);
}
// Example: 02:30:05 becomes 2 * 65536 + 30 * 256 + 5 = 138757.
int64_t packed(uint8_t hours, uint8_t minutes, uint8_t seconds) {
    return packInterval(hours, minutes, seconds);
}

// The cast narrows to the member's type without a range check, so values have to be checked before
// they get here.
template <class T> void unpack(int64_t value, T& member) {
    member = T(value);
}
// The casts keep the low byte: 138757 >> 8 is 542, which leaves 30 minutes. Nothing is normalised,
// so 75 minutes read from a module stay 75.
void unpack(int64_t value, uint8_t& hours, uint8_t& minutes, uint8_t& seconds) {
    hours = uint8_t(value >> 16);
    minutes = uint8_t(value >> 8);
    seconds = uint8_t(value);
}

} // namespace

const std::array<FieldInfo, SettingsFieldCount>& settingsFields() {
    return Fields;
}

const FieldInfo& fieldInfo(SettingsField field) {
    return Fields[size_t(field)];
}

// These words are keys in profile files as well as prefixes in messages; changing one makes
// existing profiles unreadable.
const char* groupName(FieldGroup group) {
    switch (group) {
    case FieldGroup::Settings:
        return "settings";
    case FieldGroup::Wake:
        return "wake";
    case FieldGroup::Outputs:
        break;
    }
    return "outputs";
}

QString fieldPath(SettingsField field) {
    const FieldInfo& info = fieldInfo(field);
    return QStringLiteral("%1.%2").arg(QLatin1String(groupName(info.group)),
                                       QLatin1String(info.name));
}

// Built on the first call and kept until the program ends, so the returned reference may be held.
const std::vector<int32_t>& modbusSpeeds() {
    static const std::vector<int32_t> speeds = {4800, 9600, 19200, 38400, 57600, 115200};
    return speeds;
}

bool SettingsValues::hasAny(FieldGroup group) const {
    for (const FieldInfo& info : Fields)
        if (info.group == group && has(info.field))
            return true;
    return false;
}

SettingsValues SettingsValues::fromStatus(const TStatusReport& r) {
    SettingsValues v;
    const auto read = [&v](SettingsField field, const auto&... members) {
        v.set(field, packed(members...));
    };
    visitBlockFields(r, read);
    visitFlagFields(r, read);
    return v;
}

// Wake flags and outputs stay absent, which is not the same as off: differences() skips a field
// absent from its wanted set.
SettingsValues SettingsValues::fromBlock(const TSettingsBlock& b) {
    SettingsValues v;
    visitBlockFields(
        b, [&v](SettingsField field, const auto&... members) { v.set(field, packed(members...)); });
    return v;
}

// Works on its own copy of the block. A set holding only address 5, laid over a block with speed
// 9600, changes the address and leaves the speed. Wake flags and outputs in the set are ignored.
TSettingsBlock SettingsValues::overBlock(TSettingsBlock b) const {
    visitBlockFields(b, [this](SettingsField field, auto&... members) {
        if (const auto value = get(field))
            unpack(*value, members...);
    });
    return b;
}

// Goes through the raw values, so all the visited block fields are overwritten and the empty block
// shows through only in members the visitor does not name.
TSettingsBlock settingsBlockOf(const TStatusReport& r) {
    return SettingsValues::fromStatus(r).overBlock(TSettingsBlock{});
}

QString valueText(SettingsField field, int64_t value) {
    switch (fieldInfo(field).kind) {
    case FieldKind::Integer:
        break;
    case FieldKind::Interval:
        // The mask cuts out one byte at a time, so 138757 shows as 02:30:05.
        return QStringLiteral("%1:%2:%3")
            .arg(FormatTwoDigits(unsigned(value >> 16) & 0xFF),
                 FormatTwoDigits(unsigned(value >> 8) & 0xFF),
                 FormatTwoDigits(unsigned(value) & 0xFF));
    case FieldKind::Mode:
        if (value == 1)
            return QStringLiteral("modbus");
        if (value == 0)
            return QStringLiteral("timer");
        // Other numbers fall through to the plain number at the end, so an unexpected value from a
        // module stays visible.
        break;
    case FieldKind::Flag:
        if (value == 1)
            return QStringLiteral("true");
        if (value == 0)
            return QStringLiteral("false");
        break;
    }
    return QString::number(value);
}

std::vector<FieldDifference> differences(const SettingsValues& wanted,
                                         const SettingsValues& actual) {
    std::vector<FieldDifference> out;
    for (const FieldInfo& info : Fields) {
        // A field the wanted set does not name is no difference, which lets a partial change leave
        // the rest alone.
        const auto w = wanted.get(info.field);
        if (!w)
            continue;
        const auto a = actual.get(info.field);
        // Compares optionals: an absent actual value never equals a present wanted one. Wanting
        // speed 9600 and lamp 1 against 9600 and 0 yields one entry, for the lamp.
        if (a != w)
            out.push_back({info.field, *w, a});
    }
    return out;
}
