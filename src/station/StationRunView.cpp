/*
 * Shows one run to the operator and passes the operator's actions on as signals; it holds no
 * engine and decides nothing about the units. A run opens with begin(), which empties the list and
 * the tally, and from then on showUnit() carries a unit's line into the table, the banner and,
 * once done, the tally. The table and m_lines are two copies of one list and must change together,
 * since selectedUnit() turns a table row straight into an index of m_lines. A unit is recognised
 * again by keyOf(), which both the list and the tally use.
 */
#include "StationRunView.h"

#include "LabelText.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order is shared with the header labels in the constructor and the cell texts in showUnit().
// ReasonColumn has to stay the last real column, because the resize loop stops at it, and
// ColumnCount has to close the list.
enum Column { TimeColumn, SerialColumn, AddressColumn, ResultColumn, ReasonColumn, ColumnCount };

// The label is made without a parent; it gets its owner when the layout it is put in is installed
// on a widget.
QLabel* label(const char* name, const QString& accessible, int pixelSize, bool bold) {
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setAccessibleName(accessible);
    // What a module or the ledger says is data: never read as markup.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QPushButton* pushButton(const char* name, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(text);
    b->setMinimumHeight(40);
    return b;
}

} // namespace

// Widgets are created parentless, then placed in layouts that give them their parent, then chained
// for Tab. The state of an empty run is not set up here but by begin() at the end, which touches
// nearly all of them, so a new widget has to be created before that call.
StationRunView::StationRunView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmRun"));

    m_banner = new QFrame;
    m_banner->setObjectName(QStringLiteral("frBanner"));
    m_banner->setAccessibleName(QStringLiteral("Последний модуль"));
    // Without this a child widget leaves its background to its parent, and the verdict colour that
    // showBanner() puts in the palette would not be seen.
    m_banner->setAutoFillBackground(true);
    m_banner->setFrameShape(QFrame::StyledPanel);
    m_serial = label("lbUnitSerial", QStringLiteral("Серийный номер"), 32, true);
    m_address = label("lbUnitAddress", QStringLiteral("Адрес"), 24, false);
    m_result = label("lbUnitResult", QStringLiteral("Результат"), 96, true);
    m_result->setAlignment(Qt::AlignCenter);
    m_reason = label("lbUnitReason", QStringLiteral("Причина"), 22, false);
    m_reason->setWordWrap(true);
    m_reason->setAlignment(Qt::AlignCenter);
    auto* head = new QHBoxLayout;
    head->addWidget(m_serial);
    head->addStretch(1);
    head->addWidget(m_address);
    auto* bannerLayout = new QVBoxLayout(m_banner);
    bannerLayout->setContentsMargins(24, 16, 24, 16);
    bannerLayout->addLayout(head);
    bannerLayout->addWidget(m_result, 1);
    bannerLayout->addWidget(m_reason);

    m_info = label("lbRunInfo", QStringLiteral("Рабочее место и профиль"), 15, false);
    m_info->setWordWrap(true);

    m_label = new QLineEdit;
    m_label->setObjectName(QStringLiteral("edLabelScan"));
    m_label->setAccessibleName(QStringLiteral("Этикетка модуля"));
    m_label->setPlaceholderText(
        QStringLiteral("этикетка: отсканируйте или введите и нажмите Enter"));
    m_label->setMaxLength(1024);
    QFont labelFont = m_label->font();
    labelFont.setPixelSize(20);
    m_label->setFont(labelFont);
    // The text is copied before the field is cleared, and the field is cleared before the signal
    // goes out: a receiver finds it already empty for the next scan, and still gets what was
    // typed.
    connect(m_label, &QLineEdit::returnPressed, this, [this] {
        const QString text = m_label->text();
        m_label->clear();
        emit labelScanned(text);
    });

    // Sorting stays off, as it is by default: a table that reordered its own rows would no longer
    // match m_lines.
    m_units = new QTableWidget(0, ColumnCount);
    m_units->setObjectName(QStringLiteral("twUnits"));
    m_units->setAccessibleName(QStringLiteral("Модули этого запуска"));
    m_units->setHorizontalHeaderLabels({QStringLiteral("Время"), QStringLiteral("Серийный номер"),
                                        QStringLiteral("Адрес"), QStringLiteral("Результат"),
                                        QStringLiteral("Причина")});
    m_units->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_units->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_units->setSelectionMode(QAbstractItemView::SingleSelection);
    m_units->verticalHeader()->hide();
    // The reason takes what is left; a long one is cut at the edge and shown whole as a tip.
    for (int c = 0; c < ReasonColumn; ++c)
        m_units->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_units->horizontalHeader()->setSectionResizeMode(ReasonColumn, QHeaderView::Stretch);
    m_units->setWordWrap(false);
    m_units->setTextElideMode(Qt::ElideRight);
    // In a table Tab normally walks from cell to cell; switched off, it leaves the list for the
    // next widget in the tab order below.
    m_units->setTabKeyNavigation(false);
    QFont tableFont = m_units->font();
    tableFont.setPixelSize(15);
    m_units->setFont(tableFont);

    m_tallyText = label("lbTally", QStringLiteral("Итог"), 18, true);
    m_unsent = label("lbUnsent", QStringLiteral("Не отправлено в базу линии"), 16, false);
    // Stays hidden until setUnsent() is given a number.
    m_unsent->hide();
    m_status = label("lbStatus", QStringLiteral("Сообщение"), 15, false);
    m_status->setWordWrap(true);

    m_sound = new QCheckBox(QStringLiteral("Звук"));
    m_sound->setObjectName(QStringLiteral("cbSound"));
    m_sound->setAccessibleName(QStringLiteral("Звук результата"));
    m_sound->setChecked(true);
    m_blink = pushButton("btnBlink", QStringLiteral("Мигнуть"));
    m_blink->setAccessibleDescription(QStringLiteral("Мигнуть лампой выбранного модуля"));
    m_report = pushButton("btnReport", QStringLiteral("Отчёт за смену…"));
    m_reportSpan = label("lbReportSpan", QStringLiteral("Что охватывает отчёт"), 13, false);
    m_stop = pushButton("btnStop", QStringLiteral("Стоп"));
    // The buttons are tied signal to signal: a press changes nothing in the view until the owner
    // answers with a call such as setStopping().
    connect(m_blink, &QPushButton::clicked, this, &StationRunView::blinkRequested);
    connect(m_report, &QPushButton::clicked, this, &StationRunView::reportRequested);
    connect(m_stop, &QPushButton::clicked, this, &StationRunView::stopRequested);

    auto* counts = new QHBoxLayout;
    counts->addWidget(m_tallyText, 1);
    counts->addWidget(m_unsent);
    // Above the report's button: which rows it takes.
    auto* span = new QHBoxLayout;
    span->addStretch(1);
    span->addWidget(m_reportSpan);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_sound);
    buttons->addWidget(m_blink);
    buttons->addWidget(m_report);
    buttons->addWidget(m_stop);

    auto* layout = new QVBoxLayout(this);
    // Spare height is shared 3 to 2 between banner and list, so of 500 spare pixels about 300 go
    // to the banner.
    layout->addWidget(m_banner, 3);
    layout->addWidget(m_info);
    layout->addWidget(m_label);
    layout->addLayout(counts);
    layout->addWidget(m_units, 2);
    layout->addLayout(span);
    layout->addLayout(buttons);

    // Tab order can only link widgets of one window, so this comes after the layouts have been
    // installed.
    setTabOrder(m_label, m_units);
    setTabOrder(m_units, m_sound);
    setTabOrder(m_sound, m_blink);
    setTabOrder(m_blink, m_report);
    setTabOrder(m_report, m_stop);
    // The labels argument is left at false, so the scan field is hidden until a run asks for it.
    begin({});
}

