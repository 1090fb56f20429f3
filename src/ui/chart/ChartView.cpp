/*
 * Draws a series of readings as four stacked value panes, a lane for each port and a time axis
 * with event marks. A repaint first works out a Frame, the layout of the whole picture, and
 * compares it with the frame the cached pixmap was drawn from. The pixmap is then reused, scrolled
 * with only its edges redrawn, or drawn whole, and the cursor goes over it on the widget alone.
 * Mouse and wheel input only change the span, the end time or the cursor position and ask for a
 * repaint. paint() draws the same layout on another painter without the cache.
 */
#include "ChartView.h"

#include "PrintableText.h"
#include "ReadingSeries.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

using namespace chart;

namespace {

// The 34 px under the plot hold two rows of text: time labels from 4 to 18 px below the plot's
// bottom line and event labels from 18 to 32.
constexpr int LeftMargin = 78, RightMargin = 12, TopMargin = 6, AxisHeight = 34;
constexpr int PortLane = 16;
constexpr int TitleHeight = 14;  // a strip above each pane for its title, clear of the traces
constexpr int LabelSpacing = 14; // least room between value labels
constexpr int TimeLabelSpacing = 90;
constexpr int MarkGap = 3; // least room between two event labels
constexpr int MarkTooltipLines = 20;

struct Pane {
    const char* title;
    Channel channel;
    QColor colour;
    int share; // of the analog height, percent
};
// Drawn from top to bottom in this order; the first pane also carries the outage labels. The
// shares add up to 100, and a larger sum would push the last pane into the port lanes.
const Pane Panes[] = {{"Ток, мА", Current, QColor(0xC0, 0x30, 0x20), 34},
                      {"Напряжение, мВ", Voltage, QColor(0x20, 0x50, 0xC0), 24},
                      {"Напряжение питания, мВ", SupplyVoltage, QColor(0x10, 0x80, 0x40), 24},
                      {"Счётчик", PortCounter, QColor(0x60, 0x40, 0x90), 18}};
// Indexed by port number, which also selects the port's bit in a column's summary.
const char* const PortTitles[PortCount] = {"Лампа", "Вход 1", "Вход 2", "УПШ", "Реле", "24 В"};

const QColor OutageShade(0xE0, 0x80, 0x00, 40);
const QColor OutageText(0xA0, 0x50, 0x00);
const QColor MixedMarks(0x50, 0x50, 0x50);

QColor markColour(const EventMark& m) {
    return m.kinds.size() == 1 ? ChartView::eventColour(m.kinds.front()) : MixedMarks;
}

// frame() measures labels in this font and the drawing code must use the same one, or the stored
// widths no longer fit the text. The fixed 14 px strips also count on its pixel size.
QFont chartFont(QFont font) {
    font.setPixelSize(11);
    return font;
}

// An outage's label starts at the outage and stays inside the plot; wider than a short outage.
int outageLabelLeft(int outageLabelWidth, int width, const OutageSpan& o) {
    // In a plot 500 wide, a 60 px label for an outage at column 480 moves from 483 back to 440. A
    // plot narrower than the label gives 0.
    return std::clamp(o.fromColumn + 3, 0, std::max(0, width - outageLabelWidth));
}

// Where the panes, the port lanes and the axis lie in a picture of `area`.
struct Geometry {
    QRect plot;
    std::array<QRect, std::size(Panes)> traces; // each pane's frame, its title strip above it
    QRect ports;
    int axisTop = 0;
    explicit Geometry(const QRect& area) {
        plot = area.adjusted(LeftMargin, TopMargin, -RightMargin, -AxisHeight);
        const int portsHeight = PortLane * PortCount;
        // At the minimum size of 480 × 360 the plot is 390 × 320. Six lanes take 96 px and the gap
        // 6, which leaves 218: the first pane gets 74, of which 56 are trace.
        const int analog = plot.height() - portsHeight - 6;
        int top = plot.top();
        for (size_t i = 0; i < std::size(Panes); ++i) {
            // Rounds down, so the panes together never exceed the analog height.
            const int h = analog * Panes[i].share / 100;
            traces[i] = QRect(plot.left(), top + TitleHeight, plot.width(), h - 4 - TitleHeight);
            top += h;
        }
        // QRect::bottom() is the last row inside the rectangle, hence the + 1 here and for the
        // axis.
        ports = QRect(plot.left(), plot.bottom() - portsHeight + 1, plot.width(), portsHeight);
        axisTop = plot.bottom() + 1;
    }
};

} // namespace

