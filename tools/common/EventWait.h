#pragma once
// Waiting on the main thread while the program's events run: used by programs that drive the
// windows and read what they show.
#include <functional>

// Processes events until `done` holds; false after timeoutMs.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// Lets pending events (first scan, repaints) run for a moment.
void settle(int ms);
