/*
 * Draws the readings over one time axis: measurement panes, a lane per port, event marks and a box
 * at the cursor. The visible stretch is a span and an end; while following, the end is the current
 * time, otherwise the stored m_endMs. paint() fetches one summary per pixel column from the series
 * and builds the traces from these, so their cost in lines depends on the width and not on the
 * number of reports. Dragging, the wheel and the setters change only span, end and following, then
 * ask for a repaint and emit viewChanged().
 */
#include "ChartView.h"

#include "ReadingSeries.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using namespace chart;

namespace {

// Pixels around the plot: value labels and port names stand in the left margin, times and event
// letters in the axis height below.
constexpr int LeftMargin = 78, RightMargin = 12, TopMargin = 6, AxisHeight = 34;
constexpr int PortLane = 16;

struct Pane {
    const char* title;
    Channel channel;
    QColor colour;
    int share; // of the analog height, percent
};
// The shares add up to 100: an analog height of 300 px is split into 102, 72, 72 and 54.
const Pane Panes[] = {{"Ток, мА", Current, QColor(0xC0, 0x30, 0x20), 34},
                      {"Напряжение, мВ", Voltage, QColor(0x20, 0x50, 0xC0), 24},
                      {"Напряжение питания, мВ", SupplyVoltage, QColor(0x10, 0x80, 0x40), 24},
                      {"Счётчик", PortCounter, QColor(0x60, 0x40, 0x90), 18}};
// Indexed by port number, so the order must match the Port values.
const char* const PortTitles[PortCount] = {"Лампа", "Вход 1", "Вход 2", "УПШ", "Реле", "24 В"};

QColor eventColour(EventKind kind) {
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

// Letter under an event's mark on the time axis.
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

// A tick step of 1, 2 or 5 times a power of ten that leaves at least `minStep` between lines.
double niceStep(double minStep) {
    // The lower bound of 1e-9 keeps the logarithm finite for a step of zero. For 37 the power is
    // 10; 10 and 20 are too small, so the result is 50.
    const double p = std::pow(10.0, std::floor(std::log10(std::max(minStep, 1e-9))));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= minStep)
            return m * p;
    return 10 * p;
}

// Picks the first listed step that is long enough: 7000 ms gives 10000. Above one day the last
// entry is returned although it is shorter than asked.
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

ChartView::ChartView(const ReadingSeries& series, QWidget* parent)
    : QWidget(parent), m_series(series) {
    setObjectName(QStringLiteral("ChartView"));
    // Without tracking, Qt sends move events only while a button is held, and the cursor line
    // would not follow the pointer.
    setMouseTracking(true);
    setMinimumSize(480, 360);
    // paint() fills its whole area first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    now = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

qint64 ChartView::endMs() const {
    return m_following ? now() : m_endMs;
}

void ChartView::setSpan(qint64 spanMs) {
    m_spanMs = std::clamp(spanMs, MinSpanMs, MaxSpanMs);
    update();
    emit viewChanged();
}

void ChartView::setFollowing(bool follow) {
    // Freezes the view at the present moment; otherwise it would jump to whatever end was stored
    // before.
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

QRect ChartView::plotArea(const QRect& area) const {
    return area.adjusted(LeftMargin, TopMargin, -RightMargin, -AxisHeight);
}

qint64 ChartView::timeAt(int x) const {
    const QRect plot = plotArea(rect());
    // Multiplying before dividing keeps the precision of the integers. With a plot of 600 px and a
    // span of 60000 ms, a point 150 px from the left edge lies 15000 ms after the start.
    return startMs() + (qint64(x - plot.left()) * m_spanMs) / std::max(1, plot.width());
}

// Paints in layers, later ones covering earlier ones: time grid, panes, port lanes, events,
// titles, cursor. The area may differ from the widget's rectangle, but m_cursorX is a widget
// coordinate, so the cursor fits only when the two agree.
void ChartView::paint(QPainter& p, const QRect& area, bool withCursor) const {
    p.fillRect(area, Qt::white);
    const QRect plot = plotArea(area);
    if (plot.width() < 10 || plot.height() < 10)
        return;
    // Fixed once, so that all layers share one time scale although the clock runs on while
    // following.
    const qint64 from = startMs(), to = endMs();
    const int width = plot.width();
    const std::vector<Column> columns = m_series.columns(from, to, width);
    auto xOf = [&](qint64 t) { return plot.left() + double(t - from) * width / double(to - from); };

    // Straight grid lines and frames are filled, not stroked: a stroked line is blended pixel by
    // pixel, and these long lines cost more than the data on a redraw four times a second.
    auto frame = [&p](const QRect& r, const QColor& colour) {
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
    };

    QFont small = p.font();
    small.setPixelSize(11);
    p.setFont(small);
    const QFontMetrics fm(small);

    // Time axis, its grid under everything else.
    const qint64 tick = timeStep(qint64(double(to - from) * 90 / width));
    // Ticks are aligned to local time: the offset is added before rounding and taken off
    // afterwards. At UTC+3, six-hour ticks then fall on 06:00 and 12:00 instead of 09:00 and
    // 15:00. The + 1 puts the first tick to the right of the left edge.
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc() * 1000LL;
    const QString format = tick >= 60000 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss");
    for (qint64 t = ((from + offset) / tick + 1) * tick - offset; t < to; t += tick) {
        const int x = int(xOf(t));
        p.fillRect(QRect(x, plot.top(), 1, plot.height()), QColor(0xF0, 0xF0, 0xF0));
        p.fillRect(QRect(x, plot.bottom(), 1, 5), Qt::darkGray);
        p.setPen(Qt::darkGray);
        // The label is 80 px wide and centred on its line; the step was requested for 90 px to
        // leave room between neighbours.
        p.drawText(QRect(x - 40, plot.bottom() + 4, 80, 14), Qt::AlignCenter,
                   QDateTime::fromMSecsSinceEpoch(t).toString(format));
    }

    // Heights: the port lanes at the bottom, the rest shared by the measurement panes.
    const int portsHeight = PortLane * PortCount;
    // At the minimum widget height of 360 the plot has 320 px; six lanes take 96, and 218 remain
    // for the panes.
    const int analog = plot.height() - portsHeight - 6;
    int top = plot.top();
    const RangeSummary visible = m_series.summarizeTime(from, to);

    std::vector<std::pair<QPoint, QString>> titles; // drawn last, over traces and events
    for (const Pane& pane : Panes) {
        const int h = analog * pane.share / 100;
        const QRect r(plot.left(), top, width, h - 4);
        top += h;
        frame(r, QColor(0xB0, 0xB0, 0xB0));
        // Each pane scales to the reports in view, so the scale changes as the view moves. With no
        // report in view it runs from 0 to 1 before widening.
        double lo = visible.count ? visible.min[pane.channel] : 0;
        double hi = visible.count ? visible.max[pane.channel] : 1;
        // A constant value would make the range zero, and yOf divides by it. A steady 500 becomes
        // 499 to 501, and the padding below makes that 498.84 to 501.16.
        if (hi - lo < 1) {
            lo -= 1;
            hi += 1;
        }
        const double pad = (hi - lo) * 0.08;
        lo -= pad;
        hi += pad;
        // Screen coordinates grow downwards, so lo falls on the bottom edge and hi on the top
        // edge.
        auto yOf = [&](double v) { return r.bottom() - (v - lo) * (r.height() - 1) / (hi - lo); };
        // Value grid and labels.
        const double step = niceStep((hi - lo) / std::max(1, r.height() / 28));
        // Begins at the first multiple of the step inside the range. For 498.84 to 501.16 in 70
        // px, two steps of at least 1.16 are wanted, niceStep() gives 2, and the only line stands
        // at 500.
        for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
            const int y = int(std::lround(yOf(v)));
            p.fillRect(QRect(r.left() + 1, y, r.width() - 2, 1), QColor(0xEA, 0xEA, 0xEA));
            p.setPen(Qt::darkGray);
            p.drawText(QRect(area.left(), y - 8, LeftMargin - 6, 16),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 0));
        }
        // Min/max of each column as a vertical stroke, joined to the next column's first report.
        std::vector<QLineF> lines;
        lines.reserve(columns.size() * 2);
        QPointF last;
        bool haveLast = false;
        for (int c = 0; c < width; ++c) {
            const Column& col = columns[size_t(c)];
            // An empty column leaves the last point as it is, so the next filled column is joined
            // across it unless a new segment starts there.
            if (col.first < 0)
                continue;
            const double x = plot.left() + c + 0.5;
            const QPointF first(x, yOf(m_series.value(pane.channel, col.first)));
            if (haveLast && !m_series.startsSegment(col.first))
                lines.emplace_back(last, first);
            // Going from minimum to maximum keeps a short peak visible even when the column's
            // first and last reports miss it.
            lines.emplace_back(QPointF(x, yOf(col.summary.min[pane.channel])),
                               QPointF(x, yOf(col.summary.max[pane.channel])));
            last = QPointF(x, yOf(m_series.value(pane.channel, col.last)));
            haveLast = true;
        }
        p.setPen(QPen(pane.colour, 1));
        p.drawLines(lines.data(), int(lines.size()));
        titles.emplace_back(r.topLeft() + QPoint(4, 2), QString::fromUtf8(pane.title));
    }

    // Ports: a step trace per lane, high while on.
    top = plot.bottom() - portsHeight + 1;
    for (int port = 0; port < PortCount; ++port) {
        const QRect r(plot.left(), top + port * PortLane, width, PortLane);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(0xEA, 0xEA, 0xEA));
        p.setPen(Qt::black);
        p.drawText(QRect(area.left(), r.top(), LeftMargin - 6, r.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(PortTitles[port]));
        // The port's bit in the summary masks: port 2 has the value 4.
        const uint8_t bit = uint8_t(1u << port);
        auto yOf = [&](bool on) { return on ? r.top() + 3.5 : r.bottom() - 2.5; };
        std::vector<QLineF> lines;
        std::vector<QRectF> onSpans;
        double lastX = 0;
        bool lastOn = false, haveLast = false;
        for (int c = 0; c < width; ++c) {
            const Column& col = columns[size_t(c)];
            if (col.first < 0)
                continue;
            const double x = plot.left() + c + 0.5;
            const bool firstOn = m_series.port(Port(port), col.first);
            if (haveLast && !m_series.startsSegment(col.first)) {
                // The earlier state is held up to this column and changes here, because nothing is
                // known between two reports.
                lines.emplace_back(lastX, yOf(lastOn), x, yOf(lastOn));
                if (lastOn != firstOn) // a riser of no height would leave a stray dot
                    lines.emplace_back(x, yOf(lastOn), x, yOf(firstOn));
                if (lastOn)
                    onSpans.emplace_back(QPointF(lastX, yOf(true)), QPointF(x, yOf(false)));
            }
            // The two masks differ when the port was both on and off within this column. A stroke
            // over the full height shows that, even if the first and last reports agree.
            if ((col.summary.portsOr & bit) != (col.summary.portsAnd & bit))
                lines.emplace_back(x, yOf(false), x, yOf(true));
            lastX = x;
            lastOn = m_series.port(Port(port), col.last);
            haveLast = true;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x80, 0x30, 60));
        p.drawRects(onSpans.data(), int(onSpans.size()));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x20, 0x70, 0x20), 1));
        p.drawLines(lines.data(), int(lines.size()));
    }

    // Events: a dashed line over every pane and a letter on the axis. Events a few pixels apart
    // (an unplug and re-plug) would print their letters over each other: a letter moves right of
    // the one before, and one that would end up far from its line is left out; the pointer still
    // lists every event.
    const std::vector<ChartEvent>& events = m_series.events();
    int lettersRight = std::numeric_limits<int>::min();
    // Stopping at the first event past the end relies on the events being in time order.
    for (size_t i = m_series.firstEvent(from); i < events.size() && events[i].timeMs < to; ++i) {
        const ChartEvent& e = events[i];
        const int x = int(xOf(e.timeMs));
        const QColor colour = eventColour(e.kind);
        p.setPen(QPen(colour, 1, Qt::DashLine));
        p.drawLine(x, plot.top(), x, plot.bottom());
        const QString letter = eventLetter(e.kind);
        const int w = fm.horizontalAdvance(letter) + 2;
        // With letters 10 px wide and three events at 100, 104 and 104, the first letter covers 95
        // to 105 and the second moves to 105. The third would start at 115, beyond 104 + 10, and
        // is left out; its dashed line is already drawn.
        const int left = std::max(x - w / 2, lettersRight);
        if (left > x + w)
            continue;
        p.setPen(colour);
        p.drawText(QRect(left, plot.bottom() + 18, w, 14), Qt::AlignCenter, letter);
        lettersRight = left + w;
    }
    for (const auto& [at, title] : titles) {
        // The rectangle from boundingRect() is relative to the text's baseline, so it is shifted
        // until its top left corner lies at the wanted point.
        const QRect box = fm.boundingRect(title).translated(at - fm.boundingRect(title).topLeft());
        p.fillRect(box.adjusted(-2, 0, 2, 0), QColor(255, 255, 255, 210));
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, title);
    }

    // The cursor: time and every value of the report nearest to it.
    if (withCursor && m_cursorX >= plot.left() && m_cursorX <= plot.right()) {
        // The inverse of xOf, using the same from and to as the traces.
        const qint64 t = from + qint64(m_cursorX - plot.left()) * (to - from) / width;
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawLine(m_cursorX, plot.top(), m_cursorX, plot.bottom());
        const qsizetype i = m_series.nearest(t);
        QStringList lines{
            QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("HH:mm:ss.zzz"))};
        // The nearest report counts only within 2 s or two pixel columns of the pointer, whichever
        // is longer. One hour over 600 px makes 6000 ms a column, so the limit is 12000 ms;
        // farther away, as inside a long gap, the box says there is no data.
        if (i >= 0 &&
            std::abs(m_series.time(i) - t) <= std::max<qint64>(2000, (to - from) / width * 2)) {
            lines << QStringLiteral("Ток %1 мА").arg(m_series.value(Current, i))
                  << QStringLiteral("Напряжение %1 мВ").arg(m_series.value(Voltage, i))
                  << QStringLiteral("Питание %1 мВ").arg(m_series.value(SupplyVoltage, i))
                  << QStringLiteral("Счётчик %1").arg(m_series.value(PortCounter, i));
            for (int port = 0; port < PortCount; ++port)
                lines << QStringLiteral("%1: %2").arg(QString::fromUtf8(PortTitles[port]),
                                                      m_series.port(Port(port), i)
                                                          ? QStringLiteral("вкл.")
                                                          : QStringLiteral("выкл."));
        } else {
            lines << QStringLiteral("нет данных");
        }
        // Events within 3 px of the cursor, even just outside the span. The search starts a pixel
        // early, so that rounding the time cannot pass over one.
        const qint64 near = from + qint64(m_cursorX - 4 - plot.left()) * (to - from) / width;
        // The loop condition ends the search 3 px right of the cursor, and the inner test drops
        // what the early start let in on the left.
        for (size_t e = m_series.firstEvent(near);
             e < events.size() && xOf(events[e].timeMs) <= m_cursorX + 3; ++e)
            if (xOf(events[e].timeMs) >= m_cursorX - 3)
                lines << events[e].text;
        const int boxW =
            16 + std::accumulate(lines.begin(), lines.end(), 0, [&](int w, const QString& s) {
                return std::max(w, fm.horizontalAdvance(s));
            });
        const int boxH = 6 + fm.height() * int(lines.size());
        int bx = m_cursorX + 10;
        // Near the right edge the box flips to the other side of the pointer.
        if (bx + boxW > plot.right())
            bx = m_cursorX - 10 - boxW;
        const QRect box(bx, plot.top() + 4, boxW, boxH);
        p.setPen(Qt::gray);
        p.setBrush(QColor(255, 255, 235, 235));
        p.drawRect(box);
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::black);
        p.drawText(box.adjusted(8, 3, -4, -3), Qt::AlignLeft | Qt::AlignTop, lines.join('\n'));
    }
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), true);
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragX = int(event->position().x());
    // Every move is reckoned from the end at the press and the whole distance since, so rounding
    // errors do not add up during a drag.
    m_dragEndMs = endMs();
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    m_cursorX = int(event->position().x());
    if (m_dragX >= 0 && (event->buttons() & Qt::LeftButton)) {
        const int dx = m_cursorX - m_dragX;
        // A press without sideways movement leaves following on; a real drag goes through
        // showUntil(), which turns it off.
        if (dx != 0) {
            // Dragging right shows earlier times: 100 px on a plot of 600 px with a span of 60000
            // ms moves the end back by 10000 ms. The end is held at the present, so a drag to the
            // left stops there.
            const qint64 end =
                m_dragEndMs - qint64(dx) * m_spanMs / std::max(1, plotArea(rect()).width());
            showUntil(std::min(end, now()));
            return;
        }
    }
    // Without a drag, the repaint moves the cursor line and its box.
    update();
}