QColor ChartView::eventColour(EventKind kind) {
    switch (kind) {
    case EventKind::Connected:
        return QColor(0x10, 0x90, 0x30);
    case EventKind::Disconnected:
        return QColor(0xD0, 0x10, 0x10);
    case EventKind::CommunicationError:
        return QColor(0xE0, 0x80, 0x00);
    case EventKind::CommandSent:
        return QColor(0x20, 0x60, 0xD0);
    case EventKind::ProfileApplied:
        return QColor(0x90, 0x20, 0xA0);
    }
    return Qt::black;
}

QColor ChartView::outageShade() {
    return OutageShade;
}

ChartView::ChartView(const ReadingSeries& series, QWidget* parent)
    : QWidget(parent), m_series(series) {
    setObjectName(QStringLiteral("ChartView"));
    // Move events then arrive with no button held, which the cursor line needs.
    setMouseTracking(true);
    setMinimumSize(480, 360);
    // Qt no longer clears the background, so paintEvent() has to cover the whole widget on each of
    // its paths.
    setAttribute(Qt::WA_OpaquePaintEvent);
    now = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

qint64 ChartView::endMs() const {
    // While following, the end moves with the clock and m_endMs is out of date.
    return m_following ? now() : m_endMs;
}

void ChartView::setSpan(qint64 spanMs) {
    m_spanMs = std::clamp(spanMs, MinSpanMs, MaxSpanMs);
    update();
    emit viewChanged();
}

void ChartView::setFollowing(bool follow) {
    // The end is frozen at the present moment when following stops, so the view does not jump to
    // an older stored end. A view already standing still keeps its end.
    if (!follow && m_following)
        m_endMs = now();
    m_following = follow;
    update();
    emit viewChanged();
}

void ChartView::showUntil(qint64 endMs) {
    m_endMs = endMs;
    m_following = false;
    update();
    emit viewChanged();
}

// Must use the same margins as Geometry: mouse positions are turned into times with this
// rectangle, and the picture is drawn with the other.
QRect ChartView::plotArea(const QRect& area) const {
    return area.adjusted(LeftMargin, TopMargin, -RightMargin, -AxisHeight);
}

// With a span of 60000 ms on 400 px, a point 100 px into the plot is 15000 ms after the start. A
// point outside the plot gives a time outside the view.
qint64 ChartView::timeAt(int x) const {
    const QRect plot = plotArea(rect());
    return startMs() + (qint64(x - plot.left()) * m_spanMs) / std::max(1, plot.width());
}

// Gathers what the drawing methods and keeps() need, so that two pictures can be compared without
// looking at pixels.
ChartView::Frame ChartView::frame(const QRect& area) const {
    Frame f;
    f.area = area;
    f.spanMs = m_spanMs;
    const Geometry g(area);
    f.width = std::max(1, g.plot.width());
    const ColumnGrid grid = f.grid();
    // The end is exclusive: the last column is the one holding the millisecond before it.
    f.firstColumn = grid.firstColumnEndingAt(endMs() - 1);
    f.revision = m_series.revision();
    f.oldestMs = m_series.size() ? m_series.time(0) : 0;
    const qint64 from = grid.start(f.firstColumn), to = grid.start(f.firstColumn + f.width);
    // The scales come from the visible readings alone, so an extreme value entering or leaving the
    // view can change them, and keeps() then asks for a whole redraw.
    const RangeSummary visible = m_series.summarizeTime(from, to);
    for (size_t i = 0; i < std::size(Panes); ++i) {
        const Channel c = Panes[i].channel;
        f.scales[c] = valueScale(visible.min[c], visible.max[c], visible.count > 0,
                                 g.traces[i].height(), LabelSpacing);
    }
    const QFontMetrics fm(chartFont(font()));
    f.ticks = timeTicks(grid, f.firstColumn, TimeLabelSpacing);
    // Measured once, with 2 px to spare, so drawing and comparison decide alike whether a label
    // fits.
    for (const TimeTick& t : f.ticks)
        f.tickWidths.push_back(fm.horizontalAdvance(t.label) + 2);
    // Takes the present time, not the end of the view: whether an outage is still going on does
    // not depend on how far back the view has been dragged.
    f.outages = outageSpans(m_series, grid, f.firstColumn, now());
    f.outageLabelWidth = fm.horizontalAdvance(QStringLiteral("нет связи"));
    f.marks = eventMarks(
        m_series, grid, f.firstColumn, [&fm](const QString& s) { return fm.horizontalAdvance(s); },
        MarkGap);
    return f;
}

// Draws the labels in the left margin, which drawColumns() never touches. They are drawn only with
// the whole picture, which is enough because a change of scale forces one.
void ChartView::drawFixed(QPainter& p, const Frame& f) const {
    const Geometry g(f.area);
    p.setPen(Qt::darkGray);
    for (size_t i = 0; i < std::size(Panes); ++i) {
        const QRect& r = g.traces[i];
        const ValueScale& s = f.scales[Panes[i].channel];
        for (double v : s.ticks) {
            // The lowest tick falls on the pane's last row and the highest on its first: for rows
            // 50 to 150 and a scale of 0 to 100, value 0 gives 150 and value 100 gives 50.
            // drawColumns() must use the same formula, or labels and grid lines part.
            const int y =
                int(std::lround(r.bottom() - (v - s.lo) * (r.height() - 1) / (s.hi - s.lo)));
            p.drawText(QRect(f.area.left(), y - 8, LeftMargin - 6, 16),
                       Qt::AlignRight | Qt::AlignVCenter, numberText(v));
        }
    }
    p.setPen(Qt::black);
    for (int port = 0; port < PortCount; ++port)
        p.drawText(QRect(f.area.left(), g.ports.top() + port * PortLane, LeftMargin - 6, PortLane),
                   Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(PortTitles[port]));
}

// Titles stay in place while the pixels beneath them scroll, so each strip is whitened and written
// again after drawColumns(). This also wipes the event lines that cross the strips.
void ChartView::drawTitles(QPainter& p, const Frame& f) const {
    const Geometry g(f.area);
    for (size_t i = 0; i < std::size(Panes); ++i) {
        const QRect strip(g.plot.left(), g.traces[i].top() - TitleHeight, g.plot.width(),
                          TitleHeight);
        p.fillRect(strip, Qt::white);
        p.setPen(Qt::black);
        p.drawText(strip.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom,
                   QString::fromUtf8(Panes[i].title));
    }
}

// Repaints view columns from c0 up to, but not including, c1, starting from white: grid, outages,
// frames and traces, then ports, event lines and the axis. Limits outside the picture are cut to
// it.
void ChartView::drawColumns(QPainter& p, const Frame& f, int c0, int c1) const {
    c0 = std::max(c0, 0);
    c1 = std::min(c1, f.width);
    if (c1 <= c0)
        return;
    const Geometry g(f.area);
    const QRect& plot = g.plot;
    // Reaches down to the bottom of the area, so the strip's part of the axis is repainted too.
    const QRect clip(plot.left() + c0, plot.top(), c1 - c0, f.area.bottom() - plot.top() + 1);
    // Fills are clipped to the strip; lines only to the plot, because a line cut at the strip's
    // edge can be drawn a pixel differently from the same line whole. The lines of the strip
    // that reach into the kept columns are drawn again there, exactly as they already are.
    const QRect plotColumns(plot.left(), plot.top(), f.width, plot.height());
    p.save();
    p.setClipRect(clip);
    p.fillRect(clip, Qt::white);
    const ColumnGrid grid = f.grid();
    std::vector<qint64> bounds;
    // Each column needs its start and its end: three columns take four bounds.
    bounds.reserve(size_t(c1 - c0) + 1);
    for (int c = c0; c <= c1; ++c)
        bounds.push_back(grid.start(f.firstColumn + c));
    const std::vector<Column> columns = m_series.columns(bounds);
    // On whole pixels: an aliased line at x + 0.5 may round into the next column, and then into
    // a column drawn at another time.
    auto xOf = [&](qint64 column) { return double(plot.left() + column); };
    // The column of the report before `i`, to join it to i's column even when it lies outside.
    auto columnBefore = [&](qsizetype i) {
        // The result can be negative or left of the strip; the line then starts outside and is
        // clipped.
        return grid.columnOf(m_series.time(i - 1)) - f.firstColumn;
    };
    // The i > 0 test must come first, because users of this look at report i - 1. A report that
    // starts a segment is not joined, which leaves the outage empty of lines.
    auto joined = [&](qsizetype i) { return i > 0 && !m_series.startsSegment(i); };
    // The report after the strip: its join to the report before crosses the strip's last columns.
    const qsizetype next = m_series.lowerBound(grid.start(f.firstColumn + c1));
    // lowerBound() gives size() when no report follows the strip, and there is then nothing to
    // join.
    const bool joinNext = next < m_series.size() && joined(next);
    const double nextX = joinNext ? xOf(grid.columnOf(m_series.time(next)) - f.firstColumn) : 0;

    // Straight grid lines and frames are filled, not stroked: a stroked line is blended pixel by
    // pixel, and these long lines cost more than the data.
    const QColor frameColour(0xB0, 0xB0, 0xB0), gridColour(0xEA, 0xEA, 0xEA);
    // The shade is translucent, so it may go only on columns just whitened: a second coat on kept
    // columns would darken them. It therefore has to run under the strip's clip.
    auto shadeOutages = [&](const QRect& r) {
        for (const OutageSpan& o : f.outages)
            p.fillRect(
                QRect(plot.left() + o.fromColumn, r.top(), o.toColumn - o.fromColumn, r.height()),
                OutageShade);
    };
    for (size_t i = 0; i < std::size(Panes); ++i) {
        const QRect& r = g.traces[i];
        const ValueScale& s = f.scales[Panes[i].channel];
        for (const TimeTick& t : f.ticks)
            p.fillRect(QRect(plot.left() + t.column, r.top(), 1, r.height()),
                       QColor(0xF0, 0xF0, 0xF0));
        auto yOf = [&](double v) {
            return r.bottom() - (v - s.lo) * (r.height() - 1) / (s.hi - s.lo);
        };
        for (double v : s.ticks)
            p.fillRect(QRect(r.left(), int(std::lround(yOf(v))), r.width(), 1), gridColour);
        shadeOutages(r);
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), frameColour);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), frameColour);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), frameColour);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), frameColour);
        if (i == 0) {
            p.setPen(OutageText);
            for (const OutageSpan& o : f.outages)
                p.drawText(QRect(plot.left() + outageLabelLeft(f.outageLabelWidth, f.width, o),
                                 r.top() + 2, f.outageLabelWidth, 14),
                           Qt::AlignLeft | Qt::AlignTop, QStringLiteral("нет связи"));
        }
        // Min/max of each column as a vertical stroke, joined to the report before it.
        const Channel ch = Panes[i].channel;
        std::vector<QLineF> lines;
        lines.reserve(size_t(c1 - c0) * 2);
        // A column with readings 120, 180 and 150 gets a stroke from 120 to 180. The join from the
        // left arrives at 120, its first reading, and the next column's join leaves from 150, its
        // last.
        for (int c = c0; c < c1; ++c) {
            const Column& col = columns[size_t(c - c0)];
            // No reading fell into this column; a join from a later column may still cross it.
            if (col.first < 0)
                continue;
            const double x = xOf(c);
            if (joined(col.first))
                lines.emplace_back(
                    QPointF(xOf(columnBefore(col.first)), yOf(m_series.value(ch, col.first - 1))),
                    QPointF(x, yOf(m_series.value(ch, col.first))));
            lines.emplace_back(QPointF(x, yOf(col.summary.min[ch])),
                               QPointF(x, yOf(col.summary.max[ch])));
        }
        if (joinNext)
            lines.emplace_back(QPointF(xOf(columnBefore(next)), yOf(m_series.value(ch, next - 1))),
                               QPointF(nextX, yOf(m_series.value(ch, next))));
        p.setClipRect(plotColumns);
        p.setPen(QPen(Panes[i].colour, 1));
        p.drawLines(lines.data(), int(lines.size()));
        // Back to the strip before the next pane's fills, which must not reach the kept columns.
        p.setClipRect(clip);
    }

    // Ports: a step trace per lane, high while on.
    shadeOutages(g.ports);
    for (int port = 0; port < PortCount; ++port) {
        const QRect r(plot.left(), g.ports.top() + port * PortLane, plot.width(), PortLane);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), gridColour);
        const uint8_t bit = uint8_t(1u << port);
        // In a lane of 16 px, on is drawn 3.5 px and off 12.5 px below the lane's top.
        auto yOf = [&](bool on) { return on ? r.top() + 3.5 : r.bottom() - 2.5; };
        std::vector<QLineF> lines;
        std::vector<QRectF> onSpans;
        for (int c = c0; c < c1; ++c) {
            const Column& col = columns[size_t(c - c0)];
            if (col.first < 0)
                continue;
            const double x = xOf(c);
            const bool on = m_series.port(Port(port), col.first);
            if (joined(col.first)) {
                const double before = xOf(columnBefore(col.first));
                const bool wasOn = m_series.port(Port(port), col.first - 1);
                // A port is taken to hold its state until the next report: the line runs level at
                // the old state and the riser stands at the new report's column, unlike the
                // slanted joins of the panes.
                lines.emplace_back(before, yOf(wasOn), x, yOf(wasOn));
                if (wasOn != on) // a riser of no height would leave a stray dot
                    lines.emplace_back(x, yOf(wasOn), x, yOf(on));
                if (wasOn)
                    onSpans.emplace_back(QPointF(before, yOf(true)), QPointF(x, yOf(false)));
            }
            // The two bits differ when the port was both on and off within this column; a stroke
            // over the full step shows a change that the first reading alone would hide.
            if ((col.summary.portsOr & bit) != (col.summary.portsAnd & bit))
                lines.emplace_back(x, yOf(false), x, yOf(true));
        }
        // Carries the level on towards the report after the strip. That report's riser belongs to
        // its own column, outside this strip.
        if (joinNext) {
            const double before = xOf(columnBefore(next));
            const bool wasOn = m_series.port(Port(port), next - 1);
            lines.emplace_back(before, yOf(wasOn), nextX, yOf(wasOn));
            if (wasOn)
                onSpans.emplace_back(QPointF(before, yOf(true)), QPointF(nextX, yOf(false)));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x80, 0x30, 60));
        // Drawn before the clip is widened, because this translucent fill would also darken kept
        // columns if laid on them twice.
        p.drawRects(onSpans.data(), int(onSpans.size()));
        p.setBrush(Qt::NoBrush);
        p.setClipRect(plotColumns);
        p.setPen(QPen(QColor(0x20, 0x70, 0x20), 1));
        p.drawLines(lines.data(), int(lines.size()));
        p.setClipRect(clip);
    }

    // Events: a dashed line over the plot for each column with one, a label on the axis. All of
    // them, since the traces above may have been drawn again over kept ones.
    p.setClipRect(plotColumns);
    // Each line starts at the top of the plot, so its dashes fall on the same pixels when it is
    // drawn again over itself.
    for (const EventMark& m : f.marks)
        for (size_t i = 0; i < m.columns.size(); ++i) {
            p.setPen(QPen(eventColour(m.columnKinds[i]), 1, Qt::DashLine));
            p.drawLine(plot.left() + m.columns[i], plot.top(), plot.left() + m.columns[i],
                       plot.bottom());
        }
    p.setClipRect(clip);

    // The time axis: ticks, and labels only where they fit whole inside the plot.
    for (size_t i = 0; i < f.ticks.size(); ++i) {
        const TimeTick& t = f.ticks[i];
        p.fillRect(QRect(plot.left() + t.column, plot.bottom(), 1, 5), Qt::darkGray);
        const int w = f.tickWidths[i], left = t.column - w / 2;
        // A label 40 px wide on a tick at column 10 would start at -10 and is left out; its tick
        // stays. keeps() applies the same test.
        if (left < 0 || left + w > f.width)
            continue;
        p.setPen(Qt::darkGray);
        p.drawText(QRect(plot.left() + left, plot.bottom() + 4, w, 14), Qt::AlignCenter, t.label);
    }
    // Needs no such test: eventMarks() has already placed these labels inside the view.
    for (const EventMark& m : f.marks) {
        p.setPen(markColour(m));
        p.drawText(QRect(plot.left() + m.labelLeft, plot.bottom() + 18, m.labelWidth, 14),
                   Qt::AlignCenter, m.label);
    }
    p.restore();
}

