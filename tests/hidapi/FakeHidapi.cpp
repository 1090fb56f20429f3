/*
 * Implements the hidapi functions on top of one in-memory table, which the fakehid functions fill
 * and inspect from the test's side. Both sides reach that table through world() and lock its
 * mutex, and one condition variable wakes reads waiting for input, writes being held and the test
 * waiting for such a write. A handle carries only its path, and reads and writes use it to find
 * the device's queue, pending errors and record of writes. Tests describe devices first, then run
 * the backend, and call reset() between runs.
 */
#include "FakeHidapi.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

// hidapi's header only declares this struct, so the library's implementation defines it.
// Everything but the path lives in World and so outlasts the handle.
struct hid_device_ {
    std::string path;
};

namespace {

// Created at the first mention of a path, so a test can queue input or an error before the device
// is opened, and a reopened device finds the same state.
struct DeviceState {
    std::deque<std::vector<uint8_t>> input;
    int readError = -1; // -1: none pending
    int writeError = -1;
    std::vector<std::vector<uint8_t>> writes;
};

// Shared by the test thread, the reader and the writer of a test; guarded by mutex.
struct World {
    std::mutex mutex;
    // Shared by waiters with different conditions, so each change wakes all of them and each
    // checks its own.
    std::condition_variable changed;
    std::vector<fakehid::Entry> entries;
    std::map<std::string, int> openErrors;
    // A map keeps its elements in place while others are added, which lets a waiting read or write
    // hold a reference to its state with the mutex released.
    std::map<std::string, DeviceState> devices;
    bool holdWrites = false;
    int heldWrites = 0;
    int openHandles = 0;
    int exitCalls = 0;
    bool initFails = false;
    int enumerateCalls = 0;
};

// Built at first use, and by one thread only even if several arrive together.
World& world() {
    static World instance;
    return instance;
}

// Allocated with calloc because hid_free_enumeration releases the strings with free. A null string
// stays null, meaning the device has none.
wchar_t* copy(const wchar_t* text) {
    if (!text)
        return nullptr;
    auto* result = static_cast<wchar_t*>(std::calloc(std::wcslen(text) + 1, sizeof(wchar_t)));
    std::wcscpy(result, text);
    return result;
}

// The member pointer picks which string of the entry is returned. maxlen counts wide characters
// including the terminator and must be at least 1: with 4, "Module" becomes "Mod". An absent
// string or unknown path gives -1.
int deviceString(hid_device* device, const wchar_t* fakehid::Entry::*field, wchar_t* string,
                 size_t maxlen) {
    std::lock_guard lock(world().mutex);
    for (const fakehid::Entry& entry : world().entries) {
        if (entry.path == device->path && entry.*field) {
            std::wcsncpy(string, entry.*field, maxlen);
            string[maxlen - 1] = L'\0';
            return 0;
        }
    }
    return -1;
}

} // namespace

namespace fakehid {

// Call it only when no read or write is in progress: clearing the devices destroys the state that
// such a call refers to.
void reset() {
    World& w = world();
    std::lock_guard lock(w.mutex);
    w.entries.clear();
    w.openErrors.clear();
    w.devices.clear();
    w.holdWrites = false;
    w.heldWrites = 0;
    w.openHandles = 0;
    w.initFails = false;
    w.enumerateCalls = 0;
    w.exitCalls = 0;
}

void addEntry(const Entry& entry) {
    std::lock_guard lock(world().mutex);
    world().entries.push_back(entry);
}

void failOpen(const std::string& path, int error) {
    std::lock_guard lock(world().mutex);
    world().openErrors[path] = error;
}

void pushInput(const std::string& path, const std::vector<uint8_t>& report) {
    std::lock_guard lock(world().mutex);
    world().devices[path].input.push_back(report);
    world().changed.notify_all();
}

void failNextRead(const std::string& path, int error) {
    std::lock_guard lock(world().mutex);
    world().devices[path].readError = error;
    world().changed.notify_all();
}

// No wake-up is needed, as no call waits for a write error; the next write collects it when it
// finishes.
void failNextWrite(const std::string& path, int error) {
    std::lock_guard lock(world().mutex);
    world().devices[path].writeError = error;
}

void holdWrites(bool hold) {
    std::lock_guard lock(world().mutex);
    world().holdWrites = hold;
    world().changed.notify_all();
}

// A write that was already blocked before this call counts too, because the condition is checked
// before waiting.
bool waitForHeldWrite(int timeoutMs) {
    std::unique_lock lock(world().mutex);
    return world().changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [] { return world().heldWrites > 0; });
}

// Returns a copy made under the lock. It includes writes that failed or are still held, since
// bytes are recorded first.
std::vector<std::vector<uint8_t>> writes(const std::string& path) {
    std::lock_guard lock(world().mutex);
    return world().devices[path].writes;
}

int openHandles() {
    std::lock_guard lock(world().mutex);
    return world().openHandles;
}

int exitCalls() {
    std::lock_guard lock(world().mutex);
    return world().exitCalls;
}

void failInit() {
    std::lock_guard lock(world().mutex);
    world().initFails = true;
}

