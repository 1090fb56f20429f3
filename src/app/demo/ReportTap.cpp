#include "ReportTap.h"

#include "Commands.h"
#include "StatusReport.h"

#include <QMetaObject>
#include <QObject>

#include <cstdio>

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
        return QStringLiteral("код %1").arg(uint8_t(b[1]));
    }
    // Data bytes follow the report ID.
    const auto at = [&](int offset) { return 1 + offset < b.size() ? uint8_t(b[1 + offset]) : 0; };
    const bool status = at(TStatusReport::oStatusMark) == StatusMarkValue;
    if (status && at(TStatusReport::oEndMark) == StatusMarkValue)
        return QStringLiteral("ответ");
    return status ? QStringLiteral("состояние") : QStringLiteral("прочий отчёт");
}

ReportTap::ReportTap(bool trace) : m_trace(trace) {}

void ReportTap::report(TrafficEntry::Direction direction, const uint8_t* data, size_t size) {
    TrafficEntry entry;
    entry.direction = direction;
    entry.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));

    std::lock_guard<std::mutex> lock(m_mutex);
    // Timed under the lock, so the lines come out in the order of their times.
    entry.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
    if (m_trace) {
        const QByteArray line = traceLine(entry);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    if (m_context) {
        // Crosses to the main thread: the queued call owns its copy of the entry and the sink.
        QMetaObject::invokeMethod(
            m_context, [sink = m_sink, entry] { sink(entry); }, Qt::QueuedConnection);
    }
}

void ReportTap::printLine(const QByteArray& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void ReportTap::setTrafficSink(QObject* context, std::function<void(const TrafficEntry&)> sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_context = context;
    m_sink = context ? std::move(sink) : nullptr;
}
