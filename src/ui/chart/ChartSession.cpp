/*
 * Collects the module's reports and events in one series in memory and, while a recording is open,
 * also writes reports and connection changes to a file as CSV rows. Each incoming signal is
 * stamped with the session's clock, added to the series and announced with changed(). Serial
 * numbers are kept with the time from which they apply, so an export can still name the module
 * behind an old row. A row that cannot be written ends the recording, while the series goes on.
 */
#include "ChartSession.h"

#include "ReadingRow.h"
#include "StatusReport.h"

#include <algorithm>

using namespace chart;

ChartSession::ChartSession(QObject* parent) : QObject(parent) {}

ChartSession::~ChartSession() {
    QString ignored; // nothing is left to tell at exit; every row was checked when written
    m_record.close(&ignored);
}

// upper_bound finds the first connection after timeMs, and the one before it applies. With
// connections at 100 and 500, time 300 gives the first serial number, 500 the second and 50 an
// empty text. The search needs the list in time order.
QString ChartSession::serialAt(qint64 timeMs) const {
    const auto it =
        std::upper_bound(m_serials.begin(), m_serials.end(), timeMs,
                         [](qint64 t, const std::pair<qint64, QString>& s) { return t < s.first; });
    return it == m_serials.begin() ? QString() : std::prev(it)->second;
}

void ChartSession::statusReceived(const TStatusReport& status) {
    const QDateTime time = clock();
    m_series.append(time.toMSecsSinceEpoch(), Reading::fromStatus(status));
    // For example, 5 h 30 min 0 s becomes 18000 + 1800 + 0 = 19800.
    m_awakeSeconds = status.RunHours * 3600 + status.RunMinutes * 60 + status.RunSeconds;
    m_sleepSeconds = status.SleepHours * 3600 + status.SleepMinutes * 60 + status.SleepSeconds;
    if (m_record.isOpen())
        record(readings::csvRow(time, currentSerial(), status));
    emit changed();
}

void ChartSession::moduleConnected(const QString& serialNumber) {
    const QDateTime time = clock();
    m_serials.emplace_back(time.toMSecsSinceEpoch(), serialNumber);
    m_series.markGap();
    m_series.addEvent(time.toMSecsSinceEpoch(), EventKind::Connected,
                      QStringLiteral("Подключён модуль %1").arg(serialNumber));
    if (m_record.isOpen())
        record(readings::csvEventRow(time, serialNumber, readings::Event::Connected));
    emit changed();
}

void ChartSession::moduleDisconnected() {
    const QDateTime time = clock();
    m_series.markGap();
    m_series.addEvent(time.toMSecsSinceEpoch(), EventKind::Disconnected,
                      QStringLiteral("Модуль отключён"));
    if (m_record.isOpen())
        record(readings::csvEventRow(time, currentSerial(), readings::Event::Disconnected));
    emit changed();
}

void ChartSession::communicationError(int errorCount) {
    // Unlike connects and disconnects, this event goes to the series only, not to the recording
    // file; the same holds for commands and profiles.
    m_series.addEvent(now(), EventKind::CommunicationError,
                      QStringLiteral("Ошибка связи (всего %1)").arg(errorCount));
    emit changed();
}

void ChartSession::commandSent(uint8_t command) {
    m_series.addEvent(now(), EventKind::CommandSent,
                      QStringLiteral("Отправлена команда %1").arg(command));
    emit changed();
}

void ChartSession::profileApplied(const QString& profileName) {
    m_series.addEvent(now(), EventKind::ProfileApplied,
                      QStringLiteral("Применён профиль «%1»").arg(profileName));
    emit changed();
}

bool ChartSession::startRecording(const QString& path, QString* error) {
    // The running recording is closed first. If the new file then cannot be opened, the old
    // recording has already ended.
    if (m_record.isOpen() && !stopRecording(error))
        return false;
    if (!m_record.open(path, readings::csvHeader(), error))
        return false;
    emit recordingChanged();
    return true;
}

bool ChartSession::stopRecording(QString* error) {
    const bool closed = m_record.close(error);
    emit recordingChanged();
    return closed;
}

void ChartSession::record(const QByteArray& rows) {
    QString error;
    if (m_record.append(rows, &error)) {
        // Sent for every row, as the recorded size changes even though the recording just goes on.
        emit recordingChanged();
        return;
    }
    // A file that took no row cannot be trusted with the next: the recording stops, loudly.
    QString ignored;
    m_record.close(&ignored);
    emit recordingChanged();
    emit recordingFailed(error);
}

QByteArray ChartSession::csv(qint64 fromMs, qint64 toMs) const {
    QByteArray out = readings::csvHeader();
    const qsizetype end = m_series.lowerBound(toMs);
    for (qsizetype i = m_series.lowerBound(fromMs); i < end; ++i) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(m_series.time(i));
        const QString serial = serialAt(m_series.time(i));
        // A gap becomes a Connected row with the time and serial number of the first report after
        // it. The very first report has nothing before it, hence i > 0.
        if (m_series.startsSegment(i) && i > 0)
            out += readings::csvEventRow(time, serial, readings::Event::Connected);
        // The report is rebuilt from the stored channels and ports so that csvRow() formats
        // exported and recorded rows alike.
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
        out += readings::csvRow(time, serial, s);
    }
    return out;
}
