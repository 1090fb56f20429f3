#pragma once
// The chart itself: current, voltage, supply voltage and the port counter against time, the six
// ports as step traces below them, event marks on the time axis and a cursor that reads every
// value under it. Drawn with QPainter from the decimated columns of a ReadingSeries, so a redraw
// costs in proportion to the width. Drag scrolls, the wheel zooms around the pointer. Main thread.
#include <QWidget>

#include <functional>

namespace chart {
class ReadingSeries;
}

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

    static constexpr qint64 MinSpanMs = 10 * 1000;
    static constexpr qint64 MaxSpanMs = 24LL * 3600 * 1000;

signals:
    // The visible span moved, zoomed, or started or stopped following.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect plotArea(const QRect& area) const;
    qint64 timeAt(int x) const;

    const chart::ReadingSeries& m_series;
    qint64 m_spanMs = 10 * 60 * 1000;
    qint64 m_endMs = 0; // right edge while not following
    bool m_following = true;
    int m_cursorX = -1;
    int m_dragX = -1;
    qint64 m_dragEndMs = 0;
};
