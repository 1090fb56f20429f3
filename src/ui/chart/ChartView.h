#pragma once
// The chart itself: current, voltage, supply voltage and the port counter against time, the six
// ports as step traces below them, outages shaded, event marks on the time axis and a cursor that
// reads every value under it. Drawn with QPainter from the decimated columns of a ReadingSeries,
// so a redraw costs in proportion to the width. On screen the drawing is kept in a pixmap: while
// following, the pixmap moves left by whole columns and only the new columns (and the edges,
// where labels come and go) are drawn again; the cursor is drawn over it. Drag scrolls, the
// wheel zooms around the pointer. Main thread.
#include "ChartScene.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>

class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(const chart::ReadingSeries& series, QWidget* parent = nullptr);

    // The newest time the view may show when following; the window's clock.
    std::function<qint64()> now;

    qint64 spanMs() const { return m_spanMs; }
    qint64 endMs() const;
    qint64 startMs() const { return endMs() - m_spanMs; }
    bool following() const { return m_following; }
    void setSpan(qint64 spanMs);
    void setFollowing(bool follow);
    // Shows [endMs - span, endMs) and stops following.
    void showUntil(qint64 endMs);

    // Draws the chart into any paint device (the screen, an image, an SVG document).
    void paint(QPainter& painter, const QRect& area, bool withCursor) const;
    QSize sizeHint() const override { return {960, 620}; }

    // The colour of an event's mark, and the shade of an outage, for the window's legend.
    static QColor eventColour(chart::EventKind kind);
    static QColor outageShade();

    static constexpr qint64 MinSpanMs = 10 * 1000;
    static constexpr qint64 MaxSpanMs = 24LL * 3600 * 1000;

    // How the screen paints went, for tests and the benchmark: whole, only the new columns, or
    // the kept picture shown again.
    struct PaintCounts {
        int whole = 0, partial = 0, reused = 0;
        qint64 nanoseconds = 0; // spent in them
    };
    PaintCounts paintCounts() const { return m_counts; }

signals:
    // The visible span moved, zoomed, or started or stopped following.
    void viewChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Everything one picture is made of, so that two pictures can be compared.
    struct Frame {
        QRect area;
        qint64 spanMs = 0;
        int width = 0; // columns
        qint64 firstColumn = 0;
        std::array<chart::ValueScale, chart::ChannelCount> scales;
        std::vector<chart::TimeTick> ticks;
        std::vector<int> tickWidths;
        std::vector<chart::OutageSpan> outages;
        std::vector<chart::EventMark> marks;
        quint64 revision = 0;
        qint64 oldestMs = 0;
        int outageLabelWidth = 0;
        chart::ColumnGrid grid() const { return {spanMs, width}; }
    };
    Frame frame(const QRect& area) const;
    // The columns [c0, c1) of the plot and the axis under them, drawn afresh.
    void drawColumns(QPainter& p, const Frame& f, int c0, int c1) const;
    // The value labels, port names and pane titles around the plot.
    void drawFixed(QPainter& p, const Frame& f) const;
    void drawTitles(QPainter& p, const Frame& f) const;
    void drawCursor(QPainter& p, const Frame& f) const;
    // Whether the columns of `now` outside both edges show what `before` showed `shift` columns
    // further right, so that the pixmap can be moved instead of drawn again.
    static bool keeps(const Frame& before, const Frame& now, int shift);
    static int edgeColumns(const Frame& before, const Frame& now);
    QRect plotArea(const QRect& area) const;
    qint64 timeAt(int x) const;

    const chart::ReadingSeries& m_series;
    qint64 m_spanMs = 10 * 60 * 1000;
    qint64 m_endMs = 0; // right edge while not following
    bool m_following = true;
    int m_cursorX = -1;
    int m_dragX = -1;
    qint64 m_dragEndMs = 0;
    QPixmap m_cache; // the chart without the cursor, as m_cached describes it
    Frame m_cached;
    PaintCounts m_counts;
};
