#include "ProfileActions.h"

#include "Application.h"
#include "ApplyProgress.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "LedgerRows.h"
#include "ModuleSettings.h"
#include "OutputFiles.h"
#include "PrintableText.h"
#include "Profile.h"
#include "ProfilePreview.h"
#include "ProgramState.h"
#include "SettingsCommands.h"
#include "UnitChange.h"
#include "WindowExchange.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>

#include <atomic>
#include <utility>

namespace {

const QString ProfileFilter = QStringLiteral("Профили КОРЛ (*.json)");

// The module is in use and the window holds its settings.
bool moduleSettingsLoaded(const TformMain& window) {
    return TUSBData.Connected && window.SettingsLoaded == 1 && lastStatusReport().has_value();
}

void showInformation(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, Application::Title(), text, QMessageBox::Ok, parent);
    // File names are the operator's (or anybody's) text: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The ledger took no record of the apply, so nothing went to the module.
QString notRecordedNothingSentText(const QString& ledgerError, const QString& profile) {
    return QStringLiteral("%1; профиль «%2» не применён, ничего не отправлено")
        .arg(printable(ledgerError), profile);
}

QString notConnectedText(const QString& profile) {
    return QStringLiteral("Модуль отключён: профиль «%1» не применён").arg(profile);
}

// The result of an apply in the operator's words, without the closing full stop. `cancelled`:
// the operator stopped it; the exchange under way then decides how far it got.
QString applyResultText(const QString& name, const SettingsValues& profile,
                        const ops::UnitChange& done, bool cancelled) {
    const ops::UnitReport& report = done.report;
    const ChangeResult& change = done.change;
    if (report.verified())
        return QStringLiteral("Модуль теперь хранит профиль «%1»").arg(name);
    if (report.error == ops::OpError::Unplugged)
        return QStringLiteral("Модуль отключён во время применения профиля «%1»: профиль не "
                              "проверен, модуль мог принять его не полностью")
            .arg(name);
    if (cancelled) {
        if (!report.changed)
            return QStringLiteral("Применение профиля «%1» отменено: ничего не отправлено")
                .arg(name);
        // Every command answered: only the read-back was left.
        if (change.error == LinkError::None &&
            change.sent == int(commandsFor(profile, change.before).size()))
            return QStringLiteral("Проверка отменена: не проверено, хранит ли модуль профиль "
                                  "«%1»")
                .arg(name);
        return QStringLiteral("Применение профиля «%1» отменено: модуль мог принять его не "
                              "полностью")
            .arg(name);
    }
    if (report.error == ops::OpError::NoAnswer) {
        // A write that never ended says so; a missing answer needs no more words.
        const QString why = change.error == LinkError::NoAnswer
                                ? QString()
                                : QStringLiteral(" (%1)").arg(report.message);
        return report.changed ? QStringLiteral("Модуль не ответил%1: профиль «%2» не проверен, "
                                               "модуль мог принять его не полностью")
                                    .arg(why, name)
                              : QStringLiteral("Модуль не ответил%1: профиль «%2» не применён, "
                                               "ничего не отправлено")
                                    .arg(why, name);
    }
    if (report.error == ops::OpError::Different)
        return QStringLiteral("Модуль не принял профиль «%1»: %2")
            .arg(name, ops::differenceList(report.mismatches));
    return QStringLiteral("Профиль «%1»: %2").arg(name, ops::resultText(report));
}

} // namespace

ProfileActions::ProfileActions(TformMain& window)
    : QObject(&window), m_window(window), m_environment(window.HIDCtrl->backend()) {
    setObjectName(QStringLiteral("ProfileActions"));
    // The ledger is written on the window's thread: another program holding it may keep the
    // window waiting this long at most, not the 15 s a command-line run may wait.
    m_environment.ledgerBusyTimeoutMs = WindowLedgerBusyTimeoutMs;
    // The window never waits on a line's database: rows it does not send at once go with the
    // next station run or `korlctl ledger sync`.
    m_environment.forwardDrain = std::chrono::milliseconds(0);
    m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A dialog opened on a missing folder falls back to the working directory.
    if (m_folder.isEmpty() || !QDir(m_folder).exists())
        m_folder = QDir::homePath();

    auto add = [this](const QString& text, QKeyCombination key, void (ProfileActions::*action)()) {
        auto* a = new QAction(text, this);
        a->setShortcut(QKeySequence(key));
        a->setShortcutVisibleInContextMenu(true);
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, action] { run(action); });
        // Shortcuts of the window's own actions work wherever the focus is inside it.
        m_window.addAction(a);
        return a;
    };
    m_save = add(QStringLiteral("Сохранить настройки модуля…"), Qt::CTRL | Qt::Key_S,
                 &ProfileActions::saveProfile);
    m_apply = add(QStringLiteral("Применить профиль…"), Qt::CTRL | Qt::Key_O,
                  &ProfileActions::applyProfile);
    m_compare = add(QStringLiteral("Сравнить с профилем…"), Qt::CTRL | Qt::Key_D,
                    &ProfileActions::compareProfile);

    m_window.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_window, &QWidget::customContextMenuRequested, this, &ProfileActions::showMenu);
    // The window's own handlers of these events run first (connected before): afterwards the
    // actions follow the connection and the settings load.
    DeviceController* controller = m_window.HIDCtrl;
    connect(controller, &DeviceController::deviceData, this, [this] { updateActions(); });
    connect(controller, &DeviceController::deviceUnplug, this, [this] { updateActions(); });
    connect(controller, &DeviceController::deviceChange, this, [this] { updateActions(); });
}

