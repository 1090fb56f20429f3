/*
 * Lays a shift summary out from top to bottom and renders it to PDF bytes in memory.
 * shiftReportPdf sets up the page and passes one ReportPainter through the heading lines, the
 * hourly chart and the table, which share its y position, page number and current font. The font
 * has to be set before measuring or drawing, since line and row heights come from it. The chart
 * and the table rows ask room() for their height first and move y themselves afterwards.
 * writeShiftReport saves the finished bytes.
 */
#include "ShiftReportPdf.h"

#include "OutputFiles.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

// Drawn at 300 dots per inch: a millimetre is this many dots.
constexpr int Dpi = 300;
// 300 / 25.4 is about 11.8 dots, so the chart's 45 mm come to about 531.
constexpr double Mm = Dpi / 25.4;
constexpr int MaxReasonLines = 8; // failures by reason listed on the first page

QString timeText(const QDateTime& time) {
    // A summary without a first or last time, or a unit without one, shows a dash.
    return time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("—");
}

// A cursor over the page: y runs down from the top of the printable area, and x starts at the left
// margin. It holds references only, so the writer and the painter must outlive it.
class ReportPainter {
public:
    // The page size is read once, so the writer's layout must be set before this is built. A4 with
    // the margins used below leaves 177 by 267 mm.
    ReportPainter(QPdfWriter& writer, QPainter& painter)
        : m_writer(writer), m_painter(painter),
          m_width(writer.pageLayout().paintRectPixels(Dpi).width()),
          m_height(writer.pageLayout().paintRectPixels(Dpi).height()) {}

    double width() const { return m_width; }

    void setFont(double points, bool bold = false) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(points);
        font.setBold(bold);
        m_painter.setFont(font);
    }
    // Measured against the writer, not the screen, so that heights are in the same 300-per-inch
    // dots as the drawing.
    double lineHeight() const { return QFontMetricsF(m_painter.font(), &m_writer).height(); }

    // A line of text at the left margin plus `indent`, cut to the width left.
    void line(const QString& text, double indent = 0) {
        room(lineHeight());
        drawCell(indent, m_y, m_width - indent, text);
        m_y += lineHeight();
    }
    // Moves the cursor without a page check; the next line() or room() call starts the new page if
    // one is needed.
    void space(double mm) { m_y += mm * Mm; }

    void drawCell(double x, double y, double width, const QString& text,
                  Qt::Alignment align = Qt::AlignLeft) {
        const QFontMetricsF metrics(m_painter.font(), &m_writer);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, width);
        m_painter.drawText(QRectF(x, y, width, metrics.height()), int(align | Qt::AlignVCenter),
                           shown);
    }

    // A new page when `height` does not fit on this one.
    bool room(double height) {
        // The bottom 12 mm are kept for the page number, which leaves 255 of the 267 mm for
        // content. The result tells the caller that a page was begun, so that the table can repeat
        // its header.
        if (m_y + height <= m_height - 12 * Mm)
            return false;
        newPage();
        return true;
    }
    void newPage() {
        // The footer must come before the writer moves on, since later drawing lands on the new
        // page.
        footer();
        m_writer.newPage();
        ++m_page;
        m_y = 0;
    }
    void footer() {
        // The caller's font is put back because a page can break in the middle of a table, whose
        // next rows are measured and drawn with it.
        const QFont kept = m_painter.font();
        setFont(8);
        drawCell(0, m_height - lineHeight(), m_width, QStringLiteral("Стр. %1").arg(m_page),
                 Qt::AlignRight);
        m_painter.setFont(kept);
    }

    double y() const { return m_y; }
    void setY(double y) { m_y = y; }
    QPainter& painter() { return m_painter; }

private:
    QPdfWriter& m_writer;
    QPainter& m_painter;
    const double m_width, m_height;
    double m_y = 0;
    int m_page = 1;
};

