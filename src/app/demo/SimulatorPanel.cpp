/*
 * Builds a window whose controls write straight into DemoModules and whose refresh() reads the
 * state back, so the modules hold the state and the widgets mirror it. A user's change goes from a
 * widget signal through a lambda to DemoModules; DemoModules::changed and a timer then lead to
 * refresh(), which sets the widgets with their signals blocked so that the values do not travel
 * back. Traffic takes its own path: the tap calls takeTraffic() by name, and the entries it hands
 * over become text lines. The constructor registers the window with the tap and the destructor
 * withdraws it.
 */
#include "SimulatorPanel.h"

#include "Appearance.h"
#include "DemoModules.h"
#include "ReportTap.h"
#include "Switch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Oldest lines fall out of the traffic view beyond this, so a long run does not grow it without
// limit.
constexpr int MaxTrafficLines = 2000;
constexpr int MaxStallMs = 10000;
constexpr int RefreshMs = 500; // the module's own current follows the outputs the program switches

QSpinBox* millisecondsBox(const QString& objectName) {
    auto* box = new QSpinBox;
    box->setObjectName(objectName);
    box->setRange(0, MaxStallMs);
    box->setSingleStep(100);
    box->setSuffix(QStringLiteral(" мс"));
    box->setKeyboardTracking(false); // one change per value typed, not per digit
    // The sample text is MaxStallMs with the suffix, the widest value the box can show; change
    // them together.
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("10000 мс")) + 40);
    return box;
}

} // namespace

