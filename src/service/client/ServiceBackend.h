#pragma once
// A HidBackend whose modules are korl-service's: the list comes from modules.list and each
// output report goes to the module with module.exchange, its answer coming back as the input
// report. Everything above it (korlctl's commands, read-back, the ledger rows) runs as over the
// system's devices, so the output and exit codes are the same; the service serialises each
// report with its other clients'.
//
// Threads: enumerate, open, tryLock and createWatcher on the owner's thread (the main thread).
// A connection's write() comes from a pool writer thread and read() from the link's owner: the
// two handles of one module share its answers under one mutex, with a condition variable for a
// waiting read. The channel's thread fills them (ServiceChannel.h).
#include "HidBackend.h"
#include "ServiceChannel.h"

#include <map>
#include <memory>

namespace serviceclient {

class ServiceBackend : public HidBackend {
public:
    explicit ServiceBackend(std::unique_ptr<ServiceChannel> channel);
    ~ServiceBackend() override;

    std::vector<HidDeviceInfo> enumerate() override;
    HidOpenResult open(const HidDeviceInfo& info) override;
    // A watcher that asks for a scan every second: the station sees modules come and go.
    std::unique_ptr<DeviceWatcher> createWatcher() override;
    // The service holds each module's lock; a module it lists as another program's is Held.
    std::unique_ptr<HidDeviceLock> tryLock(const HidDeviceInfo& info, HidLockStatus* status,
                                           QString* detail) override;

    struct Answers; // one module's, shared by its two handles and the channel's callbacks

private:
    std::shared_ptr<ServiceChannel> m_channel;              // shared with the connections
    std::map<std::string, bool> m_inUse;                    // by path, from the last list
    std::map<std::string, std::weak_ptr<Answers>> m_opened; // by path, while a handle lives
};

// korlctl's choice of route: `--direct` (removed from *args) keeps to the system's devices;
// `--service` (removed) requires the service; neither uses the service when one answers at
// KORL_SERVICE or the default socket. Null with *error set when --service found none; null
// without an error for the direct route.
std::unique_ptr<HidBackend> serviceBackendFor(QStringList* args, QString* error);

} // namespace serviceclient
