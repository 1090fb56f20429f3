// The demo console's line parser on arbitrary lines.
#include "ConsoleCommand.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const ConsoleCommand c = parseConsoleLine(line);
    // abort() is what the fuzzer records as a crash, so a case aborts when the parser breaks its
    // promise about that kind's fields.
    switch (c.kind) {
    case ConsoleCommand::Error:
        if (c.error.isEmpty())
            std::abort(); // a refused line always says why
        break;
    case ConsoleCommand::Plug:
    case ConsoleCommand::Unplug:
    case ConsoleCommand::Module:
        // A bare "plug" or "unplug" carries no number, so this also holds the default of module to
        // the valid range.
        if (c.module < 1 || c.module > DemoModuleCount)
            std::abort();
        break;
    case ConsoleCommand::Delay:
    case ConsoleCommand::Stall:
        if (c.milliseconds < 0 || c.milliseconds > MaxConsoleMilliseconds)
            std::abort();
        break;
    case ConsoleCommand::Set:
        if (!c.value)
            std::abort();
        break;
    case ConsoleCommand::Report:
        if (c.bytes.empty())
            std::abort();
        break;
    // Answers and Quit, among others, carry nothing with a range to check.
    default:
        break;
    }
    return 0;
}
