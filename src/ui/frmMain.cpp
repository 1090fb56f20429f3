/*
 * Builds the main window, connects its controls, timers and the HID controller's signals to their
 * handlers, and covers the first show, the close, and resetting and enabling the controls. The
 * constructor creates the controller and two stopped timers, wires them and sets the USB
 * identifiers. The search for a module starts only with the first show, which resets the controls
 * and then scans. After that, control arrives through signals, and the handlers share TUSBData and
 * SettingsLoaded.
 */
#include "frmMain.h"

#include "Appearance.h"
#include "Application.h"
#include "ChartActions.h"
#include "Colors.h"
#include "DebugSwitch.h"
#include "frmCurrentCalibr.h"
#include "frmMainExchange.h"
#include "Limits.h"
#include "ProfileActions.h"
#include "ProgramState.h"
#include "ui_frmMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

TformMain* formMain = nullptr;

TformMain::TformMain(HidBackend& backend, const QStringList& commandLine, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TformMain>()) {
    // The exchange functions are free functions that reach the window, its ui and its timer
    // through this pointer, so it has to be set before anything can send a command.
    formMain = this;
    m_ui->setupUi(this);
    usePixelFontSizes(this);
    useCaptionsOnGroupFrames(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(647, 519);

    HIDCtrl = new DeviceController(backend, this);
    HIDCtrl->setObjectName(QStringLiteral("HIDCtrl"));
    // Left stopped here: connecting a module starts it. WaitForAnswer() stops it during an
    // exchange, so that no poll begins inside a running wait.
    tmUpdater = new QTimer(this);
    tmUpdater->setObjectName(QStringLiteral("tmUpdater"));
    tmUpdater->setInterval(WindowLimits::current().PollInterval);
    // A coarse timer may fire up to 5 % early; the poll period is part of the protocol's rhythm.
    tmUpdater->setTimerType(Qt::PreciseTimer);
    m_retakeTimer = new QTimer(this);
    m_retakeTimer->setObjectName(QStringLiteral("tmRetake"));
    m_retakeTimer->setInterval(RetakeInterval);

    // Needs the controller and both timers to exist already, because it connects their signals.
    wireControls();
    // Profiles: the window's context menu and shortcuts; the layout stays as it is.
    new ProfileActions(*this);
    // Readings over time: a window of its own, opened from the context menu and a shortcut.
    new ChartActions(*this);

    // The scan and the data handler compare every device with these two values, so they must be
    // set before the first show starts a scan.
    TUSBData.VendorID = ModuleVendorId;
    TUSBData.ProductID = ModuleProductId;
    FormCreate(commandLine);
}

TformMain::~TformMain() {
    // The controller is a child object, destroyed by the base class only after this class's
    // members are gone. Its readers are therefore stopped while the window is still whole.
    HIDCtrl->stopReaders();
    if (formMain == this)
        formMain = nullptr;
}

void TformMain::wireControls() {
    using Application::RunHandler;
    // The returned slot keeps its own copy of the member pointer, since it outlives this function.
    // The inner lambda may capture by reference because it is used only during the RunHandler
    // call.
    auto on = [this](auto handler) {
        return [this, handler] { RunHandler([&] { (this->*handler)(); }); };
    };
    Ui::TformMain& u = *m_ui;

    connect(u.Image1, &PictureLabel::clicked, this, on(&TformMain::Image1Click));
    connect(u.swRelay, &Switch::switchedOn, this, on(&TformMain::swRelayOn));
    connect(u.swRelay, &Switch::switchedOff, this, on(&TformMain::swRelayOff));
    connect(u.sw24volt, &Switch::switchedOn, this, on(&TformMain::sw24voltOn));
    connect(u.sw24volt, &Switch::switchedOff, this, on(&TformMain::sw24voltOff));
    connect(u.swLED, &Switch::switchedOn, this, on(&TformMain::swLEDOn));
    connect(u.swLED, &Switch::switchedOff, this, on(&TformMain::swLEDOff));
    connect(u.btnApplyModBus, &QPushButton::clicked, this, on(&TformMain::btnApplyModBusClick));
    connect(u.btnApplySleep, &QPushButton::clicked, this, on(&TformMain::btnApplySleepClick));
    connect(u.btnApplyVolt, &QPushButton::clicked, this, on(&TformMain::btnApplyVoltClick));
    connect(u.btnCalibrateCurr, &QPushButton::clicked, this, on(&TformMain::btnCalibrateCurrClick));
    // Check boxes raise their event on every change of the ticked state, by click or by code;
    // a radio button only when it becomes selected.
    connect(u.cbFromSleepRelay, &QCheckBox::toggled, this, on(&TformMain::cbFromSleepRelayClick));
    connect(u.cbFromSleep24V, &QCheckBox::toggled, this, on(&TformMain::cbFromSleep24VClick));
    connect(u.cbFromSleepRS232, &QCheckBox::toggled, this, on(&TformMain::cbFromSleepRS232Click));
    connect(u.cbFromSleepLED, &QCheckBox::toggled, this, on(&TformMain::cbFromSleepLEDClick));
    // Tab enters the sleep-mode group at the selected button, also when code selected it.
    for (QRadioButton* radio : {u.rbInsleepModBus, u.rbInsleepTimer}) {
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        connect(radio, &QRadioButton::toggled, radio, [radio](bool selected) {
            radio->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
        });
    }
    // Moving from one button to the other raises toggled on both: false on the one left, true on
    // the one chosen. The test lets only the chosen one's handler run, so one change is handled
    // once.
    connect(u.rbInsleepModBus, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            Application::RunHandler([this] { rbInsleepModBusClick(); });
    });
    connect(u.rbInsleepTimer, &QRadioButton::toggled, this, [this](bool selected) {
        if (selected)
            Application::RunHandler([this] { rbInsleepTimerClick(); });
    });

    // The answer goes back through carryOn, so the slot must finish before the emit returns; a
    // queued connection would write to it too late.
    connect(HIDCtrl, &DeviceController::enumerate, this,
            [this](const HidDevicePtr& dev, int index, bool* carryOn) {
                Application::RunHandler([&] { *carryOn = HIDCtrlEnumerate(dev, index); });
            });
    connect(HIDCtrl, &DeviceController::deviceChange, this, on(&TformMain::HIDCtrlDeviceChange));
    connect(HIDCtrl, &DeviceController::deviceUnplug, this, [this](const HidDevicePtr& dev) {
        Application::RunHandler([&] { HIDCtrlDeviceUnplug(dev); });
    });
    connect(HIDCtrl, &DeviceController::deviceCreateError, this,
            [this](const HidDeviceInfo& info, bool* handled, bool* retry) {
                Application::RunHandler([&] { HIDCtrlDeviceCreateError(info, *handled, *retry); });
            });
    // This handler sets AnswerReceived on a valid status report, which is what ends the loop in
    // WaitForAnswer().
    connect(HIDCtrl, &DeviceController::deviceData, this,
            [this](const HidDevicePtr& dev, uint8_t reportId, const uint8_t* data, int size) {
                Application::RunHandler([&] { HIDCtrlDeviceData(dev, reportId, data, size); });
            });
    connect(tmUpdater, &QTimer::timeout, this, on(&TformMain::tmUpdaterTimer));
    connect(m_retakeTimer, &QTimer::timeout, this, on(&TformMain::enumerateModules));

    // A refused leaving of a time edit shows the standard error box.
    for (MaskedTimeEdit* edit : {u.edRunTime, u.edSleepTime})
        connect(edit, &MaskedTimeEdit::invalidInput, this, &Application::ShowErrorBox);
}