QString ProfileActions::proposedFileName(const QString& serialNumber) {
    // The serial number comes from the device: only letters, digits, "-" and "_" of it go into a
    // file name.
    QString serial;
    for (const QChar c : serialNumber)
        serial += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
                      ? c
                      : QLatin1Char('_');
    const QString date = QDate::currentDate().toString(Qt::ISODate);
    return serial.isEmpty() ? QStringLiteral("korl-%1.json").arg(date)
                            : QStringLiteral("korl-%1-%2.json").arg(serial, date);
}

bool ProfileActions::usable() const {
    return !m_running && moduleSettingsLoaded(m_window);
}

void ProfileActions::updateActions() {
    const bool enabled = usable();
    for (QAction* a : {m_save, m_apply, m_compare})
        a->setEnabled(enabled);
}

void ProfileActions::showMenu(const QPoint& pos) {
    // A right click on a control that does not take it is the control's, not the window's.
    if (const QWidget* target = m_window.childAt(pos);
        target && target->focusPolicy() != Qt::NoFocus)
        return;
    updateActions();
    QMenu menu(&m_window);
    menu.setObjectName(QStringLiteral("ProfileMenu"));
    menu.addActions({m_save, m_apply, m_compare});
    // The window's other actions (the readings chart) follow the profile ones.
    bool separated = false;
    for (QAction* a : m_window.actions()) {
        if (a->parent() == this)
            continue;
        if (!std::exchange(separated, true))
            menu.addSeparator();
        menu.addAction(a);
    }
    menu.exec(m_window.mapToGlobal(pos));
}

