#pragma once
// The command exchange: the one path by which a command reaches the module and its answer is
// detected. Everything here runs on the main thread; only the device write runs on the device's
// writer thread.
#include <cstdint>

// Globals of the exchange, all zero at start. Main thread only.
extern uint8_t AnswerReceived;
extern uint32_t OutReportLength;
extern uint32_t BytesWritten;
// Set by the debug switch: a write time-out is then shown at once.
extern uint8_t DebugMode;

// Fixed limits of one exchange.
constexpr int WriteLimitMs = 3000;
constexpr int AnswerLimitPasses = 3000;

void SendCommand(uint8_t command, const uint8_t* payload, int length);
void WriteOutReport();
void WaitForAnswer(int limit);
void ClearOutReport();
void ClearInReport();

// Shows the communication-error count: yellow indicator and the count in lbSerialNumber.
void ShowCommunicationError();
