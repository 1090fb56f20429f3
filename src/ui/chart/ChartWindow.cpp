/*
 * Shows a ChartSession's readings in a window: the chart, figures for the visible span, and
 * buttons to zoom, pause, save and record. The view alone holds the span and right edge; the span
 * buttons, the texts and the CSV export all read them from it. New readings pass through two
 * single-shot timers, one pacing repaints and one pacing texts, while a move or zoom in the view
 * updates both at once. Saving asks for a path, builds the whole content in memory and then writes
 * it; recording is left to the session, whose signals bring the labels up to date.
 */
#include "ChartWindow.h"

#include "ChartScene.h"
#include "ChartSession.h"
#include "ChartView.h"
#include "OutputFiles.h"
#include "SvgPaintDevice.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace chart;

namespace {

// Divides as double to keep the fraction: 1500 ms reaches numberText as 1.5, not 1.
QString duration(qint64 ms) {
    return numberText(double(ms) / 1000.0) + QStringLiteral(" с");
}

// Formats seconds as hours, minutes and seconds: 3725 gives 01:02:05. A negative value shows a
// dash. Hours do not wrap into days, and the width of 2 is only a minimum, so 360000 gives
// 100:00:00.
QString interval(int seconds) {
    if (seconds < 0)
        return QStringLiteral("—");
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The traditional format counts in steps of 1024 but keeps units such as kB, so 1536 bytes shows
// as 1.5 kB, with the decimal sign of the locale.
QString fileSize(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// What the letters on the time axis and the shaded stretches mean.
QWidget* legend(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("legend"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // With shade set, the label has no text and serves as a colour swatch. It then needs the
    // minimum width, as an empty label would shrink to almost nothing, and the automatic fill,
    // without which its own Window colour is not painted.
    auto add = [&](const QString& mark, const QColor& colour, const QString& text, bool shade) {
        auto* m = new QLabel(mark, box);
        QPalette palette = m->palette();
        palette.setColor(QPalette::WindowText, colour);
        if (shade) {
            palette.setColor(QPalette::Window, colour);
            m->setAutoFillBackground(true);
            m->setMinimumWidth(18);
        }
        m->setPalette(palette);
        QFont bold = m->font();
        bold.setBold(true);
        m->setFont(bold);
        row->addWidget(m);
        row->addWidget(new QLabel(text, box));
        row->addSpacing(10);
    };
    const std::pair<EventKind, const char*> kinds[] = {
        {EventKind::Connected, "подключён"},
        {EventKind::Disconnected, "отключён"},
        {EventKind::CommunicationError, "ошибка связи"},
        {EventKind::CommandSent, "команда из окна"},
        {EventKind::ProfileApplied, "применён профиль"}};
    for (const auto& [kind, text] : kinds)
        add(eventLetter(kind), ChartView::eventColour(kind), QString::fromUtf8(text), false);
    add(QString(), ChartView::outageShade(), QStringLiteral("нет связи"), true);
    row->addWidget(new QLabel(QStringLiteral("«!К×6»: несколько событий рядом"), box));
    row->addStretch();
    return box;
}

// Blocks the caller until the box is closed, but exec runs its own event loop, so timers and
// session signals are still handled meanwhile.
void showError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, parent->windowTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

// The window keeps a reference to the session and the view one to its series, so the session must
// outlive both. The labels are filled at the end by direct calls, as no signal has arrived yet to
// fill them.
ChartWindow::ChartWindow(ChartSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session) {
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("Измерения во времени"));
    // The chart is read beside the main window, which usually has the focus: a mark's list
    // shows without clicking the chart first (Qt asks this of the window, not of the widget).
    setAttribute(Qt::WA_AlwaysShowToolTips);
    m_view = new ChartView(session.series(), this);
    // A following view takes its right edge from the session's clock, not from the system time
    // directly.
    m_view->now = [this] { return m_session.clock().toMSecsSinceEpoch(); };

    auto* bar = new QHBoxLayout;
    m_spans = new QButtonGroup(this);
    const std::pair<const char*, qint64> spans[] = {{"1 мин", 60000},
                                                    {"10 мин", 600000},
                                                    {"1 ч", 3600000},
                                                    {"8 ч", 8 * 3600000LL},
                                                    {"24 ч", 24 * 3600000LL}};
    for (const auto& [title, ms] : spans) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        b->setCheckable(true);
        b->setChecked(ms == m_view->spanMs());
        // Read back in the viewChanged handler to find the button that matches the span shown.
        b->setProperty("spanMs", ms);
        // A plain copy, because before C++20 a lambda cannot capture a structured binding.
        const qint64 span = ms;
        // Connected to clicked, not toggled: the setChecked calls in the viewChanged handler emit
        // only toggled, so they do not set the span again.
        connect(b, &QPushButton::clicked, this, [this, span] { m_view->setSpan(span); });
        m_spans->addButton(b);
        bar->addWidget(b);
    }
    bar->addSpacing(12);
    m_pause = new QPushButton(QStringLiteral("Пауза"), this);
    m_pause->setObjectName(QStringLiteral("pause"));
    m_pause->setCheckable(true);
    // Here toggled is wanted, so that clicks and setChecked act alike. The round trip through
    // viewChanged ends by itself, since setChecked with an unchanged state emits nothing.
    connect(m_pause, &QPushButton::toggled, this, [this](bool on) { m_view->setFollowing(!on); });
    bar->addWidget(m_pause);
    bar->addStretch();
    auto* image = new QPushButton(QStringLiteral("Сохранить изображение…"), this);
    auto* data = new QPushButton(QStringLiteral("Сохранить данные…"), this);
    m_record = new QPushButton(QStringLiteral("Записывать в файл…"), this);
    m_record->setObjectName(QStringLiteral("record"));
    connect(image, &QPushButton::clicked, this, &ChartWindow::saveImage);
    connect(data, &QPushButton::clicked, this, &ChartWindow::saveData);
    connect(m_record, &QPushButton::clicked, this, &ChartWindow::toggleRecording);
    bar->addWidget(image);
    bar->addWidget(data);
    bar->addWidget(m_record);

    m_recordState = new QLabel(this);
    m_recordState->setObjectName(QStringLiteral("recordState"));
    m_statistics = new QLabel(this);
    m_statistics->setObjectName(QStringLiteral("statistics"));
    m_cycles = new QLabel(this);
    m_cycles->setObjectName(QStringLiteral("cycles"));
    for (QLabel* l : {m_recordState, m_statistics, m_cycles}) {
        l->setTextFormat(Qt::PlainText); // device text (serial numbers) is never markup
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_cycles->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_recordState);
    // The stretch gives spare height to the chart, not to the labels.
    layout->addWidget(m_view, 1);
    layout->addWidget(legend(this));
    layout->addWidget(m_statistics);
    layout->addWidget(m_cycles);

    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    connect(m_refresh, &QTimer::timeout, this, &ChartWindow::refresh);
    m_textsDue = new QTimer(this);
    m_textsDue->setSingleShot(true);
    connect(m_textsDue, &QTimer::timeout, this, &ChartWindow::updateTexts);
    connect(&session, &ChartSession::changed, this, &ChartWindow::scheduleRefresh);
    // The user's own moves skip both timers, so the buttons, picture and figures answer at once.
    connect(m_view, &ChartView::viewChanged, this, [this] {
        m_pause->setChecked(!m_view->following());
        // An exclusive group keeps its checked button: uncheck with the group open, then check the
        // button of the span shown, if any (a zoom leaves none).
        m_spans->setExclusive(false);
        for (QAbstractButton* b : m_spans->buttons())
            b->setChecked(b->property("spanMs").toLongLong() == m_view->spanMs());
        m_spans->setExclusive(true);
        m_view->update();
        updateTexts();
    });
    connect(&session, &ChartSession::recordingChanged, this, &ChartWindow::updateRecording);
    connect(&session, &ChartSession::recordingFailed, this, [this](const QString& message) {
        showError(this, QStringLiteral("Запись остановлена: %1").arg(message));
    });
    updateRecording();
    updateTexts();
    resize(1100, 760);
}

// Turns a burst of changes into one refresh: while the timer runs, further calls return, and the
// refresh then reads the series as it is at that moment. A hidden window schedules nothing.
void ChartWindow::scheduleRefresh() {
    if (!isVisible() || m_refresh->isActive())
        return;
    // Nothing moves on screen until the right edge has advanced a pixel: at 24 h over 1600 px
    // that is once a minute, not four times a second.
    const qint64 perPixel = m_view->spanMs() / std::max(1, m_view->width());
    // Before the first refresh a full pixel counts as elapsed, so a following view is drawn
    // without delay.
    const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : perPixel;
    // Example: 600000 ms over 960 px is 625 ms per pixel; 200 ms after the last refresh the wait
    // is 425 ms. A paused view has no moving edge to wait for and uses a fixed 250 ms.
    const qint64 wait = m_view->following() ? perPixel - since : 250;
    // An overdue refresh gives a negative wait, raised to 0. The upper limit matters for narrow
    // windows: 24 h over 720 px would wait 120000 ms and is cut to 60000.
    m_refresh->start(int(std::clamp<qint64>(wait, 0, 60000)));
}

void ChartWindow::refresh() {
    m_sinceRefresh.start();
    m_view->update();
    // The labels below are laid out anew on every change, which costs more than the chart
    // itself; once a second is often enough for figures over the whole span.
    const qint64 since = m_sinceTexts.isValid() ? m_sinceTexts.elapsed() : TextsIntervalMs;
    // If the texts are not yet due, one later update is booked for the rest of the interval, so
    // the last change still reaches the labels. A running timer is left alone; restarting it on
    // every refresh could put the update off.
    if (since >= TextsIntervalMs)
        updateTexts();
    else if (!m_textsDue->isActive())
        m_textsDue->start(int(TextsIntervalMs - since));
}

// Also called directly, outside the timers. It therefore cancels any booked update and restarts
// the interval first, or the same texts would soon be laid out again.
void ChartWindow::updateTexts() {
    m_textsDue->stop();
    m_sinceTexts.start();
    const ReadingSeries& s = m_session.series();
    const qint64 from = m_view->startMs(), to = m_view->endMs();
    const RangeSummary r = s.summarizeTime(from, to);
    // Without readings there is no minimum, mean or maximum to show.
    if (r.count == 0) {
        m_statistics->setText(QStringLiteral("В видимом отрезке нет измерений."));
    } else {
        auto line = [&](const QString& title, Channel c, const QString& unit) {
            return QStringLiteral("%1: мин. %2, сред. %3, макс. %4 %5")
                .arg(title, numberText(r.min[c]), numberText(r.mean(c)), numberText(r.max[c]),
                     unit);
        };
        m_statistics->setText(QStringLiteral("Видимый отрезок, измерений: %1\n").arg(r.count) +
                              line(QStringLiteral("Ток"), Current, QStringLiteral("мА")) +
                              QStringLiteral("; ") +
                              line(QStringLiteral("напряжение"), Voltage, QStringLiteral("мВ")) +
                              QStringLiteral("; ") +
                              line(QStringLiteral("питание"), SupplyVoltage, QStringLiteral("мВ")));
    }
    QStringList cycles{
        QStringLiteral("Интервалы модуля: работа %1, сон %2.")
            .arg(interval(m_session.awakeSeconds()), interval(m_session.sleepSeconds()))};
    for (const auto& [port, title] : {std::pair{Relay, QStringLiteral("Реле")},
                                      std::pair{Out24V, QStringLiteral("Выход 24 В")}}) {
        const std::vector<Cycle> found = s.cycles(port, from, to);
        if (found.empty()) {
            cycles << QStringLiteral("%1: законченных циклов в видимом отрезке нет.").arg(title);
            continue;
        }
        QStringList items;
        // The newest cycles matter most; a long span lists only the last few, so that the line
        // fits and the chart above does not shrink as cycles finish.
        const size_t shown = std::min<size_t>(found.size(), 3);
        // Starts at the last shown entries: of 7 cycles it lists indexes 4 to 6, of 2 both. As
        // shown never exceeds the size, the unsigned subtraction cannot wrap.
        for (size_t i = found.size() - shown; i < found.size(); ++i)
            items << QStringLiteral("%1 вкл. %2 / выкл. %3")
                         .arg(QDateTime::fromMSecsSinceEpoch(found[i].onAtMs)
                                  .toString(QStringLiteral("HH:mm:ss")),
                              duration(found[i].onMs), duration(found[i].offMs));
        // The count covers all cycles found in the span, not just those listed.
        cycles << QStringLiteral("%1, циклов %2: %3")
                      .arg(title)
                      .arg(found.size())
                      .arg(items.join(QStringLiteral("; ")));
    }
    m_cycles->setText(cycles.join('\n'));
}

// Reads the state from the session, so it serves both the constructor and the recordingChanged
// signal.
void ChartWindow::updateRecording() {
    if (m_session.recording()) {
        m_record->setText(QStringLiteral("Остановить запись"));
        m_recordState->setText(
            QStringLiteral("Запись в «%1»: %2")
                .arg(m_session.recordingPath(), fileSize(m_session.recordedBytes())));
    } else {
        m_record->setText(QStringLiteral("Записывать в файл…"));
        m_recordState->setText(QStringLiteral("Запись не ведётся."));
    }
}

// A set chooseFile replaces the dialogs. An empty result means nothing was chosen, and callers
// then stop silently.
QString ChartWindow::askFile(FileRole role) {
    if (chooseFile)
        return chooseFile(role);
    // With the year first and fixed widths, default file names sort by time; there are no colons,
    // which Windows forbids in names.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    switch (role) {
    case FileRole::Image:
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("Сохранить изображение"), QStringLiteral("korl-%1.png").arg(stamp),
            QStringLiteral("Изображение PNG (*.png);;Рисунок SVG (*.svg)"));
    case FileRole::Data:
        return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить данные"),
                                            QStringLiteral("korl-%1.csv").arg(stamp),
                                            QStringLiteral("Таблица CSV (*.csv)"));
    case FileRole::Record:
        // An existing recording is continued, never overwritten.
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("Записывать в файл"), QStringLiteral("korl-log-%1.csv").arg(stamp),
            QStringLiteral("Таблица CSV (*.csv)"), nullptr, QFileDialog::DontConfirmOverwrite);
    }
    return {};
}