void drawHourChart(ReportPainter& p, const ShiftSummary& summary) {
    if (summary.perHour.isEmpty())
        return;
    const double chartHeight = 45 * Mm;
    p.setFont(8);
    const double label = p.lineHeight();
    // Room is asked for the bars and two label rows together, so the chart is not split across
    // pages; top is read afterwards because a new page resets y.
    p.room(chartHeight + 2 * label);
    const double top = p.y();
    // Starting at 1 keeps the division below from being by zero when every count is 0.
    int most = 1;
    for (const auto& [hour, count] : summary.perHour)
        most = std::max(most, count);
    const int bars = int(summary.perHour.size());
    // Bars share the width but take at most 20 mm each: over 177 mm, 12 hours get 14.75 mm each,
    // while 8 hours get 20 and leave the rest blank.
    const double slot = std::min(p.width() / bars, 20 * Mm);
    QPainter& painter = p.painter();
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(0, top + label + chartHeight),
                     QPointF(slot * bars, top + label + chartHeight));
    for (int i = 0; i < bars; ++i) {
        const auto& [hour, count] = summary.perHour.at(i);
        // Scaled to the busiest hour: with a most of 12, a count of 6 gives 22.5 of the 45 mm. The
        // label row above the bars leaves space for the tallest bar's number.
        const double h = chartHeight * count / most;
        const double x = i * slot + slot * 0.15;
        const double w = slot * 0.7;
        painter.fillRect(QRectF(x, top + label + chartHeight - h, w, h), QColor(0x44, 0x77, 0xAA));
        p.drawCell(i * slot, top + label + chartHeight - h - label, slot, QString::number(count),
                   Qt::AlignHCenter);
        p.drawCell(i * slot, top + label + chartHeight, slot,
                   hour.toString(QStringLiteral("HH:mm")), Qt::AlignHCenter);
    }
    p.setY(top + chartHeight + 2 * label);
}

void drawTable(ReportPainter& p, const ShiftSummary& summary) {
    // Serial, address, time, result, reason: shares of the width. The reason is the last, and
    // wraps over up to MaxReasonRows lines.
    const double shares[] = {0.19, 0.08, 0.19, 0.18, 0.36};
    constexpr int MaxReasonRows = 3;
    const QStringList header{QStringLiteral("Серийный номер"), QStringLiteral("Адрес"),
                             QStringLiteral("Время"), QStringLiteral("Итог"),
                             QStringLiteral("Причина")};
    // Must equal the width drawRow gives the reason cell, or the measured line count would not
    // match the wrapped text.
    const double reasonWidth = shares[4] * p.width() - 2 * Mm;
    const auto heightOf = [&](const QString& reason) {
        const QFontMetricsF metrics(p.painter().font(), p.painter().device());
        const QRectF bound =
            metrics.boundingRect(QRectF(0, 0, reasonWidth, 1e6), Qt::TextWordWrap, reason);
        // The 0.01 absorbs rounding in the measured height: a ratio of 2.004 stays at 2 lines
        // instead of becoming 3. An empty reason still takes one line.
        const int lines =
            std::clamp(int(std::ceil(bound.height() / metrics.height() - 0.01)), 1, MaxReasonRows);
        // A little air between rows, for reading a printed page along a line.
        return lines * metrics.height() + 0.8 * Mm;
    };
    const auto drawRow = [&](const QStringList& cells, double height) {
        double x = 0;
        for (int c = 0; c < cells.size(); ++c) {
            const double w = shares[c] * p.width();
            if (c == 4) {
                p.painter().save();
                // The clip cuts off a reason that runs past its three lines, which would otherwise
                // print over the rows below; restore() lifts it for the next cells.
                p.painter().setClipRect(QRectF(x, p.y(), w, height));
                p.painter().drawText(QRectF(x, p.y(), w - 2 * Mm, height),
                                     int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                                     cells.at(c));
                p.painter().restore();
            } else {
                p.drawCell(x, p.y(), w - 2 * Mm, cells.at(c));
            }
            x += w;
        }
    };
    // Leaves the regular 8.5-point font set, which heightOf and the rows rely on, so it must run
    // before the first row is measured.
    const auto drawHeader = [&] {
        p.setFont(8.5, true);
        drawRow(header, p.lineHeight());
        p.setY(p.y() + p.lineHeight());
        p.painter().drawLine(QPointF(0, p.y()), QPointF(p.width(), p.y()));
        p.setFont(8.5);
    };
    drawHeader();
    for (const ShiftUnitLine& line : summary.lines) {
        const double height = heightOf(line.reason);
        // The height is known before the page is chosen, so a row moves to the next page whole,
        // under a repeated header.
        if (p.room(height))
            drawHeader();
        drawRow({line.serial, line.address, timeText(line.time), line.result, line.reason}, height);
        p.setY(p.y() + height);
    }
}

} // namespace

