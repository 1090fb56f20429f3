#pragma once
// Where the chart's parts go, worked out without painting: the pixel columns on a grid fixed in
// time (so a following chart moves by whole columns and its old pixels can be kept), the value
// ticks of a pane, the time ticks, the outages to shade and the event marks, merged where they
// would crowd. ChartView paints what these say; tests check them without pixels. Main thread.
#include "ReadingSeries.h"

#include <QString>

#include <functional>
#include <vector>

namespace chart {

// `width` columns of `spanMs / width` each, counted from the epoch: column n starts at
// floor(n * spanMs / width) ms. A view is `width` consecutive columns.
class ColumnGrid {
public:
    ColumnGrid(qint64 spanMs, int width) : m_span(spanMs), m_width(width) {}
    qint64 start(qint64 n) const { return n * m_span / m_width; }
    // The column holding timeMs.
    qint64 columnOf(qint64 timeMs) const;
    // The first column of a view whose last column holds endMs.
    qint64 firstColumnEndingAt(qint64 endMs) const { return columnOf(endMs) - m_width + 1; }
    int width() const { return m_width; }
    qint64 spanMs() const { return m_span; }

private:
    qint64 m_span;
    int m_width;
};

// The value axis of one pane: a range whose ends are ticks, at least three ticks in it.
struct ValueScale {
    double lo = 0, hi = 1, step = 1;
    std::vector<double> ticks;
    bool operator==(const ValueScale& o) const {
        return lo == o.lo && hi == o.hi && step == o.step;
    }
};
// For whole-number readings from `min` to `max` (none: `any` false) drawn `heightPx` high, with
// labels at least `minSpacingPx` apart where the height allows; never fewer than three ticks.
ValueScale valueScale(qint64 min, qint64 max, bool any, int heightPx, int minSpacingPx);

// A number as the program shows readings: plain decimal, no grouping, the locale's separator.
QString numberText(double value);

struct TimeTick {
    qint64 timeMs = 0;
    int column = 0; // from the view's first column
    QString label;  // "HH:mm" or "HH:mm:ss"; the date before it where a day begins
};
// Ticks of local time in the view's columns [0, width) starting at `firstColumn`, at least
// `minSpacingPx` apart. Where the view holds more than one day, the first tick with room for its
// label and the first of each new day carry the date.
std::vector<TimeTick> timeTicks(const ColumnGrid& grid, qint64 firstColumn, int minSpacingPx);

// An outage in view columns, clipped to [0, width); `open` while it still goes on.
struct OutageSpan {
    int fromColumn = 0, toColumn = 0; // toColumn exclusive
    bool open = false;
};
// The outages of `series` that meet the view, and the one going on at `nowMs` when the last
// report is older than the series' longest gap.
std::vector<OutageSpan> outageSpans(const ReadingSeries& series, const ColumnGrid& grid,
                                    qint64 firstColumn, qint64 nowMs);

// One mark on the time axis: one event, or several close together with their count.
struct EventMark {
    int column = 0;                     // of the first event in it
    std::vector<int> columns;           // each distinct column with an event, for the dashed lines
    std::vector<EventKind> columnKinds; // the kind of the first event in each of those columns
    size_t firstEvent = 0;              // index into the series' events
    size_t count = 0;                   // events in it
    std::vector<EventKind> kinds;       // the kinds in it, each once, in the order of the enum
    QString label;                      // "К", or the letters of its kinds and the count: "!К×6"
    int labelLeft = 0, labelWidth = 0;  // view columns, inside [0, width)
};
QString eventLetter(EventKind kind);
// The marks of the events in the view. A mark's label is centred on its events and kept inside
// the view; an event whose label would come closer than `gapPx` to the mark before
// joins that mark. `textWidth` measures a label in pixels.
std::vector<EventMark> eventMarks(const ReadingSeries& series, const ColumnGrid& grid,
                                  qint64 firstColumn,
                                  const std::function<int(const QString&)>& textWidth, int gapPx);
// What a mark's tooltip lists: a line per event (time and text), at most `maxLines`.
QStringList markLines(const ReadingSeries& series, const EventMark& mark, int maxLines);

} // namespace chart
