#pragma once
// The calling thread's system error code (errno on Linux, GetLastError on Windows), read right
// after a hidapi call that failed: hidapi keeps only a message text. One implementation per OS.

void clearSystemError();
int systemError();

// The device is there but the user may not open it for reading and writing.
bool isAccessDenied(int error);
// A failed read or write with this error means the device itself is gone. On Linux hidapi 0.13
// fails a read without setting errno when poll() reports a hang-up (the node was removed), so
// 0 counts as gone there: clear the error before the call.
bool isDeviceGone(int error);
