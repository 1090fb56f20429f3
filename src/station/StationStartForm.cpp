/*
 * Collects what a run needs to start and reports that the user wants to start; checking the values
 * and starting are left to the receiver of startRequested(). setValues() and values() carry a
 * StationFormValues into the widgets and back, and updateEnabled() keeps the dependent fields in
 * step with the radio buttons and the check box. A refusal comes back through showRefusal(), which
 * uses fieldName() for its first words and widgetOf() for the focus, so a field has one name in
 * the caption and in the message.
 */
#include "StationStartForm.h"

#include "LabelText.h"

#include "PrintableText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Paths and addresses; names (a station, an operator, a scanner's affixes) are far shorter.
constexpr int MaxPathLength = 4096;
// A line edit cuts text at its limit also when the text is set from code, so setValues() is bound
// by these limits just as typing is.
constexpr int MaxNameLength = 200;

// The caller has to put the parentless edit into a layout, which gives it its owner.
QLineEdit* lineEdit(const char* name, const QString& accessible, int maxLength) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessible);
    edit->setMaxLength(maxLength);
    return edit;
}

// The button type cannot be deduced from the arguments and is named at the call; it needs a
// constructor that takes the text. The accessible name starts as the visible text, and callers
// replace it where that text alone is ambiguous.
template <class Button> Button* button(const char* name, const QString& text) {
    auto* b = new Button(text);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(text);
    return b;
}

} // namespace

