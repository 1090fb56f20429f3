#pragma once
// The program's durations and limits.
#include <chrono>
#include <cstdint>

// The window's time limits, one program-wide setting read through WindowLimits::current(). The
// program keeps these values; only a test sets others, through ScopedWindowLimits
// (tests/support), so that a suite need not sit out limits of seconds.
struct WindowLimits {
    // Period of the status poll (tmUpdater); read when the main window is made.
    std::chrono::milliseconds PollInterval{250};
    // How many passes of the answer wait (AnswerPass each) make a missing answer.
    int AnswerLimitPasses = 3000;
    // How long the main thread waits for the device to take an output report.
    std::chrono::milliseconds WriteLimit{3000};
    // After a shunt or coefficient write: the module stores the values before it reports them
    // again.
    std::chrono::milliseconds ShuntWritePause{500};

    static const WindowLimits& current() { return s_current; }

private:
    friend class ScopedWindowLimits;
    static WindowLimits s_current;
};
inline WindowLimits WindowLimits::s_current{};

// One pass of the answer wait.
constexpr std::chrono::milliseconds AnswerPass{1};
// The highest voltage threshold an Apply sends, mV.
constexpr int32_t VoltageThresholdCap = 40000;
