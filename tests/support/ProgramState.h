#pragma once
// Puts the program's records and flags back to their start-up values, so that each test case can
// build a fresh main window in the same process.
void ResetProgramState();
