#pragma once
// What the readings window shows and records, collected from the start of the program whether
// the window is open or not: the series of status reports, the events on the time axis, and the
// recording file. Fed by the main window's signals; main thread only.
#include "OutputFiles.h"
#include "ReadingSeries.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <utility>
#include <vector>

struct TStatusReport;

class ChartSession : public QObject {
    Q_OBJECT
public:
    // `pollIntervalMs`: how often the window asks for a report; a silence of more than two
    // intervals is an outage.
    explicit ChartSession(qint64 pollIntervalMs = 250, QObject* parent = nullptr);
    ~ChartSession() override;

    // The time a report or event is stamped with; tests set their own.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    const chart::ReadingSeries& series() const { return m_series; }
    // The serial number of the module that sent the report at timeMs.
    QString serialAt(qint64 timeMs) const;
    // The module's awake and sleep intervals from its last report, seconds; -1 before any.
    int awakeSeconds() const { return m_awakeSeconds; }
    int sleepSeconds() const { return m_sleepSeconds; }

    void statusReceived(const TStatusReport& status);
    void moduleConnected(const QString& serialNumber);
    void moduleDisconnected();
    void communicationError(int errorCount);
    void commandSent(uint8_t command);
    void profileApplied(const QString& profileName);

    // Every report from now on goes to `path` as a CSV row, flushed row by row; an existing file
    // of the same columns is continued. False with a message when the file cannot be used.
    bool startRecording(const QString& path, QString* error);
    bool stopRecording(QString* error);
    bool recording() const { return m_record.isOpen(); }
    qint64 recordedBytes() const { return m_record.size(); }
    QString recordingPath() const { return m_record.path(); }

    // The reports and events in [fromMs, toMs) as CSV rows in the recording's columns.
    QByteArray csv(qint64 fromMs, qint64 toMs) const;

signals:
    void changed();
    void recordingChanged();
    // The recording stopped because a row could not be written.
    void recordingFailed(const QString& message);

private:
    // The module connected last; its rows carry its serial number until the next one connects.
    QString currentSerial() const {
        return m_serials.empty() ? QString() : m_serials.back().second;
    }
    void record(const QByteArray& rows);
    void recordEvent(const QDateTime& time, chart::EventKind kind);

    chart::ReadingSeries m_series;
    std::vector<std::pair<qint64, QString>> m_serials; // from when on each module reported
    int m_awakeSeconds = -1, m_sleepSeconds = -1;
    RecordFile m_record;
};