// Both pictures count, since a label that was only in the old one has to be wiped as well. With a
// widest label of 70 px the result is 72.
int ChartView::edgeColumns(const Frame& before, const Frame& now) {
    // A label comes and goes whole at an edge: the columns drawn afresh there are as wide as the
    // widest label of either picture.
    int widest = 0;
    for (const Frame* f : {&before, &now}) {
        for (int w : f->tickWidths)
            widest = std::max(widest, w);
        for (const EventMark& m : f->marks)
            widest = std::max(widest, m.labelWidth);
        if (!f->outages.empty())
            widest = std::max(widest, f->outageLabelWidth);
    }
    return widest + 2;
}

// Tells whether the old picture, moved left by `shift` columns, already shows the middle of the
// new one correctly. Traces are not compared item by item; the tests of the scales and of the
// oldest reading stand for them.
bool ChartView::keeps(const Frame& before, const Frame& now, int shift) {
    if (before.scales != now.scales || before.oldestMs != now.oldestMs)
        return false;
    const int edge = edgeColumns(before, now);
    // The kept range must match the strips paintEvent() redraws. With a width of 800, a shift of 5
    // and an edge of 72, columns 72 to 721 are kept, and 0 to 71 and 722 to 799 are drawn afresh.
    const int lo = edge, hi = now.width - 1 - shift - edge;
    using Item = std::tuple<int, int, int, QString>;
    // What lies in the kept columns, in the columns of `now`.
    auto items = [&](const Frame& f, int offset) {
        std::vector<Item> out;
        // Moves an item into the new picture's columns and cuts it to the kept range, so
        // differences in the redrawn edges do not count. With a shift of 5, old column 305 becomes
        // 300. The number keeps the sorts of item apart.
        auto add = [&](int kind, int a, int z, const QString& text) {
            a -= offset;
            z -= offset;
            if (z > lo && a < hi)
                out.emplace_back(kind, std::max(a, lo), std::min(z, hi), text);
        };
        for (size_t i = 0; i < f.ticks.size(); ++i) {
            const TimeTick& t = f.ticks[i];
            const int w = f.tickWidths[i], left = t.column - w / 2;
            add(0, t.column, t.column + 1, {});
            if (left >= 0 && left + w <= f.width)
                add(1, left, left + w, t.label);
        }
        for (const OutageSpan& o : f.outages) {
            add(2, o.fromColumn, o.toColumn, {});
            add(3, outageLabelLeft(f.outageLabelWidth, f.width, o),
                outageLabelLeft(f.outageLabelWidth, f.width, o) + f.outageLabelWidth, {});
        }
        for (const EventMark& m : f.marks) {
            const QString colour = markColour(m).name();
            for (size_t i = 0; i < m.columns.size(); ++i)
                add(4, m.columns[i], m.columns[i] + 1, eventColour(m.columnKinds[i]).name());
            // The colour is compared along with the text because it is drawn with it.
            add(5, m.labelLeft, m.labelLeft + m.labelWidth, m.label + colour);
        }
        return out;
    };
    // Both lists are built in the same order, so comparing them element by element is enough.
    return items(before, shift) == items(now, 0);
}

