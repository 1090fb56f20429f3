/*
 * Stores timed readings in parallel arrays and answers range queries over them for drawing and
 * statistics. Append puts a report into the arrays and into the last block of each summary level,
 * then discards old reports in whole top-level blocks, so report i always belongs to block i /
 * blockSize(level). Range queries turn times into indices by binary search and then walk those
 * blocks, dropping to single reports at the edges. A pending-gap flag, set by clear, by markGap or
 * by a long silence, is consumed by the next append, which marks that report as the start of a
 * segment.
 */
#include "ReadingSeries.h"

#include "StatusReport.h"

#include <algorithm>
#include <limits>

namespace chart {

// The order of the initialisers must match the Channel enum and that of the states array the Port
// enum, because both are indexed by position. Any nonzero state counts as on: Lamp and Relay on
// give 0x01 | 0x10 = 0x11.
Reading Reading::fromStatus(const TStatusReport& s) {
    Reading r;
    r.values = {int32_t(s.Current), s.Voltage, s.SupplyVoltage, int32_t(s.PortCounter)};
    const uint8_t states[PortCount] = {s.LampState, s.Input1State, s.Input2State,
                                       s.UsbState,  s.RelayState,  s.Out24VState};
    for (int p = 0; p < PortCount; ++p)
        if (states[p])
            r.ports |= uint8_t(1u << p);
    return r;
}

ReadingSeries::ReadingSeries(qint64 retentionMs, qint64 maxGapMs)
    : m_retentionMs(retentionMs), m_maxGapMs(maxGapMs) {}

void ReadingSeries::clear() {
    m_time.clear();
    for (auto& v : m_values)
        v.clear();
    m_ports.clear();
    for (auto& level : m_blocks)
        level.clear();
    m_events.clear();
    m_outages.clear();
    // The revision goes on counting instead of restarting, so a drawing made before the clear
    // cannot match the emptied series.
    m_gapPending = true;
    ++m_revision;
}

void ReadingSeries::append(qint64 timeMs, const Reading& reading) {
    // Keeps the times ascending, which every binary search here relies on; equal times are
    // allowed.
    if (!m_time.empty())
        timeMs = std::max(timeMs, m_time.back());
    // Taken before the push, so it is the index the new report will get; the block arithmetic
    // below depends on that.
    const qsizetype i = size();
    // A silent module is not disconnected, but what it did meanwhile is as unknown: the traces
    // break there as across an unplug.
    if (!m_gapPending && !m_time.empty() && timeMs - m_time.back() > m_maxGapMs) {
        m_outages.push_back({m_time.back(), timeMs});
        m_gapPending = true;
    }
    ++m_revision;
    // Only the six port bits are taken from the reading, since the top bit of the stored byte is
    // reserved for the segment mark.
    const uint8_t ports = uint8_t((reading.ports & 0x3F) | (m_gapPending ? SegmentBit : 0));
    m_gapPending = false;
    m_time.push_back(timeMs);
    for (int c = 0; c < ChannelCount; ++c)
        m_values[c].push_back(reading.values[c]);
    m_ports.push_back(ports);
    // Every level's last block takes the report; a report at a block's start opens a new block.
    for (int level = 0; level < Levels; ++level) {
        auto& blocks = m_blocks[level];
        // Report 16 opens a second block of 16 but only updates the blocks of 256 and 4096; report
        // 4096 opens one at every level. Index 0 opens all three, so back() below always has a
        // block.
        if (i % blockSize(level) == 0) {
            Block b;
            b.min = b.max = reading.values;
            for (int c = 0; c < ChannelCount; ++c)
                b.sum[c] = reading.values[c];
            b.portsOr = b.portsAnd = ports;
            blocks.push_back(b);
        } else {
            Block& b = blocks.back();
            for (int c = 0; c < ChannelCount; ++c) {
                b.min[c] = std::min(b.min[c], reading.values[c]);
                b.max[c] = std::max(b.max[c], reading.values[c]);
                b.sum[c] += reading.values[c];
            }
            b.portsOr |= ports;
            b.portsAnd &= ports;
        }
    }
    dropOld();
}

// With a longest gap of 500 and the last report at 10000, a call at 10800 records the outage 10000
// to 10800, and one at 10400 records none. The flag then keeps a second call, or the next append,
// from recording the same silence again.
void ReadingSeries::markGap(qint64 atMs) {
    if (!m_gapPending && !m_time.empty() && atMs - m_time.back() > m_maxGapMs) {
        m_outages.push_back({m_time.back(), atMs});
        ++m_revision;
    }
    m_gapPending = true;
}

void ReadingSeries::dropOld() {
    // Whole top-level blocks go, so every block stays aligned to its first report.
    const qsizetype step = blockSize(Levels - 1);
    qsizetype drop = 0;
    // The time tested is that of the first report that would remain, so nothing inside the
    // retention is lost. Requiring two whole steps leaves at least 4096 reports, which the front()
    // calls below need.
    while (drop + 2 * step <= size() && m_time.back() - m_time[size_t(drop + step)] > m_retentionMs)
        drop += step;
    if (drop == 0)
        return;
    // Report indices shift down by `drop` here, so an index obtained before an append may mean
    // another report after it.
    m_time.erase(m_time.begin(), m_time.begin() + drop);
    for (auto& v : m_values)
        v.erase(v.begin(), v.begin() + drop);
    m_ports.erase(m_ports.begin(), m_ports.begin() + drop);
    // A drop of 4096 reports removes 256, 16 and 1 blocks from the three levels.
    for (int level = 0; level < Levels; ++level)
        m_blocks[level].erase(m_blocks[level].begin(),
                              m_blocks[level].begin() + drop / blockSize(level));
    // Nothing before the first report is left to join to; its blocks must say so too.
    m_ports.front() |= SegmentBit;
    // Only portsOr needs the mark, because segment checks on blocks read that byte alone.
    for (auto& level : m_blocks)
        level.front().portsOr |= SegmentBit;
    const qint64 oldest = m_time.front();
    m_events.erase(m_events.begin(),
                   std::find_if(m_events.begin(), m_events.end(),
                                [oldest](const ChartEvent& e) { return e.timeMs >= oldest; }));
    // An outage that began before the oldest report but ended at or after it is kept.
    m_outages.erase(m_outages.begin(),
                    std::find_if(m_outages.begin(), m_outages.end(),
                                 [oldest](const Outage& o) { return o.toMs >= oldest; }));
}

void ReadingSeries::addEvent(qint64 timeMs, EventKind kind, const QString& text) {
    // Keeps events in time order for the binary search in firstEvent and the trimming in dropOld.
    if (!m_events.empty())
        timeMs = std::max(timeMs, m_events.back().timeMs);
    m_events.push_back({timeMs, kind, text});
    ++m_revision;
}

qsizetype ReadingSeries::lowerBound(qint64 timeMs) const {
    return std::lower_bound(m_time.begin(), m_time.end(), timeMs) - m_time.begin();
}

qsizetype ReadingSeries::nearest(qint64 timeMs) const {
    if (m_time.empty())
        return -1;
    const qsizetype i = lowerBound(timeMs);
    if (i == size())
        return i - 1;
    // A tie goes to the earlier report: between 100 and 200, time 150 gives 100 and 151 gives 200.
    if (i > 0 && timeMs - time(i - 1) <= time(i) - timeMs)
        return i - 1;
    return i;
}

size_t ReadingSeries::firstEvent(qint64 timeMs) const {
    return size_t(std::lower_bound(m_events.begin(), m_events.end(), timeMs,
                                   [](const ChartEvent& e, qint64 t) { return e.timeMs < t; }) -
                  m_events.begin());
}

void ReadingSeries::mergeSample(RangeSummary& into, qsizetype i) const {
    const uint8_t ports = m_ports[size_t(i)];
    // The first entry sets the extremes; comparing with the zeros of an empty summary would give a
    // false minimum or maximum.
    if (into.count == 0) {
        for (int c = 0; c < ChannelCount; ++c)
            into.min[c] = into.max[c] = m_values[c][size_t(i)];
        into.portsAnd = ports & 0x3F;
    } else {
        for (int c = 0; c < ChannelCount; ++c) {
            into.min[c] = std::min(into.min[c], m_values[c][size_t(i)]);
            into.max[c] = std::max(into.max[c], m_values[c][size_t(i)]);
        }
        into.portsAnd &= ports;
    }
    for (int c = 0; c < ChannelCount; ++c)
        into.sum[c] += m_values[c][size_t(i)];
    into.portsOr |= ports & 0x3F;
    into.segmentStart = into.segmentStart || (ports & SegmentBit);
    ++into.count;
}

void ReadingSeries::mergeBlock(RangeSummary& into, const Block& b, qsizetype count) {
    if (into.count == 0) {
        into.min = b.min;
        into.max = b.max;
        into.portsAnd = b.portsAnd & 0x3F;
    } else {
        for (int c = 0; c < ChannelCount; ++c) {
            into.min[c] = std::min(into.min[c], b.min[c]);
            into.max[c] = std::max(into.max[c], b.max[c]);
        }
        // No mask is needed, as the segment bit was cleared by the first merge and an AND cannot
        // set it again.
        into.portsAnd &= b.portsAnd;
    }
    for (int c = 0; c < ChannelCount; ++c)
        into.sum[c] += b.sum[c];
    into.portsOr |= b.portsOr & 0x3F;
    into.segmentStart = into.segmentStart || (b.portsOr & SegmentBit);
    into.count += count;
}

RangeSummary ReadingSeries::summarize(qsizetype from, qsizetype to) const {
    RangeSummary s;
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, size());
    qsizetype i = from;
    while (i < to) {
        // The largest whole block that starts here and ends inside the range, else one report.
        bool merged = false;
        for (int level = Levels - 1; level >= 0 && !merged; --level) {
            const qsizetype n = blockSize(level);
            // For 10 to 300 this takes reports 10 to 15 singly, seventeen blocks of 16 up to 288,
            // then 12 single reports: 35 steps for 290 reports. As `to` never exceeds size(), a
            // last block still being filled is never used.
            if (i % n == 0 && i + n <= to) {
                mergeBlock(s, m_blocks[level][size_t(i / n)], n);
                i += n;
                merged = true;
            }
        }
        if (!merged)
            mergeSample(s, i++);
    }
    return s;
}

