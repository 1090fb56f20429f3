#include "SettingsFields.h"

#include "Commands.h"

#include "IntegerText.h"

namespace {

const std::array<FieldInfo, SettingsFieldCount> Fields = {{
    {SettingsField::Speed, FieldGroup::Settings, "speed", "speed", FieldKind::Integer},
    {SettingsField::Address, FieldGroup::Settings, "address", "address", FieldKind::Integer},
    {SettingsField::RunInterval, FieldGroup::Settings, "run", "run", FieldKind::Interval},
    {SettingsField::SleepInterval, FieldGroup::Settings, "sleep", "sleep", FieldKind::Interval},
    {SettingsField::SleepMode, FieldGroup::Settings, "sleep-mode", "sleep-mode", FieldKind::Mode},
    {SettingsField::Threshold, FieldGroup::Settings, "threshold", "threshold", FieldKind::Integer},
    {SettingsField::WakeRelay, FieldGroup::Wake, "relay", "wake-relay", FieldKind::Flag},
    {SettingsField::Wake24V, FieldGroup::Wake, "24v", "wake-24v", FieldKind::Flag},
    {SettingsField::WakeRS232, FieldGroup::Wake, "rs232", "wake-rs232", FieldKind::Flag},
    {SettingsField::WakeLamp, FieldGroup::Wake, "lamp", "wake-lamp", FieldKind::Flag},
    {SettingsField::Relay, FieldGroup::Outputs, "relay", "relay", FieldKind::Flag},
    {SettingsField::Out24V, FieldGroup::Outputs, "24v", "24v", FieldKind::Flag},
    {SettingsField::Lamp, FieldGroup::Outputs, "lamp", "lamp", FieldKind::Flag},
}};

} // namespace

const std::array<FieldInfo, SettingsFieldCount>& settingsFields() {
    return Fields;
}

const FieldInfo& fieldInfo(SettingsField field) {
    return Fields[size_t(field)];
}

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
    v.set(SettingsField::Speed, r.BaudRate);
    v.set(SettingsField::Address, r.ModbusAddress);
    v.set(SettingsField::RunInterval, packInterval(r.RunHours, r.RunMinutes, r.RunSeconds));
    v.set(SettingsField::SleepInterval, packInterval(r.SleepHours, r.SleepMinutes, r.SleepSeconds));
    v.set(SettingsField::SleepMode, r.SleepMode);
    v.set(SettingsField::Threshold, r.VoltageThreshold);
    v.set(SettingsField::WakeRelay, r.WakeRelay);
    v.set(SettingsField::Wake24V, r.Wake24V);
    v.set(SettingsField::WakeRS232, r.WakeRS232);
    v.set(SettingsField::WakeLamp, r.WakeLamp);
    v.set(SettingsField::Relay, r.RelayState);
    v.set(SettingsField::Out24V, r.Out24VState);
    v.set(SettingsField::Lamp, r.LampState);
    return v;
}

SettingsValues SettingsValues::fromBlock(const TSettingsBlock& b) {
    SettingsValues v;
    v.set(SettingsField::Speed, b.BaudRate);
    v.set(SettingsField::Address, b.ModbusAddress);
    v.set(SettingsField::RunInterval, packInterval(b.RunHours, b.RunMinutes, b.RunSeconds));
    v.set(SettingsField::SleepInterval, packInterval(b.SleepHours, b.SleepMinutes, b.SleepSeconds));
    v.set(SettingsField::SleepMode, b.SleepMode);
    v.set(SettingsField::Threshold, b.VoltageThreshold);
    return v;
}

TSettingsBlock SettingsValues::overBlock(TSettingsBlock b) const {
    if (const auto v = get(SettingsField::Speed))
        b.BaudRate = int32_t(*v);
    if (const auto v = get(SettingsField::Address))
        b.ModbusAddress = uint8_t(*v);
    if (const auto v = get(SettingsField::RunInterval)) {
        b.RunHours = uint8_t(*v >> 16);
        b.RunMinutes = uint8_t(*v >> 8);
        b.RunSeconds = uint8_t(*v);
    }
    if (const auto v = get(SettingsField::SleepInterval)) {
        b.SleepHours = uint8_t(*v >> 16);
        b.SleepMinutes = uint8_t(*v >> 8);
        b.SleepSeconds = uint8_t(*v);
    }
    if (const auto v = get(SettingsField::SleepMode))
        b.SleepMode = uint8_t(*v);
    if (const auto v = get(SettingsField::Threshold))
        b.VoltageThreshold = int32_t(*v);
    return b;
}

TSettingsBlock settingsBlockOf(const TStatusReport& r) {
    TSettingsBlock b;
    b.BaudRate = r.BaudRate;
    b.RunHours = r.RunHours;
    b.RunMinutes = r.RunMinutes;
    b.RunSeconds = r.RunSeconds;
    b.SleepHours = r.SleepHours;
    b.SleepMinutes = r.SleepMinutes;
    b.SleepSeconds = r.SleepSeconds;
    b.ModbusAddress = r.ModbusAddress;
    b.SleepMode = r.SleepMode;
    b.VoltageThreshold = r.VoltageThreshold;
    return b;
}

QString valueText(SettingsField field, int64_t value) {
    switch (fieldInfo(field).kind) {
    case FieldKind::Integer:
        break;
    case FieldKind::Interval:
        return QStringLiteral("%1:%2:%3")
            .arg(FormatTwoDigits(unsigned(value >> 16) & 0xFF),
                 FormatTwoDigits(unsigned(value >> 8) & 0xFF),
                 FormatTwoDigits(unsigned(value) & 0xFF));
    case FieldKind::Mode:
        if (value == 1)
            return QStringLiteral("modbus");
        if (value == 0)
            return QStringLiteral("timer");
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
        const auto w = wanted.get(info.field);
        if (!w)
            continue;
        const auto a = actual.get(info.field);
        if (a != w)
            out.push_back({info.field, *w, a});
    }
    return out;
}

uint8_t fieldCommand(SettingsField field) {
    switch (field) {
    case SettingsField::WakeRelay:
        return CmdWakeRelay;
    case SettingsField::Wake24V:
        return CmdWake24V;
    case SettingsField::WakeRS232:
        return CmdWakeRS232;
    case SettingsField::WakeLamp:
        return CmdWakeLamp;
    case SettingsField::Relay:
        return CmdRelay;
    case SettingsField::Out24V:
        return Cmd24Volt;
    case SettingsField::Lamp:
        return CmdLamp;
    default:
        return CmdSettings;
    }
}
