#pragma once
// Earlier ways of doing one command exchange, measured beside the program's own in one run:
//   - the old program's: a new thread for each write, then passes of "sleep 1 ms, process the
//     events" until the answer has been handled;
//   - the first version of this program's: a new thread for each write, then passes that each
//     wait for a 1 ms precise timer;
//   - the program's own: SendCommand (the device's writer thread, the wait until an event or
//     its deadline).
// The first two write through a connection of their own to the same module, so the program's
// objects are left as they are.
#include "HidBackend.h"

#include <memory>
#include <mutex>

enum class ExchangeModel { OldProgram, ThreadPerWrite, Program };

class ExchangeModels {
public:
    // Opens the extra write connection to the device in use (TUSBData.Device).
    explicit ExchangeModels(HidBackend& backend);
    bool ready() const { return m_connection != nullptr; }

    // One CmdStatus exchange by the given model; returns when it is over.
    void exchange(ExchangeModel model);
    // The answer wait alone, as the model does it (limit in passes).
    static void waitForAnswer(ExchangeModel model, int limit);

private:
    void writeOnNewThread();

    // Shared with every write thread, which may outlive a wait: the mutex serialises them.
    struct Channel {
        std::mutex mutex;
        std::unique_ptr<HidConnection> connection; // guarded by mutex
    };
    std::shared_ptr<Channel> m_channel;
    HidConnection* m_connection = nullptr;
};