void ChartView::mouseReleaseEvent(QMouseEvent*) {
    // A negative value means that no drag is under way.
    m_dragX = -1;
}

void ChartView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    // The time under the pointer stays where it is; following goes on when it was on.
    const int x = int(event->position().x());
    // Must be read before the span changes, because timeAt() works with the current one.
    const qint64 at = timeAt(x);
    // A usual wheel notch reports 120: a positive one shrinks the span to 0.8 of its length, a
    // negative one stretches it to 1.25. Smaller deltas change it proportionately less.
    const double factor = std::pow(1.25, -delta / 120.0);
    const qint64 span = std::clamp(qint64(double(m_spanMs) * factor), MinSpanMs, MaxSpanMs);
    if (m_following) {
        // The end is tied to the clock here, so only the start of the view moves.
        m_spanMs = span;
    } else {
        const QRect plot = plotArea(rect());
        const double share = double(x - plot.left()) / std::max(1, plot.width());
        m_spanMs = span;
        // The part of the plot right of the pointer has to follow the time under it. With the
        // pointer at a quarter of the width and a new span of 48000 ms, the end lies 36000 ms
        // after that time. Where this would pass the present, the end stops there and the time
        // under the pointer shifts.
        m_endMs = std::min(now(), at + qint64((1 - share) * double(span)));
    }
    update();
    emit viewChanged();
}

void ChartView::leaveEvent(QEvent*) {
    // Lies left of the plot, so paint() draws no cursor until the pointer returns.
    m_cursorX = -1;
    update();
}