// Takes the steps of a whole redraw straight onto the given painter and leaves the cached picture
// and its frame as they are.
void ChartView::paint(QPainter& p, const QRect& area, bool withCursor) const {
    p.fillRect(area, Qt::white);
    const Geometry g(area);
    // A plot this small has no room for panes; the area stays white.
    if (g.plot.width() < 10 || g.plot.height() < 10)
        return;
    p.setFont(chartFont(font()));
    const Frame f = frame(area);
    drawFixed(p, f);
    drawColumns(p, f, 0, f.width);
    drawTitles(p, f);
    if (withCursor)
        drawCursor(p, f);
}

void ChartView::paintEvent(QPaintEvent*) {
    QElapsedTimer timer;
    timer.start();
    const QRect area = rect();
    const Geometry g(area);
    if (g.plot.width() < 10 || g.plot.height() < 10) {
        QPainter(this).fillRect(area, Qt::white);
        return;
    }
    const Frame f = frame(area);
    const qreal ratio = devicePixelRatioF();
    // A span of 60000 ms on 600 columns makes 100 ms a column, so a view that has advanced 250 ms
    // shifts by 2 or 3. A negative shift, after a move back in time, leads to a whole redraw.
    const qint64 shift = f.firstColumn - m_cached.firstColumn;
    // The pixmap moves by whole device pixels only: at a fractional scale it is drawn whole.
    const bool movable = !m_cache.isNull() && ratio == 1.0 && m_cache.devicePixelRatio() == 1.0 &&
                         m_cached.area == f.area && m_cached.spanMs == f.spanMs && shift >= 0 &&
                         shift < f.width - 2 * edgeColumns(m_cached, f) - 2 &&
                         keeps(m_cached, f, int(shift));
    if (!movable) {
        // The pixmap is made anew only when its size or scale changed; other whole redraws paint
        // over the old one.
        if (m_cache.size() != area.size() * ratio || m_cache.devicePixelRatio() != ratio) {
            m_cache = QPixmap(area.size() * ratio);
            m_cache.setDevicePixelRatio(ratio);
        }
        QPainter p(&m_cache);
        p.fillRect(area, Qt::white);
        p.setFont(chartFont(font()));
        drawFixed(p, f);
        drawColumns(p, f, 0, f.width);
        drawTitles(p, f);
        ++m_counts.whole;
    } else if (shift == 0 && f.revision == m_cached.revision) {
        // Same columns and same data: a repaint for the cursor alone ends here and costs no chart
        // drawing.
        ++m_counts.reused;
    } else {
        // Moves the plot and the axis below it, but not the plot's first and last columns, which
        // hold the upright frame lines. With a shift of 0 but new data, only the edges are
        // redrawn.
        if (shift > 0)
            m_cache.scroll(int(-shift), 0,
                           QRect(g.plot.left() + 1, g.plot.top(), g.plot.width() - 2,
                                 area.bottom() - g.plot.top() + 1));
        QPainter p(&m_cache);
        p.setFont(chartFont(font()));
        const int edge = edgeColumns(m_cached, f);
        drawColumns(p, f, 0, edge);
        // Covers the columns the scroll exposed, the width of a label before them, and one more
        // for the frame column that did not move.
        drawColumns(p, f, f.width - 1 - int(shift) - edge, f.width);
        drawTitles(p, f);
        ++m_counts.partial;
    }
    // Stored once the pixmap matches it: the next repaint compares against this frame, and event()
    // looks up marks in it.
    m_cached = f;
    QPainter out(this);
    out.drawPixmap(0, 0, m_cache);
    out.setFont(chartFont(font()));
    // Painted on the widget, never into the pixmap, so a moved cursor leaves no trace to erase.
    drawCursor(out, f);
    m_counts.nanoseconds += timer.nsecsElapsed();
}

