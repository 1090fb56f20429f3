#pragma once
// The command exchange: the one path by which a command reaches the module and its answer is
// detected. Implemented in frmMainExchange.cpp beside the main window's input handler. Everything
// here runs on the main thread; only the device write runs on the device's writer thread.
// The exchange's globals are in ProgramState.h, its limits in Limits.h.
#include <cstdint>

void SendCommand(uint8_t command, const uint8_t* payload, int length);
void WriteOutReport();
void WaitForAnswer(int limit);
void ClearOutReport();
void ClearInReport();

// Shows the communication-error count: yellow indicator and the count in lbSerialNumber.
void ShowCommunicationError();
