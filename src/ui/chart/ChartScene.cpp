#include "ChartScene.h"

#include "FloatFormat.h"
#include "PrintableText.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace chart {

qint64 ColumnGrid::columnOf(qint64 timeMs) const {
    // The last n with floor(n * span / width) <= timeMs, i.e. n * span < (timeMs + 1) * width.
    const qint64 a = (timeMs + 1) * m_width;
    const qint64 q = a >= 0 ? (a + m_span - 1) / m_span : -((-a) / m_span);
    return q - 1;
}

namespace {

// The next tick step of 1, 2 or 5 times a power of ten.
double nextStep(double step) {
    const double p = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / p;
    return m < 1.5 ? 2 * p : m < 3.5 ? 5 * p : 10 * p;
}

// The smallest such step of at least `minStep`, and never below 1: readings are whole numbers.
double niceStep(double minStep) {
    double step = 1;
    while (step < minStep)
        step = nextStep(step);
    return step;
}

qint64 timeStep(qint64 minStepMs) {
    static const qint64 steps[] = {1000,    2000,    5000,     10000,    15000,    30000,
                                   60000,   120000,  300000,   600000,   900000,   1800000,
                                   3600000, 7200000, 10800000, 21600000, 43200000, 86400000};
    for (qint64 s : steps)
        if (s >= minStepMs)
            return s;
    return steps[std::size(steps) - 1];
}

} // namespace

ValueScale valueScale(qint64 min, qint64 max, bool any, int heightPx, int minSpacingPx) {
    const double dataLo = any ? double(min) : 0, dataHi = any ? double(max) : 1;
    const double pad = (dataHi - dataLo) * 0.04;
    const int maxTicks = std::max(3, heightPx / std::max(1, minSpacingPx) + 1);
    ValueScale s;
    s.step = niceStep((dataHi - dataLo) / (maxTicks - 1));
    for (;;) {
        s.lo = std::floor((dataLo - pad) / s.step) * s.step;
        if (dataLo >= 0) // no ticks below zero for readings that never are
            s.lo = std::max(s.lo, 0.0);
        s.hi = std::ceil((dataHi + pad) / s.step) * s.step;
        if ((s.hi - s.lo) / s.step + 1 <= maxTicks + 0.5)
            break;
        s.step = nextStep(s.step);
    }
    // A flat trace gets a tick above and below it; a range of one step another above.
    for (bool top = true; (s.hi - s.lo) / s.step + 1 < 2.5; top = !top) {
        if (dataLo >= 0 && s.lo - s.step < 0)
            top = true;
        (top ? s.hi : s.lo) += top ? s.step : -s.step;
    }
    for (double v = s.lo; v <= s.hi + s.step / 2; v += s.step)
        s.ticks.push_back(v);
    return s;
}

QString numberText(double value) {
    // Whole numbers and tenths: round first, so that 12513.65 shows as 12513,7 and not with the
    // binary fraction's fifteen digits.
    return FloatToStrGeneral(static_cast<long double>(std::round(value * 10) / 10));
}

std::vector<TimeTick> timeTicks(const ColumnGrid& grid, qint64 firstColumn, int minSpacingPx) {
    std::vector<TimeTick> out;
    const qint64 from = grid.start(firstColumn), to = grid.start(firstColumn + grid.width());
    const qint64 step = timeStep(minSpacingPx * grid.spanMs() / std::max(1, grid.width()));
    const QString format = step >= 60000 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss");
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(from).date();
    const bool days = QDateTime::fromMSecsSinceEpoch(to - 1).date() != firstDay;
    // Ticks fall on whole steps of local time; the offset is taken at each tick, so that a
    // change of summer time moves the following ones.
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc() * 1000LL;
    QDate lastDay;
    bool datedWhole = false; // a dated label that fits has been given
    for (qint64 t = ((from + offset) / step + 1) * step - offset; t < to; t += step) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(t);
        const int column = int(grid.columnOf(t) - firstColumn);
        if (column < 0 || column >= grid.width())
            continue;
        QString label = local.toString(format);
        // A tick at the very left has no room for its label: the next one then names the day.
        const bool fits = column >= minSpacingPx / 2;
        if (days && ((fits && !datedWhole) || (lastDay.isValid() && local.date() != lastDay))) {
            label = local.toString(QStringLiteral("dd.MM ")) + label;
            datedWhole = datedWhole || fits;
        }
        lastDay = local.date();
        out.push_back({t, column, label});
    }
    return out;
}