// The ending of the path alone picks the format, in any letter case. Any other name, even one
// without an extension, gets PNG data. The cursor is left out.
void ChartWindow::saveImage() {
    const QString path = askFile(FileRole::Image);
    if (path.isEmpty())
        return;
    // The size is in device-independent pixels, so the PNG does not grow on a high-density screen.
    const QSize size = m_view->size();
    QByteArray bytes;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        SvgPaintDevice svg(size);
        QPainter p(&svg);
        m_view->paint(p, QRect(QPoint(), size), false);
        // Ends painting before the result is read; the painter itself lives until the end of the
        // block.
        p.end();
        bytes = svg.svg();
    } else {
        // A new QImage has undefined pixels, so the picture relies on paint covering the whole
        // rectangle.
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        m_view->paint(p, QRect(QPoint(), size), false);
        p.end();
        // Encodes into memory, so that PNG and SVG share one write and one error path below.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QString error;
    if (!writeWholeFile(path, bytes, &error))
        showError(this, error);
}

void ChartWindow::saveData() {
    const QString path = askFile(FileRole::Data);
    if (path.isEmpty())
        return;
    QString error;
    // The range is read after the dialog closes, so a following view saves the span it shows by
    // then, not the one at the click.
    if (!writeWholeFile(path, m_session.csv(m_view->startMs(), m_view->endMs()), &error))
        showError(this, error);
}

void ChartWindow::toggleRecording() {
    QString error;
    // The session's state, not the button's text, decides what a click does. A click that stops
    // recording returns even on failure, so it never goes on to ask for a new file.
    if (m_session.recording()) {
        if (!m_session.stopRecording(&error))
            showError(this, error);
        return;
    }
    const QString path = askFile(FileRole::Record);
    if (!path.isEmpty() && !m_session.startRecording(path, &error))
        showError(this, error);
}