// `modules` is kept by reference and must outlive the panel, while the tap is shared and stays
// valid as long as the panel holds it.
SimulatorPanel::SimulatorPanel(DemoModules& modules, std::shared_ptr<ReportTap> tap,
                               QWidget* parent)
    : QWidget(parent), m_modules(modules), m_tap(std::move(tap)) {
    setObjectName(QStringLiteral("SimulatorPanel"));
    setWindowTitle(QStringLiteral("Модуль (симулятор)"));
    // Only the main window keeps the demo running.
    setAttribute(Qt::WA_QuitOnClose, false);
    useCaptionsOnGroupFrames(this);

    // Connection, and which module the controls below act on
    auto* plugBox = new QGroupBox(QStringLiteral(" Модули "));
    auto* plugGrid = new QGridLayout(plugBox);
    for (int n = 1; n <= DemoModuleCount; ++n) {
        // A reference to the pointer, so that the new box lands in the member array. Module n sits
        // at n - 1, and the array has two places, which DemoModuleCount must not exceed.
        QCheckBox*& box = m_plugged[n - 1];
        box = new QCheckBox(QStringLiteral("Модуль %1 подключён").arg(n));
        box->setObjectName(QStringLiteral("cbPlugged%1").arg(n));
        plugGrid->addWidget(box, 0, n - 1);
        // n is captured by value: the loop variable is gone by the time the box is clicked.
        connect(box, &QCheckBox::toggled, this, [this, n](bool on) {
            if (on)
                m_modules.plug(n);
            else
                m_modules.unplug(n);
        });
    }
    m_selected = new QComboBox;
    m_selected->setObjectName(QStringLiteral("cbSelectedModule"));
    for (int n = 1; n <= DemoModuleCount; ++n)
        m_selected->addItem(QStringLiteral("Модуль %1").arg(n));
    // Connected after the items are in: the first item added to an empty combo box moves its index
    // from -1 to 0, which would already call select(1). Modules count from 1 and the index from 0,
    // hence the + 1.
    connect(m_selected, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_modules.select(index + 1); });
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(new QLabel(QStringLiteral("Настраивается:")));
    selectRow->addWidget(m_selected);
    selectRow->addStretch();
    plugGrid->addLayout(selectRow, 1, 0, 1, DemoModuleCount);

    // Inputs
    auto* inputBox = new QGroupBox(QStringLiteral(" Входы "));
    auto* inputRow = new QHBoxLayout(inputBox);
    m_input1 = new Switch;
    m_input1->setObjectName(QStringLiteral("swInput1"));
    m_input2 = new Switch;
    m_input2->setObjectName(QStringLiteral("swInput2"));
    inputRow->addWidget(m_input1);
    inputRow->addWidget(new QLabel(QStringLiteral("Вход 1")));
    inputRow->addSpacing(16);
    inputRow->addWidget(m_input2);
    inputRow->addWidget(new QLabel(QStringLiteral("Вход 2")));
    inputRow->addStretch();
    connect(m_input1, &Switch::toggled, this, [this](bool on) { m_modules.setInput(1, on); });
    connect(m_input2, &Switch::toggled, this, [this](bool on) { m_modules.setInput(2, on); });

    // Measurements
    auto* measureBox = new QGroupBox(QStringLiteral(" Измерения "));
    auto* measureForm = new QFormLayout(measureBox);
    // makeMeasurement() fills in the slider and label pointers of the member passed to it, so the
    // connections below must come after these rows.
    measureForm->addRow(QStringLiteral("Ток:"),
                        makeMeasurement(m_current, QStringLiteral("slCurrent"), 5000));
    measureForm->addRow(QStringLiteral("Напряжение:"),
                        makeMeasurement(m_voltage, QStringLiteral("slVoltage"), 40000));
    measureForm->addRow(QStringLiteral("Напряжение питания:"),
                        makeMeasurement(m_supply, QStringLiteral("slSupplyVoltage"), 40000));
    connect(m_current.slider, &QSlider::valueChanged, this,
            [this](int v) { m_modules.setCurrent(v); });
    // Voltage and supply go by field name through the same parser as typed text, which yields the
    // StatusValue that setValue() takes. The name must be one in the field table, since the lookup
    // result is dereferenced at once. The slider range 0..40000 lies within I32, so the parse
    // succeeds and the error text is not needed.
    const auto setField = [this](const char* name, int v) {
        QString unused;
        if (const auto value = parseStatusValue(*findStatusField(QLatin1String(name)),
                                                QString::number(v), &unused))
            m_modules.setValue(*value);
    };
    // setField is copied into the lambda because the local one ends with the constructor; the copy
    // still holds `this`.
    connect(m_voltage.slider, &QSlider::valueChanged, this,
            [setField](int v) { setField("Voltage", v); });
    connect(m_supply.slider, &QSlider::valueChanged, this,
            [setField](int v) { setField("SupplyVoltage", v); });

    // Faults
    auto* faultBox = new QGroupBox(QStringLiteral(" Ответы "));
    auto* faultGrid = new QGridLayout(faultBox);
    m_answers = new QCheckBox(QStringLiteral("Модуль отвечает"));
    m_answers->setObjectName(QStringLiteral("cbAnswers"));
    m_delay = millisecondsBox(QStringLiteral("edAnswerDelay"));
    m_stall = millisecondsBox(QStringLiteral("edWriteStall"));
    faultGrid->addWidget(m_answers, 0, 0, 1, 2);
    faultGrid->addWidget(new QLabel(QStringLiteral("Задержка ответа:")), 1, 0);
    faultGrid->addWidget(m_delay, 1, 1);
    faultGrid->addWidget(new QLabel(QStringLiteral("Зависание записи:")), 1, 2);
    faultGrid->addWidget(m_stall, 1, 3);
    faultGrid->setColumnStretch(4, 1);
    connect(m_answers, &QCheckBox::toggled, this, [this](bool on) { m_modules.setAnswers(on); });
    connect(m_delay, &QSpinBox::valueChanged, this, [this](int v) { m_modules.setAnswerDelay(v); });
    connect(m_stall, &QSpinBox::valueChanged, this, [this](int v) { m_modules.setWriteStall(v); });

    // Traffic
    auto* trafficBox = new QGroupBox(QStringLiteral(" Обмен "));
    auto* trafficLayout = new QVBoxLayout(trafficBox);
    m_traffic = new QPlainTextEdit;
    m_traffic->setObjectName(QStringLiteral("edTraffic"));
    m_traffic->setReadOnly(true);
    m_traffic->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_traffic->setMaximumBlockCount(MaxTrafficLines);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() is -1 for a font sized in points; 11 pixels stands in then.
    mono.setPixelSize(font().pixelSize() > 0 ? font().pixelSize() : 11);
    m_traffic->setFont(mono);
    auto* clear = new QPushButton(QStringLiteral("Очистить"));
    clear->setObjectName(QStringLiteral("btnClearTraffic"));
    connect(clear, &QPushButton::clicked, m_traffic, &QPlainTextEdit::clear);
    trafficLayout->addWidget(m_traffic);
    trafficLayout->addWidget(clear, 0, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plugBox);
    layout->addWidget(inputBox);
    layout->addWidget(measureBox);
    layout->addWidget(faultBox);
    layout->addWidget(trafficBox, 1);

    connect(&m_modules, &DemoModules::changed, this, &SimulatorPanel::refresh);
    // Polling picks up values that move without a change signal. The timer is a child of the panel
    // and ends with it.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SimulatorPanel::refresh);
    timer->start(RefreshMs);
    // The method is passed as a string, so a rename of takeTraffic() has to be repeated here, and
    // it must stay invokable; the compiler checks neither.
    m_tap->setTrafficViewer(this, "takeTraffic");
    // Fills the widgets at once instead of after the first timer tick. They were connected while
    // still at their defaults, and because refresh() blocks their signals, this first fill writes
    // nothing to the modules.
    refresh();
    resize(440, 600);
}

