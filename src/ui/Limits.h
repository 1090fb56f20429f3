#pragma once
// The program's fixed durations and limits.
#include <chrono>
#include <cstdint>

// Period of the status poll (tmUpdater).
constexpr std::chrono::milliseconds PollInterval{250};
// One pass of the answer wait, and how many passes make a missing answer.
constexpr std::chrono::milliseconds AnswerPass{1};
constexpr int AnswerLimitPasses = 3000;
// How long the main thread waits for the device to take an output report.
constexpr std::chrono::milliseconds WriteLimit{3000};
// After a shunt or coefficient write: the module stores the values before it reports them again.
constexpr std::chrono::milliseconds ShuntWritePause{500};
// The highest voltage threshold an Apply sends, mV.
constexpr int32_t VoltageThresholdCap = 40000;