void ChartView::drawCursor(QPainter& p, const Frame& f) const {
    const QRect plot = Geometry(f.area).plot;
    // Also covers the value -1, which stands for no cursor.
    if (m_cursorX < plot.left() || m_cursorX > plot.right())
        return;
    const ColumnGrid grid = f.grid();
    const qint64 column = f.firstColumn + (m_cursorX - plot.left());
    const qint64 t = grid.start(column);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawLine(m_cursorX, plot.top(), m_cursorX, plot.bottom());
    const qsizetype i = m_series.nearest(t);
    QStringList lines{QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("HH:mm:ss.zzz"))};
    const qint64 perColumn = std::max<qint64>(1, f.spanMs / f.width);
    // The nearest reading counts only within 2 s or two columns, whichever is longer. A day on 800
    // columns has 108000 ms in each, so 216000 ms is allowed there. A negative index means there
    // is no reading.
    if (i >= 0 && std::abs(m_series.time(i) - t) <= std::max<qint64>(2000, perColumn * 2)) {
        lines << QStringLiteral("Ток %1 мА").arg(numberText(m_series.value(Current, i)))
              << QStringLiteral("Напряжение %1 мВ").arg(numberText(m_series.value(Voltage, i)))
              << QStringLiteral("Питание %1 мВ").arg(numberText(m_series.value(SupplyVoltage, i)))
              << QStringLiteral("Счётчик %1").arg(numberText(m_series.value(PortCounter, i)));
        for (int port = 0; port < PortCount; ++port)
            lines << QStringLiteral("%1: %2").arg(
                QString::fromUtf8(PortTitles[port]),
                m_series.port(Port(port), i) ? QStringLiteral("вкл.") : QStringLiteral("выкл."));
    } else {
        lines << QStringLiteral("нет данных");
    }
    // Events within 3 px of the cursor, even just outside the span; a burst is cut short.
    const std::vector<ChartEvent>& events = m_series.events();
    int listed = 0, more = 0;
    // The upper limit is exclusive, so column + 4 takes in the third column to the right.
    for (size_t e = m_series.firstEvent(grid.start(column - 3));
         e < events.size() && events[e].timeMs < grid.start(column + 4); ++e) {
        if (listed < 8) {
            lines << printable(events[e].text);
            ++listed;
        } else {
            ++more;
        }
    }
    if (more)
        lines << QStringLiteral("… и ещё %1").arg(more);
    const QFontMetrics fm(p.font());
    const int boxW =
        16 + std::accumulate(lines.begin(), lines.end(), 0, [&](int w, const QString& s) {
            return std::max(w, fm.horizontalAdvance(s));
        });
    const int boxH = 6 + fm.height() * int(lines.size());
    int bx = m_cursorX + 10;
    // With the plot ending at 780, a 150 px box for a cursor at 700 would reach 860, so it goes to
    // the left and starts at 540. If that passes the plot's left edge, it is held there.
    if (bx + boxW > plot.right())
        bx = m_cursorX - 10 - boxW;
    bx = std::max(bx, plot.left());
    const QRect box(bx, plot.top() + 4, boxW, boxH);
    p.setPen(Qt::gray);
    p.setBrush(QColor(255, 255, 235, 235));
    p.drawRect(box);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    p.drawText(box.adjusted(8, 3, -4, -3), Qt::AlignLeft | Qt::AlignTop, lines.join('\n'));
}

