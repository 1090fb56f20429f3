#include "HidReader.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>

void HidHandOverQueue::post(std::shared_ptr<HidHandOver> slot) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(slot));
    }
    // Crosses to the main thread: only the target and the method name travel through Qt's queue;
    // the slot itself was handed over under m_mutex above. A call still queued when the target
    // is destroyed is discarded by Qt, and the queued slot goes with this object.
    QMetaObject::invokeMethod(m_target, m_method, Qt::QueuedConnection);
}

void HidHandOverQueue::takeAndDeliver() {
    std::shared_ptr<HidHandOver> slot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
            return;
        slot = std::move(m_queue.front());
        m_queue.pop_front();
    }
    std::vector<uint8_t> report;
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        // A reader stopped after posting (unplug, shutdown): its report is dropped here, so
        // nothing of a closed device reaches the window.
        if (slot->stopped || !slot->pending)
            return;
        report = slot->report; // the reader leaves it alone while pending is set
    }
    // Releases the reader however the handler ends, also if it stopped the reader meanwhile.
    struct Release {
        HidHandOver& slot;
        ~Release() {
            {
                std::lock_guard<std::mutex> lock(slot.mutex);
                slot.pending = false;
            }
            slot.cv.notify_all();
        }
    } release{*slot};
    slot->deliver(report.data(), int(report.size()));
}

HidReader::HidReader(std::unique_ptr<HidConnection> connection, int inputLength,
                     std::shared_ptr<HidHandOverQueue> queue,
                     std::function<void(const uint8_t*, int)> deliver, std::atomic<bool>& goneFlag)
    : m_slot(std::make_shared<HidHandOver>()) {
    m_slot->deliver = std::move(deliver);
    // The connection moves to the thread, which alone uses and closes it. The slot and the queue
    // are shared with it; starting the thread publishes deliver to it.
    m_thread = std::thread(&HidReader::run, std::move(connection), inputLength, m_slot,
                           std::move(queue), &goneFlag);
}

HidReader::~HidReader() {
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

void HidReader::requestStop() {
    {
        std::lock_guard<std::mutex> lock(m_slot->mutex);
        m_slot->stopped = true;
    }
    m_slot->cv.notify_all();
}

void HidReader::run(std::unique_ptr<HidConnection> connection, int inputLength,
                    std::shared_ptr<HidHandOver> slot, std::shared_ptr<HidHandOverQueue> queue,
                    std::atomic<bool>* goneFlag) {
    // Read thread. Ends when stopped; the stop is seen at the latest after one read time-out.
    std::vector<uint8_t> buffer(size_t(std::max(inputLength, 1)));
    const auto stopped = [&] { return slot->stopped; };
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(slot->mutex);
            if (slot->stopped)
                break;
        }
        const int n = connection->read(buffer.data(), buffer.size(), ReadTimeoutMs);
        if (n < 0) {
            // Never reported; a vanished device is marked for the next scan (atomic flag, read
            // by the main thread), and the read is tried again after the pause.
            if (connection->isGone())
                goneFlag->store(true);
            std::unique_lock<std::mutex> lock(slot->mutex);
            slot->cv.wait_for(lock, std::chrono::milliseconds(RetrySleepMs), stopped);
            continue;
        }
        if (n == 0)
            continue;
        std::unique_lock<std::mutex> lock(slot->mutex);
        if (slot->stopped)
            break;
        slot->report.assign(buffer.begin(), buffer.begin() + std::min<size_t>(n, buffer.size()));
        slot->pending = true;
        lock.unlock();
        queue->post(slot);
        // Wait for the main thread's handler, or for the stop that drops the report.
        lock.lock();
        slot->cv.wait(lock, [&] { return slot->stopped || !slot->pending; });
    }
    connection.reset(); // the read handle is closed on the thread that used it
}
