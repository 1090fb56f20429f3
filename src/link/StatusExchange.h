#pragma once
// One request to a module and its status answer, in two halves: the seam over which the
// operations talk to a module, whether through a ModuleLink (korlctl, the station, the service)
// or through the window's own exchange. An object is used by one thread at a time.
#include "StatusReport.h"

#include <cstddef>
#include <cstdint>

enum class LinkError {
    None,
    WriteFailed,   // the device refused the report
    WriteTimedOut, // the write did not end within its limit
    NoAnswer,      // no status answer within the limit
    Gone,          // the module was unplugged
};

class StatusExchange {
public:
    virtual ~StatusExchange() = default;
    // Sends the request. An error ends the exchange there.
    virtual LinkError beginExchange(uint8_t command, const uint8_t* payload = nullptr,
                                    size_t length = 0) = 0;
    // Takes the answer to the request begun.
    virtual LinkError endExchange(TStatusReport* answer) = 0;
};
