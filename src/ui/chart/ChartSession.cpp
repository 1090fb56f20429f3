/*
 * Stamps incoming reports and events with the clock, keeps them in one series in memory and, while
 * a recording is open, writes them to the file as CSV rows. The module's serial number is not
 * stored with each reading: a separate list of connection times tells which module a moment
 * belongs to. Each handler reads the clock once, so the series, the serial list and the file agree
 * on the time. Export builds its rows from the series and needs no recording.
 */
#include "ChartSession.h"

#include "ReadingRow.h"
#include "StatusReport.h"

#include <algorithm>

using namespace chart;

namespace {

// The switch has no default, so a compiler can warn when a new kind is left out.
readings::Event rowEvent(EventKind kind) {
    switch (kind) {
    case EventKind::Connected:
        return readings::Event::Connected;
    case EventKind::Disconnected:
        return readings::Event::Disconnected;
    case EventKind::CommunicationError:
        return readings::Event::CommunicationError;
    case EventKind::CommandSent:
        return readings::Event::CommandSent;
    case EventKind::ProfileApplied:
        return readings::Event::ProfileApplied;
    }
    return readings::Event::Connected;
}

} // namespace

// The series gets 25 hours, 90,000,000 ms, as its first limit, and two poll intervals as the
// longest gap between joined reports.
ChartSession::ChartSession(qint64 pollIntervalMs, QObject* parent)
    : QObject(parent), m_series(24LL * 3600 * 1000 + 3600 * 1000, 2 * pollIntervalMs) {}

ChartSession::~ChartSession() {
    QString ignored; // nothing is left to tell at exit; every row was checked when written
    m_record.close(&ignored);
}

QString ChartSession::serialAt(qint64 timeMs) const {
    // Finds the first connection later than timeMs and steps back one. With connections at 1000
    // and 5000, 4999 gives the first module, 5000 the second, and 999 an empty string. The list
    // must be in ascending time.
    const auto it =
        std::upper_bound(m_serials.begin(), m_serials.end(), timeMs,
                         [](qint64 t, const std::pair<qint64, QString>& s) { return t < s.first; });
    return it == m_serials.begin() ? QString() : std::prev(it)->second;
}

void ChartSession::statusReceived(const TStatusReport& status) {
    const QDateTime time = clock();
    m_series.append(time.toMSecsSinceEpoch(), Reading::fromStatus(status));
    // Totals in seconds: 1 h 2 min 3 s gives 3723.
    m_awakeSeconds = status.RunHours * 3600 + status.RunMinutes * 60 + status.RunSeconds;
    m_sleepSeconds = status.SleepHours * 3600 + status.SleepMinutes * 60 + status.SleepSeconds;
    if (m_record.isOpen())
        record(readings::csvRow(time, currentSerial(), status));
    emit changed();
}

void ChartSession::moduleConnected(const QString& serialNumber) {
    const QDateTime time = clock();
    // Listed before the event is recorded, because recordEvent() looks the serial number up by
    // this same time; otherwise the connection's row would carry the previous module's number.
    m_serials.emplace_back(time.toMSecsSinceEpoch(), serialNumber);
    m_series.markGap();
    m_series.addEvent(time.toMSecsSinceEpoch(), EventKind::Connected,
                      QStringLiteral("Подключён модуль %1").arg(serialNumber));
    recordEvent(time, EventKind::Connected);
    emit changed();
}

// The serial list is left alone, so the row for the disconnection, and rows up to the next
// connection, still name the module that left.
void ChartSession::moduleDisconnected() {
    const QDateTime time = clock();
    m_series.markGap(time.toMSecsSinceEpoch());
    m_series.addEvent(time.toMSecsSinceEpoch(), EventKind::Disconnected,
                      QStringLiteral("Модуль отключён"));
    recordEvent(time, EventKind::Disconnected);
    emit changed();
}

void ChartSession::communicationError(int errorCount) {
    const QDateTime time = clock();
    m_series.addEvent(time.toMSecsSinceEpoch(), EventKind::CommunicationError,
                      QStringLiteral("Ошибка связи (всего %1)").arg(errorCount));
    recordEvent(time, EventKind::CommunicationError);
    emit changed();
}