// The span is also the button's accessible description, so a screen reader tells it along with the
// button.
void StationRunView::setReportSpan(const QString& text) {
    setLabelText(m_reportSpan, text);
    m_report->setAccessibleDescription(text);
}

// Returns the view to an empty run. The sound choice and the unsent count are left as they were:
// the first belongs to the operator, the second is replaced by the next setUnsent().
void StationRunView::begin(const QString& info, bool labels) {
    setLabelText(m_info, info);
    m_label->clear();
    m_label->setVisible(labels);
    // Rows and lines are emptied as a pair, or row numbers would point at lines of the last run.
    m_units->setRowCount(0);
    m_lines.clear();
    m_tally = {};
    setLabelText(m_tallyText, m_tally.text());
    setLabelText(m_status, QString());
    setStopping(false);
    // showBanner() writes the word for Waiting as the result; with no unit there yet, the line
    // after it blanks that word again, so the two must keep this order.
    showBanner(QStringLiteral("—"), {}, UnitVerdict::Waiting, QStringLiteral("Подключите модуль"));
    setLabelText(m_result, QString());
}

// Writes only to the banner: list and tally are untouched, which lets a message that is not about
// a unit be shown here. An empty serial is replaced by a phrase, an empty address leaves its label
// blank.
void StationRunView::showBanner(const QString& serial, const QString& address, UnitVerdict verdict,
                                const QString& reason) {
    setLabelText(m_serial, serial.isEmpty() ? QStringLiteral("без серийного номера") : serial);
    setLabelText(m_address,
                 address.isEmpty() ? QString() : QStringLiteral("адрес %1").arg(address));
    setLabelText(m_result, verdictWord(verdict));
    setLabelText(m_reason, reason);
    // Starts from the banner's present palette so that only the two roles set here change; the
    // labels inside inherit the text colour from it.
    QPalette palette = m_banner->palette();
    palette.setColor(QPalette::Window, verdictColor(verdict));
    const QColor text = verdict == UnitVerdict::Failed ? Qt::white : Qt::black;
    palette.setColor(QPalette::WindowText, text);
    m_banner->setPalette(palette);
}