// Runs while the QWidget base is still whole. The tap is shared and may live longer than the
// panel, so it must drop its pointer here.
SimulatorPanel::~SimulatorPanel() {
    // No report is posted to this window from now on.
    m_tap->setTrafficViewer(nullptr, nullptr);
}

// Builds one row of slider and label and stores both in `m`; the row owns them through its layout
// and `m` only points at them. The label is not tied to the slider: refresh() writes it from the
// module's value.
QWidget* SimulatorPanel::makeMeasurement(Measurement& m, const QString& objectName, int maximum) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m.slider = new QSlider(Qt::Horizontal);
    m.slider->setObjectName(objectName);
    m.slider->setRange(0, maximum);
    m.slider->setSingleStep(10);
    // Twenty page steps cross the whole range: 250 for a maximum of 5000, 2000 for 40000.
    m.slider->setPageStep(maximum / 20);
    m.value = new QLabel;
    m.value->setTextFormat(Qt::PlainText);
    // Room for the longest reading, so the slider keeps its length as the number of digits
    // changes.
    m.value->setMinimumWidth(m.value->fontMetrics().horizontalAdvance(QStringLiteral("40000 мВ")));
    m.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m.slider, 1);
    layout->addWidget(m.value);
    return row;
}

void SimulatorPanel::refresh() {
    for (int n = 1; n <= DemoModuleCount; ++n) {
        // Without the blocker setChecked() would emit toggled and plug or unplug the module again.
        const QSignalBlocker block(m_plugged[n - 1]);
        m_plugged[n - 1]->setChecked(m_modules.isPlugged(n));
    }
    // One copy for the whole pass, so the inputs and measurements shown belong to the same moment.
    const TStatusReport s = m_modules.status();
    const auto show = [](Measurement& m, int value, const QString& unit) {
        // A slider held by the mouse is left alone, or a refresh would pull it from under the
        // user's hand. The label still follows the module's value meanwhile.
        if (!m.slider->isSliderDown()) {
            const QSignalBlocker block(m.slider);
            m.slider->setValue(value);
        }
        m.value->setText(QString::number(value) + unit);
    };
    show(m_current, s.Current, QStringLiteral(" мА"));
    show(m_voltage, s.Voltage, QStringLiteral(" мВ"));
    show(m_supply, s.SupplyVoltage, QStringLiteral(" мВ"));
    // These blockers last to the end of the function, so every setter below is silent; otherwise
    // showing a value would send it back to the module.
    const QSignalBlocker b1(m_selected), b2(m_input1), b3(m_input2), b4(m_answers), b5(m_delay),
        b6(m_stall);
    m_selected->setCurrentIndex(m_modules.selected() - 1);
    // Only a state of exactly 1 shows as on; any other value shows as off.
    m_input1->setStateOn(s.Input1State == 1);
    m_input2->setStateOn(s.Input2State == 1);
    m_answers->setChecked(m_modules.answers());
    m_delay->setValue(m_modules.answerDelay());
    m_stall->setValue(m_modules.writeStall());
}

void SimulatorPanel::takeTraffic() {
    for (const TrafficEntry& entry : m_tap->takeTraffic())
        appendTraffic(entry);
}

void SimulatorPanel::appendTraffic(const TrafficEntry& entry) {
    const bool out = entry.direction == TrafficEntry::Out;
    // Milliseconds take 10 places with 3 decimals and the description is padded on the right to
    // 13, so the bytes line up in the fixed-width font. A time of 12.5 prints as four spaces and
    // 12.500, and the bytes 01 ff as 01 FF.
    m_traffic->appendPlainText(QStringLiteral("%1 %2 %3  %4")
                                   .arg(entry.milliseconds, 10, 'f', 3)
                                   .arg(out ? QStringLiteral("→") : QStringLiteral("←"))
                                   .arg(describeReport(entry), -13)
                                   .arg(QString::fromLatin1(entry.bytes.toHex(' ').toUpper())));
}