// Fields are made first, then rows, then the tab order; setValues() comes last because it writes
// to the fields and triggers updateEnabled(), which needs them to exist.
StationStartForm::StationStartForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmStart"));
    // Set on the form itself so that the child widgets inherit it; the title, the start button and
    // the refusal set larger sizes of their own.
    QFont big = font();
    big.setPixelSize(16);
    setFont(big);

    m_profile = lineEdit("edProfile", QStringLiteral("Профиль"), MaxPathLength);
    auto* profileBrowse = button<QPushButton>("btnProfile", QStringLiteral("Выбрать…"));
    // Both browse buttons read "Выбрать…", so each is given a name that tells which file it picks.
    profileBrowse->setAccessibleName(QStringLiteral("Выбрать файл профиля"));
    connect(profileBrowse, &QPushButton::clicked, this, [this] {
        chooseFile(m_profile, QStringLiteral("Профиль"), QStringLiteral("Профили (*.json)"));
    });
    auto* profileRow = new QHBoxLayout;
    profileRow->addWidget(m_profile, 1);
    profileRow->addWidget(profileBrowse);

    m_addressFromChoice =
        button<QRadioButton>("rbAddressFrom", QStringLiteral("адреса по порядку с"));
    m_addressFrom = lineEdit("edAddressFrom", QStringLiteral("Первый адрес"), 16);
    m_addressFrom->setMaximumWidth(100);
    m_valuesChoice = button<QRadioButton>("rbValues", QStringLiteral("файл значений"));
    m_values = lineEdit("edValues", QStringLiteral("Файл значений"), MaxPathLength);
    m_valuesBrowse = button<QPushButton>("btnValues", QStringLiteral("Выбрать…"));
    m_valuesBrowse->setAccessibleName(QStringLiteral("Выбрать файл значений"));
    connect(m_valuesBrowse, &QPushButton::clicked, this, [this] {
        chooseFile(m_values, QStringLiteral("Файл значений"), QStringLiteral("CSV (*.csv)"));
    });
    m_noValuesChoice = button<QRadioButton>("rbNoValues", QStringLiteral("без своих значений"));
    // The group makes the three buttons exclude each other whatever layout each one sits in.
    auto* choices = new QButtonGroup(this);
    for (QRadioButton* b : {m_addressFromChoice, m_valuesChoice, m_noValuesChoice}) {
        choices->addButton(b);
        // A change of choice fires this twice, for the button going off and for the one going on.
        // That does no harm, as updateEnabled() works out the whole state afresh from the buttons.
        connect(b, &QRadioButton::toggled, this, [this] { updateEnabled(); });
    }
    auto* unitsBox = new QVBoxLayout;
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(m_addressFromChoice);
    addressRow->addWidget(m_addressFrom);
    addressRow->addStretch(1);
    auto* valuesRow = new QHBoxLayout;
    valuesRow->addWidget(m_valuesChoice);
    valuesRow->addWidget(m_values, 1);
    valuesRow->addWidget(m_valuesBrowse);
    unitsBox->addLayout(addressRow);
    unitsBox->addLayout(valuesRow);
    unitsBox->addWidget(m_noValuesChoice);

    m_ledger = lineEdit("edLedger", QStringLiteral("Журнал"), MaxPathLength);
    m_ledger->setPlaceholderText(QStringLiteral("журнал этого компьютера"));
    m_station = lineEdit("edStation", QStringLiteral("Рабочее место"), MaxNameLength);
    // textChanged, unlike textEdited, also fires when setValues() fills the field, so the report's
    // span follows a name set from code as well.
    connect(m_station, &QLineEdit::textChanged, this, &StationStartForm::stationEdited);
    m_operator = lineEdit("edOperator", QStringLiteral("Оператор"), MaxNameLength);
    m_operator->setPlaceholderText(QStringLiteral("имя или пропуск"));

    m_checkLabel = button<QCheckBox>("cbCheckLabel", QStringLiteral("Сверять с этикеткой"));
    m_scanPrefix = lineEdit("edScanPrefix", QStringLiteral("Префикс сканера"), MaxNameLength);
    m_scanSuffix = lineEdit("edScanSuffix", QStringLiteral("Суффикс сканера"), MaxNameLength);
    connect(m_checkLabel, &QCheckBox::toggled, this, [this] { updateEnabled(); });
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(m_checkLabel);
    labelRow->addWidget(new QLabel(QStringLiteral("префикс:")));
    labelRow->addWidget(m_scanPrefix);
    labelRow->addWidget(new QLabel(QStringLiteral("суффикс:")));
    labelRow->addWidget(m_scanSuffix);

    // Plain text, since a message may carry paths and other outside text that must not be read as
    // markup.
    m_refusal = new QLabel;
    m_refusal->setObjectName(QStringLiteral("lbRefusal"));
    m_refusal->setAccessibleName(QStringLiteral("Почему не начато"));
    m_refusal->setTextFormat(Qt::PlainText);
    m_refusal->setWordWrap(true);
    m_refusal->setStyleSheet(QStringLiteral("color: #B00000; font-weight: bold; font-size: 18px;"));
    m_refusal->hide();

    m_start = button<QPushButton>("btnStart", QStringLiteral("Начать"));
    QFont startFont = m_start->font();
    startFont.setPixelSize(24);
    startFont.setBold(true);
    m_start->setFont(startFont);
    m_start->setMinimumSize(220, 56);
    connect(m_start, &QPushButton::clicked, this, &StationStartForm::startRequested);
    auto* report = button<QPushButton>("btnShiftReport", QStringLiteral("Отчёт за смену…"));
    connect(report, &QPushButton::clicked, this, &StationStartForm::reportRequested);
    // The button is kept in a member for setReportSpan(), which describes it.
    m_report = report;
    m_reportSpan = new QLabel;
    m_reportSpan->setObjectName(QStringLiteral("lbShiftReportSpan"));
    m_reportSpan->setAccessibleName(QStringLiteral("Что охватывает отчёт"));
    m_reportSpan->setTextFormat(Qt::PlainText);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addStretch(1);
    // The span on the report button's line, at the bottom of the tall "Начать".
    auto* reportRow = new QHBoxLayout;
    reportRow->addWidget(m_reportSpan);
    reportRow->addWidget(report);
    buttons->addLayout(reportRow);
    buttons->setAlignment(reportRow, Qt::AlignBottom);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    // Without a layout the buddy is itself the row's field. With one, the layout fills the row and
    // the buddy is only the widget that the caption stands for.
    const auto addRow = [form](const QString& label, QWidget* buddy, QLayout* layout) {
        auto* caption = new QLabel(label);
        caption->setBuddy(buddy);
        if (layout)
            form->addRow(caption, layout);
        else
            form->addRow(caption, buddy);
    };
    // The captions come from fieldName(), so a refusal's first words match what is written beside
    // the field.
    addRow(fieldName(StationFormField::Profile), m_profile, profileRow);
    addRow(fieldName(StationFormField::UnitValues), m_addressFromChoice, unitsBox);
    addRow(fieldName(StationFormField::Ledger), m_ledger, nullptr);
    addRow(fieldName(StationFormField::Station), m_station, nullptr);
    addRow(fieldName(StationFormField::Operator), m_operator, nullptr);
    addRow(fieldName(StationFormField::Scanner), m_checkLabel, labelRow);

    auto* title = new QLabel(QStringLiteral("Начало работы"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(28);
    titleFont.setBold(true);
    title->setFont(titleFont);

    auto* column = new QVBoxLayout;
    // One part of the spare height goes above and two below: 300 spare pixels give about 100 over
    // the title and 200 under the buttons, which keeps the form a little above the middle.
    column->addStretch(1);
    column->addWidget(title);
    column->addSpacing(12);
    column->addLayout(form);
    column->addSpacing(12);
    column->addWidget(m_refusal);
    column->addLayout(buttons);
    column->addStretch(2);
    auto* outer = new QHBoxLayout(this);
    outer->addStretch(1);
    // The column gets six parts of the width and each side one, so of 800 pixels roughly 600 are
    // the form's.
    outer->addLayout(column, 6);
    outer->addStretch(1);

    // Follows the rows from top to bottom, browse buttons next to their fields. Widgets added to
    // the form need a place in this chain, or Tab reaches them out of order.
    setTabOrder(m_profile, profileBrowse);
    setTabOrder(profileBrowse, m_addressFromChoice);
    setTabOrder(m_addressFromChoice, m_addressFrom);
    setTabOrder(m_addressFrom, m_valuesChoice);
    setTabOrder(m_valuesChoice, m_values);
    setTabOrder(m_values, m_valuesBrowse);
    setTabOrder(m_valuesBrowse, m_noValuesChoice);
    setTabOrder(m_noValuesChoice, m_ledger);
    setTabOrder(m_ledger, m_station);
    setTabOrder(m_station, m_operator);
    setTabOrder(m_operator, m_checkLabel);
    setTabOrder(m_checkLabel, m_scanPrefix);
    setTabOrder(m_scanPrefix, m_scanSuffix);
    setTabOrder(m_scanSuffix, m_start);
    setTabOrder(m_start, report);
    // Puts the defaults of StationFormValues into the widgets, so the form is consistent before
    // its owner sets anything.
    setValues({});
}

// There is no default label, so a compiler can warn when a new field is not handled. Scanner
// leaves the switch for the last return, which also gives the function a value on every path.
QString StationStartForm::fieldName(StationFormField field) {
    switch (field) {
    case StationFormField::Profile:
        return QStringLiteral("Профиль");
    case StationFormField::UnitValues:
        return QStringLiteral("Свои значения модулей");
    case StationFormField::Ledger:
        return QStringLiteral("Журнал");
    case StationFormField::Station:
        return QStringLiteral("Рабочее место");
    case StationFormField::Operator:
        return QStringLiteral("Оператор");
    case StationFormField::Scanner:
        break;
    }
    return QStringLiteral("Этикетка");
}

void StationStartForm::setReportSpan(const QString& text) {
    setLabelText(m_reportSpan, text);
    m_report->setAccessibleDescription(text);
}

// The first address and the values file are both filled in whichever choice is active, so the user
// can switch to the other and find its text there.
void StationStartForm::setValues(const StationFormValues& values) {
    m_profile->setText(values.profileFile);
    m_addressFrom->setText(values.addressFrom);
    m_values->setText(values.valuesFile);
    switch (values.units) {
    case StationFormValues::Units::AddressFrom:
        m_addressFromChoice->setChecked(true);
        break;
    case StationFormValues::Units::ValuesFile:
        m_valuesChoice->setChecked(true);
        break;
    case StationFormValues::Units::None:
        m_noValuesChoice->setChecked(true);
        break;
    }
    m_ledger->setText(values.ledger);
    m_station->setText(values.station);
    m_operator->setText(values.operatorName);
    m_checkLabel->setChecked(values.checkLabel);
    m_scanPrefix->setText(values.scanPrefix);
    m_scanSuffix->setText(values.scanSuffix);
    // Called outright because toggled fires only on a change: if the buttons already stood as the
    // new values want them, nothing else would refresh the fields.
    updateEnabled();
}

// Surrounding spaces are dropped, so a field holding only spaces comes back empty and counts as
// not filled in. Fields that are switched off are returned as well; the reader has to go by units
// and checkLabel to know which ones apply.
StationFormValues StationStartForm::values() const {
    StationFormValues values;
    values.profileFile = m_profile->text().trimmed();
    // With neither of the first two buttons checked the answer is None, so the third button need
    // not be asked.
    values.units = m_addressFromChoice->isChecked() ? StationFormValues::Units::AddressFrom
                   : m_valuesChoice->isChecked()    ? StationFormValues::Units::ValuesFile
                                                    : StationFormValues::Units::None;
    values.addressFrom = m_addressFrom->text().trimmed();
    values.valuesFile = m_values->text().trimmed();
    values.ledger = m_ledger->text().trimmed();
    values.station = m_station->text().trimmed();
    values.operatorName = m_operator->text().trimmed();
    values.checkLabel = m_checkLabel->isChecked();
    // A scanner's affixes are taken as they are: a space may be one.
    values.scanPrefix = m_scanPrefix->text();
    values.scanSuffix = m_scanSuffix->text();
    return values;
}

// For the unit values the target depends on the choice, because the edit of a choice that is not
// active is disabled and could not take the focus.
QWidget* StationStartForm::widgetOf(StationFormField field) const {
    switch (field) {
    case StationFormField::Profile:
        return m_profile;
    case StationFormField::UnitValues:
        // The cast gives the branches a common type: a line edit pointer and a radio button
        // pointer do not convert to each other.
        return m_addressFromChoice->isChecked() ? m_addressFrom
               : m_valuesChoice->isChecked()    ? m_values
                                                : static_cast<QWidget*>(m_noValuesChoice);
    case StationFormField::Ledger:
        return m_ledger;
    case StationFormField::Station:
        return m_station;
    case StationFormField::Operator:
        return m_operator;
    case StationFormField::Scanner:
        break;
    }
    return m_scanPrefix;
}

// With a field, the message follows its name: Profile and "укажите файл профиля" read "Профиль:
// укажите файл профиля". Both parts go into one arg() call, so a percent sequence inside the
// message is not taken for a placeholder. Without a field the focus stays where it is.
void StationStartForm::showRefusal(std::optional<StationFormField> field, const QString& message) {
    setLabelText(m_refusal,
                 field ? QStringLiteral("%1: %2").arg(fieldName(*field), printable(message))
                       : printable(message));
    m_refusal->show();
    if (field)
        widgetOf(*field)->setFocus();
}

void StationStartForm::clearRefusal() {
    setLabelText(m_refusal, QString());
    m_refusal->hide();
}

// Trims as values() does, so a field of spaces gets the focus instead of being passed over.
void StationStartForm::focusFirstToFill() {
    if (m_profile->text().trimmed().isEmpty())
        m_profile->setFocus();
    else if (m_operator->text().trimmed().isEmpty())
        m_operator->setFocus();
    else
        m_start->setFocus();
}

// A line edit does not accept Enter after handling it, so the key travels up to the form and
// arrives here. Other keys go on to the base class.
void StationStartForm::keyPressEvent(QKeyEvent* event) {
    // Enter from any field starts (a badge scanned into the operator's field ends with one).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepted so that the key does not travel on to the form's parent.
        event->accept();
        emit startRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The dialog opens at the path already in the field. Cancelling returns an empty name, and the
// field then keeps its text.
void StationStartForm::chooseFile(QLineEdit* edit, const QString& title, const QString& filter) {
    const QString file = QFileDialog::getOpenFileName(this, title, edit->text(), filter);
    if (!file.isEmpty())
        edit->setText(file);
}

// Depends on nothing but the present state of the buttons, so it can be called at any time and any
// number of times. Disabling a field does not clear it: its text is back in use when the choice
// returns.
void StationStartForm::updateEnabled() {
    m_addressFrom->setEnabled(m_addressFromChoice->isChecked());
    m_values->setEnabled(m_valuesChoice->isChecked());
    m_valuesBrowse->setEnabled(m_valuesChoice->isChecked());
    m_scanPrefix->setEnabled(m_checkLabel->isChecked());
    m_scanSuffix->setEnabled(m_checkLabel->isChecked());
}
