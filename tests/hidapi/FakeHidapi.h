#pragma once
// A stand-in for the hidapi library, linked into the backend's test in its place: the backend's
// own code runs unchanged against devices that the test describes here. Thread-safe: the test
// drives it from several threads, as the program does with the real library.
#include <cstdint>
#include <string>
#include <vector>

namespace fakehid {

struct Entry {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    const wchar_t* manufacturer = nullptr; // nullptr: the device has no such string
    const wchar_t* product = nullptr;
    const wchar_t* serialNumber = nullptr;
};

void reset();
// hid_enumerate lists the entries in this order; the strings are also what the handles report.
void addEntry(const Entry& entry);
// hid_open_path of this path fails with errno set to error.
void failOpen(const std::string& path, int error);
// The next hid_read_timeout on this path returns these bytes.
void pushInput(const std::string& path, const std::vector<uint8_t>& report);
// The next hid_read_timeout, or hid_write, on this path fails with errno set to error
// (0 mimics hidapi's hang-up, which leaves errno alone).
void failNextRead(const std::string& path, int error);
void failNextWrite(const std::string& path, int error);
// While held, hid_write blocks (after recording its bytes) until released.
void holdWrites(bool hold);
// Waits until a write is blocked by holdWrites; false after the time-out.
bool waitForHeldWrite(int timeoutMs);
std::vector<std::vector<uint8_t>> writes(const std::string& path);
int openHandles();
int exitCalls();
// hid_init fails from now on, as on a system whose HID layer cannot start.
void failInit();
int enumerateCalls();

} // namespace fakehid