QString ProfileActions::askFile(FileRole role, const QString& proposal) {
    if (chooseFile)
        return chooseFile(role, proposal);
    QFileDialog dialog(&m_window, role == FileRole::Save
                                      ? QStringLiteral("Сохранить настройки модуля")
                                      : QStringLiteral("Профиль настроек модуля"));
    dialog.setNameFilters({ProfileFilter, QStringLiteral("Все файлы (*)")});
    dialog.setDefaultSuffix(QStringLiteral("json"));
    if (role == FileRole::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDirectory(QFileInfo(proposal).absolutePath());
        dialog.selectFile(QFileInfo(proposal).fileName());
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDirectory(proposal);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void ProfileActions::run(void (ProfileActions::*action)()) {
    // A disabled action's shortcut does not fire, but the state may have changed since the
    // actions were last updated (an Apply button clears the settings load).
    if (!usable())
        return;
    m_running = true;
    updateActions();
    Application::RunHandler([&] { (this->*action)(); });
    m_running = false;
    updateActions();
}

void ProfileActions::saveProfile() {
    // What the window shows now is saved, whatever happens while the dialog is open.
    const SettingsValues values = SettingsValues::fromStatus(*lastStatusReport());
    const QString path =
        askFile(FileRole::Save, QDir(m_folder).filePath(proposedFileName(TUSBData.SerialNumber)));
    if (path.isEmpty())
        return;
    m_folder = QFileInfo(path).absolutePath();
    // The old file stays as it was unless the new one was written whole.
    QString error;
    if (!writeWholeFile(path, profileToJson(values, false), &error)) {
        Application::ShowErrorBox(printable(error));
        return;
    }
    showInformation(&m_window, QStringLiteral("Настройки модуля записаны в файл «%1».")
                                   .arg(printable(QDir::toNativeSeparators(path))));
}

std::optional<ProfileActions::OpenedProfile> ProfileActions::openProfile() {
    OpenedProfile opened;
    opened.path = askFile(FileRole::Open, m_folder);
    if (opened.path.isEmpty())
        return std::nullopt;
    m_folder = QFileInfo(opened.path).absolutePath();
    // Shown in boxes and the preview: nothing in a file name may hide or reorder their text.
    opened.name = printable(QFileInfo(opened.path).fileName());
    // Read once: the values applied and the checksum in the ledger come from the same bytes.
    QString error;
    if (!readInputFile(opened.path, MaxProfileFileSize, &opened.bytes, &error)) {
        Application::ShowErrorBox(printable(ProfileError(opened.path, {}, error).message()));
        return std::nullopt;
    }
    try {
        opened.values = parseProfile(opened.bytes, opened.path);
    } catch (const ProfileError& refused) {
        Application::ShowErrorBox(printable(refused.message()));
        return std::nullopt;
    }
    return opened;
}

void ProfileActions::compareProfile() {
    const std::optional<OpenedProfile> opened = openProfile();
    if (!opened)
        return;
    const SettingsValues& profile = opened->values;
    const QString& name = opened->name;
    // The dialog ran a nested loop: the module may have gone meanwhile.
    if (!moduleSettingsLoaded(m_window)) {
        Application::ShowErrorBox(QStringLiteral("Модуль отключён: сравнивать не с чем"));
        return;
    }
    const auto found = differences(profile, SettingsValues::fromStatus(*lastStatusReport()));
    if (found.empty()) {
        showInformation(&m_window, QStringLiteral("Модуль совпадает с профилем «%1».").arg(name));
        return;
    }
    ProfilePreview preview(ProfilePreview::Purpose::Compare, name, found, &m_window);
    preview.exec();
}

void ProfileActions::applyProfile() {
    // A refused file sends nothing.
    const std::optional<OpenedProfile> opened = openProfile();
    if (!opened)
        return;
    const SettingsValues& profile = opened->values;
    const QString& name = opened->name;
    if (!moduleSettingsLoaded(m_window)) {
        Application::ShowErrorBox(notConnectedText(name));
        return;
    }
    const auto device = TUSBData.Device;
    const auto found = differences(profile, SettingsValues::fromStatus(*lastStatusReport()));
    if (found.empty()) {
        showInformation(
            &m_window,
            QStringLiteral("Модуль совпадает с профилем «%1»: ничего не отправлено.").arg(name));
        return;
    }
    ProfilePreview preview(ProfilePreview::Purpose::Apply, name, found, &m_window);
    if (preview.exec() != QDialog::Accepted)
        return;
    // The preview ran a nested loop too: the profile goes only to the module it was shown against.
    if (!moduleSettingsLoaded(m_window) || TUSBData.Device != device) {
        Application::ShowErrorBox(notConnectedText(name));
        return;
    }

    // The apply is a change of a unit like any other: its row goes to the ledger, which is opened
    // before anything is sent, so that no change starts without a place for its record. The
    // connection belongs to this (the main) thread, which opens it, writes the row and closes it.
    QString ledgerError;
    const std::unique_ptr<ops::LedgerRecorder> ledger =
        ops::LedgerRecorder::open(ops::defaultLedgerAddress(), m_environment, &ledgerError);
    if (!ledger) {
        Application::ShowErrorBox(notRecordedNothingSentText(ledgerError, name));
        return;
    }
    ops::LedgerStamp stamp = ops::ledgerStamp(QStringLiteral("window profile apply"));
    ops::stampProfile(&stamp, opened->path, opened->bytes);
    // The serial as the module gave it when the window took it into use, as the window shows it.
    ops::ModuleEntry entry{TUSBData.DeviceIndex + 1, device->info()};
    entry.info.serialNumber = TUSBData.SerialNumber;

    // A module slow to answer makes every exchange wait its limit: the operator sees the apply
    // go on and may stop it; a cancel sends nothing after the exchange under way.
    ApplyProgress progress(&m_window, name);
    // The operations look at the stop flag before each request. It is set and read on this
    // thread only: after every wait in which the operator could press "Отмена" or close the
    // window (the atomic is just the type the operations take).
    std::atomic<bool> stop{false};
    const auto lookAtOperator = [&] {
        if (progress.cancelled() || Application::Terminated())
            stop = true;
    };
    // The request, each answer and read-back's status requests go through the window's exchange,
    // like a click on the control of the same setting; read-back is what comes after a change.
    // Once a change has gone out, the controls load again from each answer, as after an Apply
    // button: cleared before every request, SettingsLoaded lets the next status report fill
    // them, so the window ends showing what the module last reported, and a request left
    // unanswered leaves the load to the poll.
    WindowExchange link(m_window);
    bool changeSent = false;
    bool readingBack = false;
    link.beforeRequest = [&](uint8_t command) {
        if (command != CmdStatus)
            changeSent = true;
        else if (changeSent && !std::exchange(readingBack, true))
            progress.readingBack();
        if (changeSent)
            m_window.SettingsLoaded = 0;
    };
    link.afterRequest = lookAtOperator;
    const StepWait wait = [&](StepClock::time_point until) {
        waitProcessingEvents(until, [&] {
            lookAtOperator();
            return stop.load() || link.moduleGone();
        });
    };
    const ops::UnitChange done =
        ops::changeUnit(link, entry, profile, m_environment.readBack, &stop, *ledger, stamp, wait);
    progress.close();
    const ops::UnitReport& report = done.report;
    if (report.changed)
        emit m_window.profileApplied(name);
    if (Application::Terminated())
        return;
    // The row that goes in before the first byte could not be written: nothing was sent.
    if (report.error == ops::OpError::LedgerUnavailable) {
        Application::ShowErrorBox(notRecordedNothingSentText(done.ledgerError, name));
        return;
    }

    const QString text = applyResultText(name, profile, done, stop.load());
    if (!done.recorded) {
        // The module may hold the change now, but nothing says so in the ledger.
        Application::ShowErrorBox(QStringLiteral("%1; %2").arg(
            text, ops::notRecordedMessage(printable(done.ledgerError),
                                          report.changed ? QStringList{ops::moduleName(entry)}
                                                         : QStringList{})));
        return;
    }
    if (report.verified())
        showInformation(&m_window, text + QLatin1Char('.'));
    else
        Application::ShowErrorBox(text);
}
