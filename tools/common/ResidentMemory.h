#pragma once
// The process's resident memory, for the programs that print or log how it grows (benchmarks and
// the long-run tests).

// Resident set in KiB from /proc; -1 where there is none (not Linux).
long residentKiB();
