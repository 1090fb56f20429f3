#pragma once
// The process's resident memory, for the programs that print or log how it grows (benchmarks and
// the long-run tests).

// Resident set in KiB from /proc; -1 where there is none (not Linux).
long residentKiB();

// The largest resident set since the start or the last resetPeakResident(), in KiB; -1 where
// there is none.
long peakResidentKiB();
// Starts a new peak from the resident set now; false where the system cannot.
bool resetPeakResident();