QByteArray shiftReportPdf(const ShiftSummary& summary, const QString& title) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(Dpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(18, 15, 15, 15), QPageLayout::Millimeter));
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Рабочее место КОРЛ"));
    QPainter painter(&writer);
    // Built only after the resolution and layout are set, as it takes its page size from them.
    ReportPainter p(writer, painter);

    p.setFont(18, true);
    p.line(title);
    p.space(3);
    p.setFont(11);
    const QString none = QStringLiteral("—");
    p.line(
        QStringLiteral("Рабочее место: %1")
            .arg(summary.stations.isEmpty() ? none : summary.stations.join(QStringLiteral(", "))));
    p.line(QStringLiteral("Операторы: %1")
               .arg(summary.operators.isEmpty() ? none
                                                : summary.operators.join(QStringLiteral(", "))));
    p.line(
        QStringLiteral("Время: с %1 по %2").arg(timeText(summary.first), timeText(summary.last)));
    p.space(3);
    p.setFont(12, true);
    p.line(QStringLiteral("Модулей настроено: %1").arg(summary.units));
    p.line(QStringLiteral("С первого раза: %1 (%2 из %3)")
               .arg(summary.firstPassYieldText())
               .arg(summary.firstPassed)
               .arg(summary.units));
    p.setFont(11);
    QString tally = QStringLiteral("Прошли: %1 · отличаются: %2 · ошибки: %3")
                        .arg(summary.passed)
                        .arg(summary.different)
                        .arg(summary.failed);
    if (summary.unknown > 0)
        tally += QStringLiteral(" · исход неизвестен: %1").arg(summary.unknown);
    p.line(tally);

    p.space(5);
    p.setFont(12, true);
    p.line(QStringLiteral("Отказы по причинам"));
    p.setFont(10);
    if (summary.failuresByReason.isEmpty())
        p.line(QStringLiteral("отказов нет"), 4 * Mm);
    // With 11 reasons, 8 are listed and the closing line says 3 more; that number counts reasons,
    // not failed units.
    const int listed = std::min(int(summary.failuresByReason.size()), MaxReasonLines);
    for (int i = 0; i < listed; ++i)
        p.line(QStringLiteral("%1 — %2")
                   .arg(summary.failuresByReason.at(i).second)
                   .arg(summary.failuresByReason.at(i).first),
               4 * Mm);
    if (summary.failuresByReason.size() > listed)
        p.line(QStringLiteral("и других причин: %1").arg(summary.failuresByReason.size() - listed),
               4 * Mm);

    p.space(5);
    p.setFont(12, true);
    p.line(QStringLiteral("Модулей в час"));
    p.space(2);
    drawHourChart(p, summary);

    p.space(5);
    p.setFont(12, true);
    p.line(QStringLiteral("Модули"));
    p.space(1);
    drawTable(p, summary);
    // newPage() numbers only the pages it leaves, so the last one gets its footer here.
    p.footer();
    // Ending the painter completes the PDF in the buffer; bytes returned before this would lack
    // the end of the document.
    painter.end();
    return bytes;
}

bool writeShiftReport(const QString& path, const ShiftSummary& summary, QString* error) {
    // The report is fully rendered before the path is touched.
    const QByteArray bytes = shiftReportPdf(summary, QStringLiteral("Отчёт за смену"));
    return writeWholeFile(path, bytes, error);
}
