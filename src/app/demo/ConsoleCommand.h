#pragma once
// One line of the demo's console, parsed. Parsing changes nothing; DemoConsole carries it out.
#include "StatusFields.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct ConsoleCommand {
    enum Kind {
        None, // an empty line or a comment (# ...)
        Plug,
        Unplug,
        Module, // the module that set, answers, delay, stall and report address
        Set,
        Answers,
        Delay,
        Stall,
        Report,
        Quit,
        Error, // the line is refused; `error` says why
    };
    Kind kind = None;
    int module = 1;                   // Plug, Unplug, Module
    std::optional<StatusValue> value; // Set
    bool on = false;                  // Answers
    int milliseconds = 0;             // Delay, Stall
    std::vector<uint8_t> bytes;       // Report: report ID first
    QString error;                    // Error: the text behind "error: "
};

constexpr int DemoModuleCount = 2;
constexpr int MaxConsoleMilliseconds = 600000;

// Module numbers are 1..moduleCount (the service serves more modules than the demo).
ConsoleCommand parseConsoleLine(const QString& line, int moduleCount = DemoModuleCount);
