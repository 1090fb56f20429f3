#pragma once
// The readings over time that the chart draws: storage, per-column decimation, statistics and the
// on/off durations of the switched outputs. No painting here. Main thread only.
//
// Storage is a struct of arrays (time in ms, three measurements and the counter as int32, the six
// ports as bits of one byte): about 30 bytes a report, so a day at 4 Hz (350 000 reports) takes
// about 11 MB. Summaries of 16, 256 and 4096 consecutive reports (min, max, sum, ports OR/AND) let
// any range be summarised from at most ~100 entries, so a redraw costs in proportion to the
// chart's width, not to the number of reports, and every extreme, even one report wide, is kept.
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

struct TStatusReport;

namespace chart {

enum Channel { Current, Voltage, SupplyVoltage, PortCounter, ChannelCount };
enum Port { Lamp, Input1, Input2, Upsh, Relay, Out24V, PortCount };

enum class EventKind { Connected, Disconnected, CommunicationError, CommandSent, ProfileApplied };

struct ChartEvent {
    qint64 timeMs = 0;
    EventKind kind = EventKind::Connected;
    QString text;
};

struct Reading {
    std::array<int32_t, ChannelCount> values{};
    uint8_t ports = 0; // bit n: Port n on
    static Reading fromStatus(const TStatusReport& status);
};

// What a range of reports holds.
struct RangeSummary {
    qsizetype count = 0;
    std::array<int32_t, ChannelCount> min{}, max{};
    std::array<int64_t, ChannelCount> sum{};
    uint8_t portsOr = 0;       // a port on anywhere in the range
    uint8_t portsAnd = 0;      // a port on everywhere in the range
    bool segmentStart = false; // a report after a gap lies in the range
    double mean(Channel c) const { return count ? double(sum[c]) / double(count) : 0.0; }
};

// One pixel column: its summary and the first and last report in it, to join the columns.
struct Column {
    RangeSummary summary;
    qsizetype first = -1, last = -1; // report indices; -1 when the column is empty
};

// A stretch while connected in which no report came for longer than the series' longest gap:
// from the last report before it to the first one after.
struct Outage {
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

// One finished cycle of an output: on at `onAtMs`, off `onMs` later, on again `offMs` after that.
struct Cycle {
    qint64 onAtMs = 0;
    qint64 onMs = 0;
    qint64 offMs = 0;
};

class ReadingSeries {
public:
    // Reports older than this before the newest are dropped (in steps of 4096 reports). Two
    // reports further apart than `maxGapMs` are not joined: the time between is an outage.
    explicit ReadingSeries(qint64 retentionMs = 24LL * 3600 * 1000 + 3600 * 1000,
                           qint64 maxGapMs = 500);

    // Times must not go back; a report at an earlier time than the last is stored at the last.
    void append(qint64 timeMs, const Reading& reading);
    // The next report starts a new segment: lines are not joined across, cycles not measured.
    void markGap() { m_gapPending = true; }
    // The same at `atMs` (an unplug): a silence before it longer than the longest gap is an
    // outage up to then.
    void markGap(qint64 atMs);
    void addEvent(qint64 timeMs, EventKind kind, const QString& text = {});
    void clear();

    qsizetype size() const { return qsizetype(m_time.size()); }
    qint64 time(qsizetype i) const { return m_time[size_t(i)]; }
    int32_t value(Channel c, qsizetype i) const { return m_values[c][size_t(i)]; }
    bool port(Port p, qsizetype i) const { return m_ports[size_t(i)] & (1u << p); }
    bool startsSegment(qsizetype i) const { return m_ports[size_t(i)] & SegmentBit; }
    const std::vector<ChartEvent>& events() const { return m_events; }
    const std::vector<Outage>& outages() const { return m_outages; }
    qint64 maxGapMs() const { return m_maxGapMs; }
    // Changes whenever anything is added or dropped, so a drawing of the series knows it is old.
    quint64 revision() const { return m_revision; }

    // Index of the first report at or after timeMs (size() when none).
    qsizetype lowerBound(qint64 timeMs) const;
    // The report nearest to timeMs, -1 when there is none.
    qsizetype nearest(qint64 timeMs) const;
    // Index of the first event at or after timeMs (events().size() when none): a day of a silent
    // module holds an event for every missed answer, too many to scan on every redraw.
    size_t firstEvent(qint64 timeMs) const;

    RangeSummary summarize(qsizetype from, qsizetype to) const;
    RangeSummary summarizeTime(qint64 fromMs, qint64 toMs) const;
    // `width` columns over [fromMs, toMs): column c covers its share of the time, so every report
    // in the range falls in exactly one column.
    std::vector<Column> columns(qint64 fromMs, qint64 toMs, int width) const;
    // One column between each two neighbouring times of `bounds` (ascending).
    std::vector<Column> columns(const std::vector<qint64>& bounds) const;
    // The finished on/off cycles of `port` that lie wholly in [fromMs, toMs), oldest first.
    std::vector<Cycle> cycles(Port port, qint64 fromMs, qint64 toMs) const;

    size_t memoryBytes() const;

private:
    static constexpr uint8_t SegmentBit = 0x80;
    static constexpr int Levels = 3;
    static constexpr qsizetype Fan = 16; // reports per level-0 block; each level 16 times more

    struct Block {
        std::array<int32_t, ChannelCount> min, max;
        std::array<int64_t, ChannelCount> sum;
        uint8_t portsOr, portsAnd;
    };
    static qsizetype blockSize(int level) { return Fan << (4 * level); }
    void mergeSample(RangeSummary& into, qsizetype i) const;
    static void mergeBlock(RangeSummary& into, const Block& b, qsizetype count);
    qsizetype nextChange(qsizetype i, qsizetype end, uint8_t mask, bool state) const;
    void dropOld();

    qint64 m_retentionMs;
    qint64 m_maxGapMs;
    quint64 m_revision = 0;
    std::vector<Outage> m_outages;
    std::vector<qint64> m_time;
    std::array<std::vector<int32_t>, ChannelCount> m_values;
    std::vector<uint8_t> m_ports;
    std::array<std::vector<Block>, Levels> m_blocks;
    std::vector<ChartEvent> m_events;
    bool m_gapPending = true;
};

} // namespace chart
