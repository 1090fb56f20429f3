// Standard input on Windows, where QSocketNotifier takes sockets only: a reader thread of its own
// blocks in the read and hands the bytes over to the main thread.
//
// Threads and ownership: the Inbox is shared (std::shared_ptr) by the console, on the main
// thread, and the reader thread. The reader appends what it read to `bytes` under `mutex` and
// wakes the console with a queued call of its invokable readInput(): only the method's name
// crosses through Qt, the bytes wait in the inbox, and one wake-up serves everything appended
// before the console takes it. The console takes the bytes under the same mutex.
//
// Bounded as the Linux console is: the reader reads again only while the console is not paused
// (lines still waiting to be carried out) and the inbox holds less than InboxLimit; otherwise it
// waits on `resume`, which pauseReading(false), the console taking the bytes and stopReading()
// signal.
//
// Shutdown: a blocking console read cannot be interrupted, so the thread is detached and never
// joined. When the console stops reading (end of input, quit) or goes, it clears `console` under
// the mutex; the reader checks it under the mutex before every wake-up, so it never posts to a
// console that is gone, and a wake-up already posted dies with the console (Qt drops the events
// pending for a destroyed object). The reader ends at the end of its input, at its first read
// after the console has stopped, or with the process.
#include "DemoConsole.h"

#include <QMetaObject>
#include <QString>

#include <windows.h>

#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// What the reader may have read ahead of the console: a flood waits in the pipe, not here.
constexpr qsizetype InboxLimit = 64 * 1024;

struct Inbox {
    std::mutex mutex;
    std::condition_variable resume; // the reader may read again, or should end
    DemoConsole* console = nullptr; // guarded by mutex; null once the console stopped reading
    QByteArray bytes;               // guarded by mutex; read, not yet taken
    bool ended = false;             // guarded by mutex; the input has ended
    bool woken = false;             // guarded by mutex; a wake-up is posted and not yet served
    bool paused = false;            // guarded by mutex; lines wait to be carried out
};

// One read of standard input as UTF-8; false at its end. A console gives UTF-16 text (what the
// operator types, in any code page); a pipe or a file gives its bytes, UTF-8 by convention.
bool readSome(HANDLE input, bool console, QByteArray& bytes) {
    DWORD count = 0;
    if (console) {
        wchar_t buffer[1024];
        if (!ReadConsoleW(input, buffer, DWORD(std::size(buffer)), &count, nullptr))
            return false;
        // Ctrl+Z at the start of a line is the console's end of input.
        if (count > 0 && buffer[0] == L'\x1a')
            return false;
        bytes = QString::fromWCharArray(buffer, qsizetype(count)).toUtf8();
        return true;
    }
    char buffer[4096];
    // A closed pipe reports ERROR_BROKEN_PIPE, a file its end as 0 bytes: both end the input.
    if (!ReadFile(input, buffer, sizeof buffer, &count, nullptr) || count == 0)
        return false;
    bytes = QByteArray(buffer, qsizetype(count));
    return true;
}

// The reader thread: owns nothing but its share of the inbox.
void readStandardInput(const std::shared_ptr<Inbox>& inbox, HANDLE input) {
    DWORD mode = 0;
    const bool console = GetFileType(input) == FILE_TYPE_CHAR && GetConsoleMode(input, &mode);
    for (bool more = true; more;) {
        {
            std::unique_lock<std::mutex> lock(inbox->mutex);
            inbox->resume.wait(lock, [&] {
                return !inbox->console || (!inbox->paused && inbox->bytes.size() < InboxLimit);
            });
            if (!inbox->console)
                return;
        }
        QByteArray bytes;
        more = readSome(input, console, bytes);
        std::lock_guard<std::mutex> lock(inbox->mutex);
        if (!inbox->console)
            return;
        // Crosses to the main thread: the bytes stay in the inbox, the call carries a name only.
        inbox->bytes += bytes;
        inbox->ended = !more;
        if (!inbox->woken) {
            inbox->woken = true;
            QMetaObject::invokeMethod(inbox->console, "readInput", Qt::QueuedConnection);
        }
    }
}

} // namespace

struct DemoConsole::Reader {
    std::shared_ptr<Inbox> inbox; // set by start()
};

DemoConsole::DemoConsole(DemoModules& modules, ReportTap& tap, std::function<void()> quit,
                         QObject* parent)
    : QObject(parent), m_modules(modules), m_tap(tap), m_quit(std::move(quit)),
      m_reader(std::make_unique<Reader>()) {}

DemoConsole::~DemoConsole() {
    stopReading();
}

bool DemoConsole::start() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return false;
    auto inbox = std::make_shared<Inbox>();
    inbox->console = this;
    m_reader->inbox = inbox;
    std::thread(readStandardInput, std::move(inbox), input).detach();
    return true;
}

void DemoConsole::stopReading() {
    if (!m_reader->inbox)
        return;
    {
        std::lock_guard<std::mutex> lock(m_reader->inbox->mutex);
        m_reader->inbox->console = nullptr;
    }
    m_reader->inbox->resume.notify_all();
}

void DemoConsole::pauseReading(bool paused) {
    if (!m_reader->inbox)
        return;
    {
        std::lock_guard<std::mutex> lock(m_reader->inbox->mutex);
        m_reader->inbox->paused = paused;
    }
    m_reader->inbox->resume.notify_all();
}

void DemoConsole::readInput() {
    QByteArray bytes;
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(m_reader->inbox->mutex);
        bytes = std::exchange(m_reader->inbox->bytes, {});
        ended = m_reader->inbox->ended;
        m_reader->inbox->woken = false;
    }
    m_reader->inbox->resume.notify_all(); // room in the inbox again
    takeBytes(bytes);
    if (ended)
        endOfInput();
}
