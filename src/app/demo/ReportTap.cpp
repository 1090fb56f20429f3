/*
 * Stamps each report with its time, prints it when tracing is on, and queues it when a viewer is
 * set. report() posts a wake-up as the queue turns non-empty; takeTraffic() empties it, so the
 * next report posts again. Output, queue and viewer share one mutex, while the two formatting
 * functions work on the entry alone.
 */
#include "ReportTap.h"

#include "Commands.h"
#include "StatusReport.h"

#include <QMetaObject>
#include <QObject>

#include <cstdio>
#include <utility>

QByteArray traceLine(const TrafficEntry& entry) {
    QByteArray line = QByteArray::number(entry.milliseconds, 'f', 3);
    line += entry.direction == TrafficEntry::Out ? " OUT " : " IN ";
    line += entry.bytes.toHex(' ').toUpper();
    line += '\n';
    return line;
}

QString describeReport(const TrafficEntry& entry) {
    const QByteArray& b = entry.bytes;
    if (entry.direction == TrafficEntry::Out) {
        if (b.size() < 2)
            return QStringLiteral("пустой");
        static constexpr struct {
            uint8_t code;
            const char* name;
        } Names[] = {
            {CmdStatus, "CmdStatus"},
            {Cmd24Volt, "Cmd24Volt"},
            {CmdLamp, "CmdLamp"},
            {CmdSettings, "CmdSettings"},
            {CmdRelay, "CmdRelay"},
            {CmdWakeRelay, "CmdWakeRelay"},
            {CmdWake24V, "CmdWake24V"},
            {CmdWakeRS232, "CmdWakeRS232"},
            {CmdWakeLamp, "CmdWakeLamp"},
            {CmdWriteCoef, "CmdWriteCoef"},
            {CmdWriteShunt, "CmdWriteShunt"},
        };
        for (const auto& n : Names)
            if (n.code == uint8_t(b[1]))
                return QLatin1String(n.name);
        // Shown in decimal: an unlisted 0x2A gives "код 42".
        return QStringLiteral("код %1").arg(uint8_t(b[1]));
    }
    // Data bytes follow the report ID.
    const auto at = [&](int offset) { return 1 + offset < b.size() ? uint8_t(b[1 + offset]) : 0; };
    // An offset past the end reads as 0, so a short report is not overrun: of 5 bytes, at(3) is
    // b[4] and at(4) is 0.
    const bool status = at(TStatusReport::oStatusMark) == StatusMarkValue;
    if (status && at(TStatusReport::oEndMark) == StatusMarkValue)
        return QStringLiteral("ответ");
    return status ? QStringLiteral("состояние") : QStringLiteral("прочий отчёт");
}

ReportTap::ReportTap(bool trace) : m_trace(trace) {}

void ReportTap::report(TrafficEntry::Direction direction, const uint8_t* data, size_t size) {
    TrafficEntry entry;
    entry.direction = direction;
    // A deep copy, made before the lock: the caller may reuse its buffer on return, and other
    // threads wait less.
    entry.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));

    std::lock_guard<std::mutex> lock(m_mutex);
    // Timed under the lock, so the lines come out in the order of their times.
    entry.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
    if (m_trace) {
        const QByteArray line = traceLine(entry);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    if (m_viewer) {
        // Crosses to the viewer's thread: the entry waits here under m_mutex; one wake-up is
        // enough for everything queued before the viewer takes it.
        m_pending.push_back(std::move(entry));
        // Posted under the lock, so once setTrafficViewer() has replaced a viewer, no new call
        // goes to the old one.
        if (m_pending.size() == 1)
            QMetaObject::invokeMethod(m_viewer, m_method, Qt::QueuedConnection);
    }
}

void ReportTap::printLine(const QByteArray& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void ReportTap::setTrafficViewer(QObject* viewer, const char* method) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_viewer = viewer;
    // Only the pointer is kept, so the name must outlive the feed, as a string literal does.
    m_method = viewer ? method : nullptr;
    // With entries left over, the next push would not bring the size to 1, and a new viewer would
    // not be woken.
    m_pending.clear();
}

std::vector<TrafficEntry> ReportTap::takeTraffic() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_pending, {});
}
