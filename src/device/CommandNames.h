#pragma once
// The commands that change the module (a setting, a wake flag, an output, the calibration),
// named as korlctl names what they change; the status request changes nothing.
#include "Commands.h"

#include <cstdint>

// The name of `command` when it changes the module, else null (the status request, a code the
// module does not know).
constexpr const char* changingCommandName(uint8_t command) {
    switch (command) {
    case Cmd24Volt:
        return "24v";
    case CmdLamp:
        return "lamp";
    case CmdSettings:
        return "settings";
    case CmdRelay:
        return "relay";
    case CmdWakeRelay:
        return "wake-relay";
    case CmdWake24V:
        return "wake-24v";
    case CmdWakeRS232:
        return "wake-rs232";
    case CmdWakeLamp:
        return "wake-lamp";
    case CmdWriteCoef:
        return "coef";
    case CmdWriteShunt:
        return "shunt";
    default:
        return nullptr;
    }
}