bool ChartView::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    // A mark's label on the axis lists the events it stands for.
    const auto* help = static_cast<QHelpEvent*>(e);
    const Geometry g(rect());
    const int column = help->pos().x() - g.plot.left(), y = help->pos().y();
    // Uses the marks of the picture on screen, so the tooltip belongs to the label the user sees.
    for (const EventMark& m : m_cached.marks) {
        // The label row with 2 px to spare above and below.
        if (y >= g.plot.bottom() + 16 && y <= g.plot.bottom() + 34 && column >= m.labelLeft &&
            column < m.labelLeft + m.labelWidth) {
            const QStringList lines = markLines(m_series, m, MarkTooltipLines);
            // Event texts carry names from outside: escaped, so a tooltip never reads them as
            // markup.
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p style='white-space:pre'>%1</p>")
                                   .arg(lines.join('\n').toHtmlEscaped()),
                               this);
            return true;
        }
    }
    QToolTip::hideText();
    e->ignore();
    return true;
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragX = int(event->position().x());
    // The end is taken at the press, so a drag that starts while following works from the view as
    // it stood then.
    m_dragEndMs = endMs();
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    m_cursorX = int(event->position().x());
    if (m_dragX >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Measured from the press and not from the last move, so rounding does not add up. With
        // 60000 ms on 600 px, a drag of 50 px to the right ends the view 5000 ms earlier. A press
        // without movement leaves following on.
        const int dx = m_cursorX - m_dragX;
        if (dx != 0) {
            const qint64 end =
                m_dragEndMs - qint64(dx) * m_spanMs / std::max(1, plotArea(rect()).width());
            // The view cannot be dragged past the present. showUntil() ends following and asks for
            // the repaint itself.
            showUntil(std::min(end, now()));
            return;
        }
    }
    update();
}