RangeSummary ReadingSeries::summarizeTime(qint64 fromMs, qint64 toMs) const {
    return summarize(lowerBound(fromMs), lowerBound(toMs));
}

std::vector<Column> ReadingSeries::columns(qint64 fromMs, qint64 toMs, int width) const {
    if (width <= 0 || toMs <= fromMs)
        return std::vector<Column>(size_t(std::max(width, 0)));
    std::vector<qint64> bounds(size_t(width) + 1);
    // Multiplying before dividing spreads the rounding and makes the last bound exactly toMs: 0 to
    // 1000 in three columns gives 0, 333, 666, 1000.
    for (int c = 0; c <= width; ++c)
        bounds[size_t(c)] = fromMs + (toMs - fromMs) * c / width;
    return columns(bounds);
}

std::vector<Column> ReadingSeries::columns(const std::vector<qint64>& bounds) const {
    const int width = int(bounds.size()) - 1;
    std::vector<Column> out(size_t(std::max(width, 0)));
    if (width <= 0)
        return out;
    qsizetype i = lowerBound(bounds.front());
    for (int c = 0; c < width; ++c) {
        const qint64 end = bounds[size_t(c) + 1];
        // Columns are narrow: a short search from where the last one ended.
        const qsizetype j =
            std::lower_bound(m_time.begin() + i, m_time.end(), end) - m_time.begin();
        if (j > i) {
            out[size_t(c)].summary = summarize(i, j);
            out[size_t(c)].first = i;
            out[size_t(c)].last = j - 1;
        }
        i = j;
    }
    return out;
}