void ChartSession::commandSent(uint8_t command) {
    const QDateTime time = clock();
    m_series.addEvent(time.toMSecsSinceEpoch(), EventKind::CommandSent,
                      QStringLiteral("Отправлена команда %1").arg(command));
    recordEvent(time, EventKind::CommandSent);
    emit changed();
}

void ChartSession::profileApplied(const QString& profileName) {
    const QDateTime time = clock();
    m_series.addEvent(time.toMSecsSinceEpoch(), EventKind::ProfileApplied,
                      QStringLiteral("Применён профиль «%1»").arg(profileName));
    recordEvent(time, EventKind::ProfileApplied);
    emit changed();
}

bool ChartSession::startRecording(const QString& path, QString* error) {
    // A recording under way is closed first; if that fails, the new file is not opened and `error`
    // tells why.
    if (m_record.isOpen() && !stopRecording(error))
        return false;
    if (!m_record.open(path, readings::csvHeader(), error))
        return false;
    emit recordingChanged();
    return true;
}

bool ChartSession::stopRecording(QString* error) {
    const bool closed = m_record.close(error);
    // Sent whether or not the close succeeded, so listeners read the recording state again in both
    // cases.
    emit recordingChanged();
    return closed;
}

void ChartSession::recordEvent(const QDateTime& time, EventKind kind) {
    if (m_record.isOpen())
        record(readings::csvEventRow(time, serialAt(time.toMSecsSinceEpoch()), rowEvent(kind)));
}

void ChartSession::record(const QByteArray& rows) {
    QString error;
    if (m_record.append(rows, &error)) {
        // Sent for each row written, so a display of the file's size can keep up.
        emit recordingChanged();
        return;
    }
    // A file that took no row cannot be trusted with the next: the recording stops, loudly.
    QString ignored;
    // The close has its own message variable, so recordingFailed() reports the write error that
    // came first.
    m_record.close(&ignored);
    emit recordingChanged();
    emit recordingFailed(error);
}

// Merges two sequences ordered by time; `e` only moves forward, so no event is written twice. With
// events at 100 and 250, readings at 100 and 300 and the range [100, 300), the rows are event 100,
// reading 100, event 250.
QByteArray ChartSession::csv(qint64 fromMs, qint64 toMs) const {
    QByteArray out = readings::csvHeader();
    const qsizetype end = m_series.lowerBound(toMs);
    const std::vector<ChartEvent>& events = m_series.events();
    size_t e = m_series.firstEvent(fromMs);
    // Every event as its own row, in time order with the readings; an event stamped with the
    // same millisecond as a report goes first.
    auto eventsUntil = [&](qint64 untilMs) {
        // The second time limit keeps out an event exactly at toMs, which the final call would
        // otherwise let in.
        for (; e < events.size() && events[e].timeMs <= untilMs && events[e].timeMs < toMs; ++e)
            out += readings::csvEventRow(QDateTime::fromMSecsSinceEpoch(events[e].timeMs),
                                         serialAt(events[e].timeMs), rowEvent(events[e].kind));
    };
    for (qsizetype i = m_series.lowerBound(fromMs); i < end; ++i) {
        eventsUntil(m_series.time(i));
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(m_series.time(i));
        // Only the fields set below come from the series; the others keep the defaults of
        // TStatusReport.
        TStatusReport s;
        s.Current = uint16_t(m_series.value(Current, i));
        s.Voltage = m_series.value(Voltage, i);
        s.SupplyVoltage = m_series.value(SupplyVoltage, i);
        s.PortCounter = uint16_t(m_series.value(PortCounter, i));
        s.LampState = m_series.port(Lamp, i);
        s.Input1State = m_series.port(Input1, i);
        s.Input2State = m_series.port(Input2, i);
        s.UsbState = m_series.port(Upsh, i);
        s.RelayState = m_series.port(Relay, i);
        s.Out24VState = m_series.port(Out24V, i);
        out += readings::csvRow(time, serialAt(m_series.time(i)), s);
    }
    // Writes the events after the last reading, or all those in the range when it holds no
    // reading.
    eventsUntil(toMs);
    return out;
}
