#pragma once
// ModuleLink: one module spoken to synchronously, for programs without the window's event loop.
// Every request first drains what is waiting (an answer names no request, so a late answer to an
// earlier one must not be taken for this one's), writes with a time limit and reads until a
// status answer comes or its limit passes.
//
// Threads: a link is used by one thread at a time (its owner), which reads on the read handle.
// Writes run on the link's own write worker, which shares the write handle (std::shared_ptr) and
// gets each report as a copy of its own, so a write still blocked in the device after its limit
// never sees the next report and never touches a closed handle; the owner waits for each on a
// std::future with wait_for, and a later report waits behind a stalled one. One worker for the
// link's life rather than one per report: starting a thread cost more than the whole exchange
// with many modules at once.
#include "HidBackend.h"
#include "StatusReport.h"

#include <chrono>
#include <cstdint>
#include <memory>

enum class LinkError {
    None,
    WriteFailed,   // the device refused the report
    WriteTimedOut, // the write did not end within its limit
    NoAnswer,      // no status answer within the limit
    Gone,          // the module was unplugged
};

struct LinkTiming {
    std::chrono::milliseconds writeLimit{3000};
    std::chrono::milliseconds answerLimit{3000};
};

class ModuleLink {
public:
    // Opens the device twice: one handle to read, one to write. Null with `error` set when it
    // cannot. Call where the backend allows opening (the main thread).
    static std::unique_ptr<ModuleLink> open(HidBackend& backend, const HidDeviceInfo& info,
                                            HidOpenError* error, LinkTiming timing = {});
    ModuleLink(std::unique_ptr<HidConnection> reader, std::unique_ptr<HidConnection> writer,
               LinkTiming timing = {});
    ~ModuleLink();
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

    // Reads and drops every report already waiting. Returns how many there were.
    int drain();
    // Writes report ID 0, the command and the payload (at most 63 bytes), zero-padded.
    LinkError write(uint8_t command, const uint8_t* payload = nullptr, size_t length = 0);
    // Reads until a report whose EndMark and StatusMark are both 13, at most the answer limit.
    LinkError readAnswer(TStatusReport* answer);
    // drain, write, readAnswer.
    LinkError exchange(uint8_t command, TStatusReport* answer, const uint8_t* payload = nullptr,
                       size_t length = 0);

    // Identity strings as the device reports them (the owner's thread).
    QString manufacturer();
    QString product();
    QString serialNumber();
    bool isGone() const;
    const LinkTiming& timing() const { return m_timing; }

private:
    struct WriteChannel;
    std::unique_ptr<HidConnection> m_reader;
    std::shared_ptr<WriteChannel> m_writer;
    LinkTiming m_timing;
};

// Text for people, in Russian.
QString linkErrorText(LinkError error);
