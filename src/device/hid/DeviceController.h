#pragma once
// HIDCtrl: the HID device controller placed on the main window. It keeps the ordered list of
// device objects, scans when the system's device set changes, checks devices out and runs their
// read threads, and reports everything as signals emitted on the main thread.
#include "HidBackend.h"
#include "HidDevice.h"

#include <QObject>

#include <memory>
#include <vector>

class DeviceWatcher;
class HidHandOverQueue;

using HidDevicePtr = std::shared_ptr<HidDevice>;

class DeviceController : public QObject {
    Q_OBJECT
public:
    // The backend must outlive the controller. The first scan is posted to the event loop.
    explicit DeviceController(HidBackend& backend, QObject* parent = nullptr);
    // The backend the devices come from (for their locks).
    HidBackend& backend() const { return m_backend; }
    ~DeviceController() override; // stops every read thread, then drops the list

    const std::vector<HidDevicePtr>& devices() const { return m_devices; }

    // Emits enumerate() for every plugged-in object in list order (checked-out ones included),
    // with its list position, until a handler clears *carryOn.
    void Enumerate();
    // Sets dev to null, then, for a valid index of an object not checked out, to the object:
    // marks it checked out and starts its read thread when it can be opened for reading.
    bool CheckOutByIndex(HidDevicePtr& dev, int index);
    // Gives back an object taken with CheckOutByIndex and sets dev to null: its read thread stops,
    // and an unplugged object leaves the list at once, so the list holds the present devices plus
    // the ones in use.
    void CheckIn(HidDevicePtr& dev);

    // Stops every read thread; no report is handed over afterwards. Safe to call twice.
    void stopReaders();

    // Runs a scan now; a request made while a scan runs is remembered and served right after it.
    void requestScan();

signals:
    // OnEnumerate: clear *carryOn to stop the enumeration.
    void enumerate(const HidDevicePtr& dev, int index, bool* carryOn);
    // OnDeviceChange: after the first scan, and after any scan that removed or added an object.
    void deviceChange();
    // OnDeviceUnplug: once per object, when a scan finds its device gone.
    void deviceUnplug(const HidDevicePtr& dev);
    // OnDeviceCreateError: a device that could not be opened or identified. With *handled left
    // false the device is still left out and a warning is logged.
    void deviceCreateError(const HidDeviceInfo& info, bool* handled, bool* retryCreate);
    // OnDeviceData: one input report of a checked-out device; data points at size bytes behind
    // the report ID and is valid only during the emission.
    void deviceData(const HidDevicePtr& dev, uint8_t reportId, const uint8_t* data, int size);

private slots:
    // Posted by a read thread (by name, see HidHandOverQueue) once per report it hands over.
    void deliverReport();

private:
    void scan();
    HidDevicePtr createDevice(const HidDeviceInfo& info);
    void startReader(const HidDevicePtr& dev);

    HidBackend& m_backend;
    std::shared_ptr<HidHandOverQueue> m_handOvers; // shared with every read thread
    std::unique_ptr<DeviceWatcher> m_watcher;
    std::vector<HidDevicePtr> m_devices;
    bool m_scanning = false;
    bool m_scanPending = false;
    bool m_firstScanDone = false;
    bool m_readersStopped = false; // after stopReaders() no read thread is started again
};