int enumerateCalls() {
    std::lock_guard lock(world().mutex);
    return world().enumerateCalls;
}

} // namespace fakehid

// The hidapi calls the backend makes, with hidapi's signatures and error conventions.

int hid_init(void) {
    std::lock_guard lock(world().mutex);
    return world().initFails ? -1 : 0;
}

int hid_exit(void) {
    std::lock_guard lock(world().mutex);
    ++world().exitCalls;
    return 0;
}

// The vendor and product filters are ignored and every entry is listed. With no entries the result
// is null, hidapi's empty list.
hid_device_info* hid_enumerate(unsigned short, unsigned short) {
    std::lock_guard lock(world().mutex);
    ++world().enumerateCalls;
    hid_device_info* head = nullptr;
    // tail points at the link to fill next, first head and then each node's next, so order is kept
    // without a special first step. calloc leaves the last next null, which ends the list.
    hid_device_info** tail = &head;
    for (const fakehid::Entry& entry : world().entries) {
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        info->path = strdup(entry.path.c_str());
        info->vendor_id = entry.vendorId;
        info->product_id = entry.productId;
        info->manufacturer_string = copy(entry.manufacturer);
        info->product_string = copy(entry.product);
        info->serial_number = copy(entry.serialNumber);
        *tail = info;
        tail = &info->next;
    }
    return head;
}

void hid_free_enumeration(hid_device_info* devices) {
    while (devices) {
        // The link is read before its node is freed.
        hid_device_info* next = devices->next;
        std::free(devices->path);
        std::free(devices->manufacturer_string);
        std::free(devices->product_string);
        std::free(devices->serial_number);
        std::free(devices);
        devices = next;
    }
}

// Any path without a planned failure opens, listed or not.
hid_device* hid_open_path(const char* path) {
    int error = 0;
    {
        std::lock_guard lock(world().mutex);
        const auto failure = world().openErrors.find(path);
        if (failure == world().openErrors.end()) {
            ++world().openHandles;
            return new hid_device{path};
        }
        error = failure->second;
    }
    // Set after the mutex is released, so that unlocking cannot change the value the caller reads.
    errno = error;
    return nullptr;
}

void hid_close(hid_device* device) {
    {
        std::lock_guard lock(world().mutex);
        --world().openHandles;
    }
    delete device;
}

int hid_read_timeout(hid_device* device, unsigned char* data, size_t length, int milliseconds) {
    int error = -1;
    int count = 0;
    {
        std::unique_lock lock(world().mutex);
        DeviceState& state = world().devices[device->path];
        world().changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [&] { return !state.input.empty() || state.readError >= 0; });
        // A pending error comes before queued input, which stays for the next read. The exchange
        // clears it, so one request fails one read.
        if (state.readError >= 0) {
            error = std::exchange(state.readError, -1);
        } else if (!state.input.empty()) {
            const std::vector<uint8_t> report = std::move(state.input.front());
            state.input.pop_front();
            // One call takes one report. If the buffer is shorter, the rest is dropped: 64 bytes
            // read into 16 give 16, and the other 48 are gone.
            count = static_cast<int>(std::min(length, report.size()));
            std::memcpy(data, report.data(), size_t(count));
        }
    }
    // With neither an error nor a report, count is still 0, hidapi's result for a time-out.
    if (error < 0)
        return count;
    if (error > 0)
        errno = error;
    return -1;
}

int hid_read(hid_device* device, unsigned char* data, size_t length) {
    return hid_read_timeout(device, data, length, -1);
}

int hid_write(hid_device* device, const unsigned char* data, size_t length) {
    int error = -1;
    {
        std::unique_lock lock(world().mutex);
        DeviceState& state = world().devices[device->path];
        // Recorded before the hold, so the test can look at the bytes while the write is still
        // blocked.
        state.writes.emplace_back(data, data + length);
        if (world().holdWrites) {
            ++world().heldWrites;
            world().changed.notify_all();
            // Waiting releases the mutex, so the test can still use the other functions and lift
            // the hold.
            world().changed.wait(lock, [] { return !world().holdWrites; });
            --world().heldWrites;
        }
        // Collected after the hold, so an error planned while the write is blocked applies to that
        // same write.
        error = std::exchange(state.writeError, -1);
    }
    if (error < 0)
        return static_cast<int>(length);
    errno = error;
    return -1;
}

int hid_get_manufacturer_string(hid_device* device, wchar_t* string, size_t maxlen) {
    return deviceString(device, &fakehid::Entry::manufacturer, string, maxlen);
}

int hid_get_product_string(hid_device* device, wchar_t* string, size_t maxlen) {
    return deviceString(device, &fakehid::Entry::product, string, maxlen);
}

int hid_get_serial_number_string(hid_device* device, wchar_t* string, size_t maxlen) {
    return deviceString(device, &fakehid::Entry::serialNumber, string, maxlen);
}

// Without a device, hidapi reports the library's own state, so the text follows whether hid_init
// is set to fail.
const wchar_t* hid_error(hid_device* device) {
    if (!device) {
        std::lock_guard lock(world().mutex);
        return world().initFails ? L"resolve DLL functions: Procedure not found" : L"Success";
    }
    return L"fake hidapi";
}
