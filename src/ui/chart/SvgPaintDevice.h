#pragma once
// A paint device whose engine writes SVG: the chart draws into it through the same QPainter code
// as on screen, so the saved picture is the picture shown. Qt SVG would do this, but it is not in
// every Qt kit we build with; the chart needs only lines, paths, rectangles and plain text.
#include <QByteArray>
#include <QPaintDevice>
#include <QSize>

#include <memory>

class SvgPaintEngine;

class SvgPaintDevice : public QPaintDevice {
public:
    explicit SvgPaintDevice(QSize size);
    ~SvgPaintDevice() override;

    QPaintEngine* paintEngine() const override;
    // The document, complete once the painter has ended.
    QByteArray svg() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    std::unique_ptr<SvgPaintEngine> m_engine;
};