void TformMain::FormCreate(const QStringList& commandLine) {
    // Zero makes the next valid status report fill the settings controls and SettingsBlock.
    SettingsLoaded = 0;
    m_ui->edRunTime->setText(QStringLiteral("00:00:00"));
    m_ui->edSleepTime->setText(QStringLiteral("00:00:00"));
    TUSBData.ErrorCount = 0;
    // In debug mode a timed-out or refused write also shows the error count in the window; an
    // unanswered command shows it in either mode.
    if (DebugSwitchRequested(commandLine)) {
        DebugMode = 1;
        setWindowTitle(windowTitle() + QStringLiteral(" [отладка]"));
    }
}

void TformMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and must not reset the controls.
    if (event->spontaneous() || m_shown)
        return;
    // Set before FormShow(), whose scan may connect a module and process events while waiting for
    // its answer; a show event arriving then must not start all this again.
    m_shown = true;
    // Centre on the screen the first time only.
    if (const QScreen* screen = this->screen()) {
        // The frame includes the title bar, and move() positions the frame too. A frame 660 wide
        // on an area 1920 wide starts 630 from its left edge.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Application::RunHandler([this] { FormShow(); });
}

void TformMain::closeEvent(QCloseEvent* event) {
    // A wait running under this close ends in its current pass.
    Application::setTerminated(true);
    QWidget::closeEvent(event);
}

void TformMain::FormShow() {
    // Must precede the scan: a module found there can load its settings at once, and a later reset
    // would wipe them from the controls while SettingsLoaded stays 1.
    ResetControls();
    enumerateModules();
}

// Call it with SettingsLoaded at 0, as both callers do: the changes below raise the controls'
// events, which must not be taken for the operator's input.
void TformMain::ResetControls() {
    Ui::TformMain& u = *m_ui;
    for (QWidget* w : connectionControls())
        w->setEnabled(false);
    for (Shape* lamp : {u.sh24V, u.shHOLD, u.shLED, u.shON, u.shRELAY, u.shUSB})
        lamp->setBrushColor(clIndicatorOff);
    for (QCheckBox* box :
         {u.cbFromSleep24V, u.cbFromSleepRS232, u.cbFromSleepRelay, u.cbFromSleepLED})
        box->setChecked(false);
    u.rbInsleepModBus->setChecked(true);
    u.edVoltPorog->setText(QStringLiteral("0"));
    for (Switch* sw : {u.sw24volt, u.swRelay, u.swLED})
        sw->setStateOn(false);
    u.cbMODBUSSpeed->setEditText(QStringLiteral("9600"));
    u.edMODBUDAddres->setText(QStringLiteral("0"));
    u.edRunTime->setText(QStringLiteral("000:00:00"));
    u.edSleepTime->setText(QStringLiteral("000:00:00"));
}

void TformMain::EnableControls() {
    for (QWidget* w : connectionControls())
        w->setEnabled(true);
}

// Shared by ResetControls() and EnableControls(), so both act on the same set. Disabling a group
// also disables the controls inside it.
std::vector<QWidget*> TformMain::connectionControls() const {
    const Ui::TformMain& u = *m_ui;
    return {u.gbExitSleep,      u.gbInsleep, u.dbVoltTest, u.gbModBUS, u.gbPortIndicator,
            u.gbTimesIntervals, u.gbCurrent, u.sw24volt,   u.swRelay,  u.swLED};
}

void TformMain::Image1Click() {
    // Line 1, then three empty lines, each ended by a line break.
    const QString text =
        QStringLiteral("Программа настройки модуля периодического включения нагрузки \n"
                       "\n\n\n");
    QMessageBox box(QMessageBox::NoIcon, Application::Title(), text, QMessageBox::Ok, this);
    // Blocks only this handler: the box runs its own event loop, so polling and device events go
    // on while it is open.
    box.exec();
}
