#pragma once
// The window's limits set for as long as the object lives; those before it again afterwards.
// Set before the window is made: the poll interval is read then, the others at each use.
#include "Limits.h"

class ScopedWindowLimits {
public:
    explicit ScopedWindowLimits(const WindowLimits& limits) : m_before(WindowLimits::s_current) {
        WindowLimits::s_current = limits;
    }
    ~ScopedWindowLimits() { WindowLimits::s_current = m_before; }
    ScopedWindowLimits(const ScopedWindowLimits&) = delete;
    ScopedWindowLimits& operator=(const ScopedWindowLimits&) = delete;

private:
    const WindowLimits m_before;
};

// For suites that only wait the limits out: a fraction of the real ones, yet far above what the
// simulated module takes to answer or to take a report (a few milliseconds, under a sanitizer
// too) and above the answer delays of the suites that wait for the answer (up to 400 ms). The
// poll keeps its period.
inline WindowLimits ShortWindowLimits() {
    using namespace std::chrono_literals;
    WindowLimits limits;
    limits.AnswerLimitPasses = 800;
    limits.WriteLimit = 400ms;
    limits.ShuntWritePause = 100ms;
    return limits;
}
