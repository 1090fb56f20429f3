/*
 * Turns one status report or one event into a finished line of text, as CSV or JSON. The functions
 * keep no state, and each result ends in a newline, so lines can be appended to a file as they
 * are. The CSV functions agree on columns by position alone: a column added to csvHeader must also
 * be added at the same place in csvRow and csvEventRow. JSON values go by name instead.
 */
#include "ReadingRow.h"

#include "CsvCell.h"
#include "IsoTimeText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace readings {
namespace {

// The serial number comes from the device: quoted and defused as every cell people open.
QByteArray csvText(const QString& text) {
    return csvCell(text).toUtf8();
}

const char* eventName(Event event) {
    switch (event) {
    case Event::Disconnected:
        return "disconnected";
    case Event::Connected:
        return "connected";
    case Event::FileRestarted:
        return "file-restarted";
    case Event::CommunicationError:
        return "communication_error";
    case Event::CommandSent:
        return "command";
    case Event::ProfileApplied:
        return "profile";
    }
    // Reached only by a value outside the enumerators; its event column would be empty, as in a
    // reading.
    return "";
}

} // namespace

QByteArray csvHeader() {
    return "time,serial,current_ma,voltage_mv,supply_voltage_mv,lamp,input1,input2,upsh,relay,"
           "out24v,port_counter,event\n";
}

QByteArray csvRow(const QDateTime& time, const QString& serial, const TStatusReport& s) {
    QByteArray row = isoTimeText(time).toUtf8() + ',' + csvText(serial);
    for (long long v : {(long long)s.Current, (long long)s.Voltage, (long long)s.SupplyVoltage})
        row += ',' + QByteArray::number(v);
    // Any non-zero port byte becomes 1, so a raw 2 or 255 reads the same as 1.
    for (uint8_t port :
         {s.LampState, s.Input1State, s.Input2State, s.UsbState, s.RelayState, s.Out24VState})
        row += port ? ",1" : ",0";
    // The last comma opens the event column and leaves it empty, which completes the header's
    // thirteen columns.
    row += ',' + QByteArray::number(s.PortCounter) + ",\n";
    return row;
}

QByteArray csvEventRow(const QDateTime& time, const QString& serial, Event event) {
    // The commas end the serial and leave ten columns empty, so the name lands in the thirteenth,
    // under event.
    return isoTimeText(time).toUtf8() + ',' + csvText(serial) + ",,,,,,,,,,," + eventName(event) +
           '\n';
}

// QJsonObject keeps its keys sorted, so they are written alphabetically and not in the order
// listed here; a reader must go by name. The serial goes in as it is, because QJsonDocument does
// the escaping.
QByteArray jsonLine(const QDateTime& time, const QString& serial, const TStatusReport& s) {
    const QJsonObject o{{QStringLiteral("time"), isoTimeText(time)},
                        {QStringLiteral("serial"), serial},
                        {QStringLiteral("current_ma"), int(s.Current)},
                        {QStringLiteral("voltage_mv"), int(s.Voltage)},
                        {QStringLiteral("supply_voltage_mv"), int(s.SupplyVoltage)},
                        {QStringLiteral("lamp"), s.LampState ? 1 : 0},
                        {QStringLiteral("input1"), s.Input1State ? 1 : 0},
                        {QStringLiteral("input2"), s.Input2State ? 1 : 0},
                        {QStringLiteral("upsh"), s.UsbState ? 1 : 0},
                        {QStringLiteral("relay"), s.RelayState ? 1 : 0},
                        {QStringLiteral("out24v"), s.Out24VState ? 1 : 0},
                        {QStringLiteral("port_counter"), int(s.PortCounter)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// Only these lines have an "event" key, and they omit the measurements instead of writing zeros,
// so the key tells the two kinds apart.
QByteArray jsonEventLine(const QDateTime& time, const QString& serial, Event event) {
    const QJsonObject o{{QStringLiteral("time"), isoTimeText(time)},
                        {QStringLiteral("serial"), serial},
                        {QStringLiteral("event"), QLatin1String(eventName(event))}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace readings