// The serial wins over the instance id, so a unit plugged into another port keeps its identity.
// Serial S1 seen under ids X and then Y gives the key S1 both times; two units without a serial
// are told apart by their ids.
QString StationRunView::keyOf(const UnitLine& line) {
    return line.serial.isEmpty() ? QString::fromStdString(line.instanceId) : line.serial;
}

// Gives the table row as well as the index in m_lines, or -1 for a unit not listed. One match is
// enough, since showUnit() removes the old line before it adds the new one.
int StationRunView::rowOf(const UnitLine& line) const {
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (keyOf(m_lines[i]) == keyOf(line))
            return int(i);
    return -1;
}

// Used for a unit's first line and for its later ones alike. With rows C, B, A a new line for B
// finds old = 1, leaves C, A, and ends as B, C, A.
void StationRunView::showUnit(const UnitLine& line) {
    // Newest first: a unit seen again leaves its old place for the top.
    const int old = rowOf(line);
    if (old >= 0) {
        m_units->removeRow(old);
        m_lines.erase(m_lines.begin() + old);
    }
    m_units->insertRow(0);
    m_lines.insert(m_lines.begin(), line);
    // The texts stand in the order of Column, as the loop below uses one index for both.
    const QStringList cells{line.time.toString(QStringLiteral("HH:mm:ss")), line.serial,
                            line.address, verdictWord(line.verdict), line.reason};
    for (int c = 0; c < ColumnCount; ++c)
        m_units->setItem(0, c, new QTableWidgetItem(cells.at(c)));
    // The cells exist only since the loop above; item() gives null for a cell not yet set, so the
    // colours and the tip have to come after it.
    m_units->item(0, ResultColumn)->setBackground(verdictColor(line.verdict));
    if (line.verdict == UnitVerdict::Failed)
        m_units->item(0, ResultColumn)->setForeground(Qt::white);
    m_units->item(0, ReasonColumn)->setToolTip(line.reason);
    showBanner(line.serial, line.address, line.verdict, line.reason);
    // A Waiting line has no outcome yet and is not counted. The tally gets the list's own key, so
    // both agree on what the same unit is.
    if (line.verdict != UnitVerdict::Waiting) {
        m_tally.add(keyOf(line), line.verdict);
        setLabelText(m_tallyText, m_tally.text());
    }
}

// A limit of zero or less means no limit. With a limit of 5, a count of 5 is still shown plainly
// and 6 turns red.
void StationRunView::setUnsent(std::optional<qint64> unsent, qint64 limit) {
    m_unsent->setVisible(unsent.has_value());
    if (!unsent)
        return;
    setLabelText(m_unsent, QStringLiteral("Не отправлено в базу линии: %1").arg(*unsent));
    const bool over = limit > 0 && *unsent > limit;
    // The empty style sheet matters too: it takes the red away when the count falls back within
    // the limit.
    m_unsent->setStyleSheet(over ? QStringLiteral("color: #C00000; font-weight: bold;")
                                 : QString());
}

// Going back to false only enables the button; the status text stays until someone replaces it.
void StationRunView::setStopping(bool stopping) {
    m_stop->setEnabled(!stopping);
    if (stopping)
        setStatus(QStringLiteral("Новые модули не берутся; модули в работе заканчиваются…"));
}

void StationRunView::setStatus(const QString& text) {
    setLabelText(m_status, text);
}

// Returns a copy, so the caller's line survives a later change of the list. With no current row Qt
// gives -1, which becomes an empty result.
std::optional<UnitLine> StationRunView::selectedUnit() const {
    const int row = m_units->currentRow();
    if (row < 0 || row >= int(m_lines.size()))
        return std::nullopt;
    return m_lines[size_t(row)];
}

bool StationRunView::soundOn() const {
    return m_sound->isChecked();
}

// isVisibleTo() asks whether the field would show if this view did, so the answer is right even
// while the view itself is not on screen yet.
void StationRunView::focusInput() {
    if (m_label->isVisibleTo(this))
        m_label->setFocus();
    else
        m_units->setFocus();
}
