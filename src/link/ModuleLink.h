#pragma once
// ModuleLink: one module spoken to synchronously, for programs without the window's event loop.
// Every request first drains what is waiting (an answer names no request, so a late answer to an
// earlier one must not be taken for this one's), writes with a time limit and reads until a
// status answer comes or its limit passes.
//
// Threads: a link is used by one thread at a time (its owner), which reads on the read handle.
// Writes go through the device layer's HidWriter: one writer thread for the link's life that owns
// the write handle and takes one report at a time as a copy of its own; the owner waits for each
// with the write limit. A write asked for while the previous one still hangs in the device is
// refused at once (a time-out), never queued, so nothing is left to go out after the link (and
// then its lock) is gone; a writer still stuck in the device then ends on its own. Links given a
// HidWritePool write on its shared threads instead of a thread each.
#include "HidBackend.h"
#include "HidWriter.h"
#include "StatusExchange.h"
#include "StatusReport.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct LinkTiming {
    std::chrono::milliseconds writeLimit{3000};
    std::chrono::milliseconds answerLimit{3000};
};

class ModuleLink : public StatusExchange {
public:
    // Opens the device twice: one handle to read, one to write. Null with `error` set when it
    // cannot. Call where the backend allows opening (the main thread).
    static std::unique_ptr<ModuleLink> open(HidBackend& backend, const HidDeviceInfo& info,
                                            HidOpenError* error, LinkTiming timing = {},
                                            std::shared_ptr<HidWritePool> pool = nullptr);
    ModuleLink(std::unique_ptr<HidConnection> reader, std::unique_ptr<HidConnection> writer,
               LinkTiming timing = {}, std::shared_ptr<HidWritePool> pool = nullptr);
    ~ModuleLink() override;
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
    // exchange() in two halves, so that one thread can have requests out to several modules at
    // once: begin drains and hands the report to the writer; end waits for the write (within its
    // limit from the hand-over), then reads the answer (within its limit from the write's end).
    // An error from begin ends the exchange there.
    LinkError beginExchange(uint8_t command, const uint8_t* payload = nullptr,
                            size_t length = 0) override;
    LinkError endExchange(TStatusReport* answer) override;

    // Identity strings as the device reports them (the owner's thread).
    QString manufacturer();
    QString product();
    QString serialNumber();
    bool isGone() const;
    const LinkTiming& timing() const { return m_timing; }

private:
    std::vector<uint8_t> outReport(uint8_t command, const uint8_t* payload, size_t length) const;
    LinkError writeError(HidWriteStatus status);
    LinkError readAnswerUntil(TStatusReport* answer,
                              std::chrono::steady_clock::time_point deadline);

    std::unique_ptr<HidConnection> m_reader;
    std::unique_ptr<HidWriter> m_writer;
    LinkTiming m_timing;
    bool m_writeGone = false; // a write failed because the device is gone (the owner's thread)
    std::chrono::steady_clock::time_point m_writeDeadline; // the owner's: of the exchange begun
};

// Text for people, in Russian.
QString linkErrorText(LinkError error);