std::vector<OutageSpan> outageSpans(const ReadingSeries& series, const ColumnGrid& grid,
                                    qint64 firstColumn, qint64 nowMs) {
    std::vector<OutageSpan> out;
    const int width = grid.width();
    auto add = [&](qint64 fromMs, qint64 toMs, bool open) {
        // The columns strictly between the report before and the one after.
        const int a = int(std::clamp<qint64>(grid.columnOf(fromMs) + 1 - firstColumn, 0, width));
        const int b = int(std::clamp<qint64>(grid.columnOf(toMs) - firstColumn, 0, width));
        if (b > a)
            out.push_back({a, b, open});
    };
    const qint64 from = grid.start(firstColumn), to = grid.start(firstColumn + width);
    const std::vector<Outage>& outages = series.outages();
    auto it = std::lower_bound(outages.begin(), outages.end(), from,
                               [](const Outage& o, qint64 t) { return o.toMs < t; });
    for (; it != outages.end() && it->fromMs < to; ++it)
        add(it->fromMs, it->toMs, false);
    // Still no report: an outage going on, unless the module has gone since its last report.
    if (series.size() > 0) {
        const qint64 last = series.time(series.size() - 1);
        const auto& events = series.events();
        const bool gone =
            std::any_of(events.begin() + qsizetype(series.firstEvent(last)), events.end(),
                        [](const ChartEvent& e) { return e.kind == EventKind::Disconnected; });
        if (!gone && nowMs - last > series.maxGapMs())
            add(last, nowMs + 1, true);
    }
    return out;
}

QString eventLetter(EventKind kind) {
    switch (kind) {
    case EventKind::Connected:
        return QStringLiteral("П");
    case EventKind::Disconnected:
        return QStringLiteral("О");
    case EventKind::CommunicationError:
        return QStringLiteral("!");
    case EventKind::CommandSent:
        return QStringLiteral("К");
    case EventKind::ProfileApplied:
        return QStringLiteral("Ф");
    }
    return {};
}

namespace {

void relabel(EventMark& m, const std::function<int(const QString&)>& textWidth, int width) {
    if (m.count == 1) {
        m.label = eventLetter(m.kinds.front());
    } else {
        m.label.clear();
        for (EventKind k : m.kinds)
            m.label += eventLetter(k);
        m.label += QStringLiteral("×%1").arg(m.count);
    }
    m.labelWidth = std::min(width, textWidth(m.label) + 2);
    const int middle = (m.columns.front() + m.columns.back()) / 2;
    m.labelLeft = std::clamp(middle - m.labelWidth / 2, 0, width - m.labelWidth);
}

void join(EventMark& into, const EventMark& other) {
    into.count += other.count;
    for (size_t i = 0; i < other.columns.size(); ++i)
        if (into.columns.back() != other.columns[i]) {
            into.columns.push_back(other.columns[i]);
            into.columnKinds.push_back(other.columnKinds[i]);
        }
    for (EventKind k : other.kinds)
        if (std::find(into.kinds.begin(), into.kinds.end(), k) == into.kinds.end())
            into.kinds.push_back(k);
    std::sort(into.kinds.begin(), into.kinds.end());
}

} // namespace

std::vector<EventMark> eventMarks(const ReadingSeries& series, const ColumnGrid& grid,
                                  qint64 firstColumn,
                                  const std::function<int(const QString&)>& textWidth, int gapPx) {
    std::vector<EventMark> marks;
    const int width = grid.width();
    const qint64 from = grid.start(firstColumn), to = grid.start(firstColumn + width);
    const std::vector<ChartEvent>& events = series.events();
    for (size_t i = series.firstEvent(from); i < events.size() && events[i].timeMs < to; ++i) {
        EventMark m;
        m.column = int(grid.columnOf(events[i].timeMs) - firstColumn);
        m.columns = {m.column};
        m.columnKinds = {events[i].kind};
        m.firstEvent = i;
        m.count = 1;
        m.kinds = {events[i].kind};
        relabel(m, textWidth, width);
        marks.push_back(std::move(m));
        // Joining can widen a label into the one before: join until they stand apart.
        while (marks.size() >= 2) {
            EventMark& before = marks[marks.size() - 2];
            if (marks.back().labelLeft >= before.labelLeft + before.labelWidth + gapPx)
                break;
            join(before, marks.back());
            marks.pop_back();
            relabel(marks.back(), textWidth, width);
        }
    }
    return marks;
}

QStringList markLines(const ReadingSeries& series, const EventMark& mark, int maxLines) {
    QStringList lines;
    const size_t shown =
        mark.count <= size_t(maxLines) ? mark.count : size_t(std::max(1, maxLines - 1));
    for (size_t i = mark.firstEvent; i < mark.firstEvent + shown; ++i) {
        const ChartEvent& e = series.events()[i];
        lines << QDateTime::fromMSecsSinceEpoch(e.timeMs).toString(QStringLiteral("HH:mm:ss.zzz")) +
                     QStringLiteral("  ") + printable(e.text);
    }
    if (shown < mark.count)
        lines << QStringLiteral("… и ещё %1").arg(mark.count - shown);
    return lines;
}

} // namespace chart