void ChartView::mouseReleaseEvent(QMouseEvent*) {
    // A negative position marks that no drag is under way; moves then only shift the cursor.
    m_dragX = -1;
}

void ChartView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    // The time under the pointer stays where it is; following goes on when it was on.
    const int x = int(event->position().x());
    // Has to be read before m_spanMs changes, because timeAt() uses it.
    const qint64 at = timeAt(x);
    // One wheel notch is 120 units: away from the user it turns 60000 ms into 48000, towards the
    // user into 75000.
    const double factor = std::pow(1.25, -delta / 120.0);
    const qint64 span = std::clamp(qint64(double(m_spanMs) * factor), MinSpanMs, MaxSpanMs);
    if (m_following) {
        m_spanMs = span;
    } else {
        const QRect plot = plotArea(rect());
        const double share = double(x - plot.left()) / std::max(1, plot.width());
        m_spanMs = span;
        // With the view from 0 to 60000 and the pointer a quarter in, at 15000, a span of 48000
        // gives the end 51000 and the start 3000, and 15000 is again a quarter in. Near the
        // present the limit wins, and the time under the pointer then moves.
        m_endMs = std::min(now(), at + qint64((1 - share) * double(span)));
    }
    update();
    emit viewChanged();
}

void ChartView::leaveEvent(QEvent*) {
    // Left of any plot, so drawCursor() draws nothing until the pointer returns.
    m_cursorX = -1;
    update();
}