// Returns the first report from i on whose port differs from `state` or that starts a segment, or
// `end`. A block is skipped only if its OR and AND both equal the expected bits; an OR of 1 with
// an AND of 0 means a switch inside, so smaller blocks are tried.
qsizetype ReadingSeries::nextChange(qsizetype i, qsizetype end, uint8_t mask, bool state) const {
    const uint8_t uniform = state ? mask : 0;
    while (i < end) {
        bool skipped = false;
        for (int level = Levels - 1; level >= 0; --level) {
            const qsizetype n = blockSize(level);
            if (i % n != 0 || i + n > end)
                continue;
            const Block& b = m_blocks[level][size_t(i / n)];
            if ((b.portsOr & mask) == uniform && (b.portsAnd & mask) == uniform &&
                !(b.portsOr & SegmentBit)) {
                i += n;
                skipped = true;
                break;
            }
        }
        if (skipped)
            continue;
        const uint8_t p = m_ports[size_t(i)];
        if ((p & mask) != uniform || (p & SegmentBit))
            return i;
        ++i;
    }
    return end;
}

std::vector<Cycle> ReadingSeries::cycles(Port port, qint64 fromMs, qint64 toMs) const {
    std::vector<Cycle> out;
    const qsizetype begin = lowerBound(fromMs), end = lowerBound(toMs);
    if (begin >= end)
        return out;
    const uint8_t mask = uint8_t(1u << port);
    // The state at the start is only a baseline: a port already on there has no known rise, so its
    // first fall is ignored.
    bool state = m_ports[size_t(begin)] & mask;
    qsizetype rise = -1, fall = -1; // edges seen since the last gap
    for (qsizetype i = begin + 1; (i = nextChange(i, end, mask, state)) < end; ++i) {
        const bool now = m_ports[size_t(i)] & mask;
        if (m_ports[size_t(i)] & SegmentBit) {
            // What the output did while nothing was reported is unknown.
            rise = fall = -1;
        } else if (now) {
            // On at 1000, off at 1800 and on again at 3000 gives a cycle of 800 on and 1200 off.
            // The same rise then opens the next cycle.
            if (rise >= 0 && fall >= 0)
                out.push_back({time(rise), time(fall) - time(rise), time(i) - time(fall)});
            rise = i;
            fall = -1;
        } else if (rise >= 0) {
            fall = i;
        }
        state = now;
    }
    return out;
}

size_t ReadingSeries::memoryBytes() const {
    // Counts reserved capacity rather than used size, and leaves out events and outages.
    size_t bytes = m_time.capacity() * sizeof(qint64) + m_ports.capacity();
    for (const auto& v : m_values)
        bytes += v.capacity() * sizeof(int32_t);
    for (const auto& level : m_blocks)
        bytes += level.capacity() * sizeof(Block);
    return bytes;
}

} // namespace chart
