#include "ProfileActions.h"

#include "Application.h"
#include "ApplyProgress.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "ModuleSettings.h"
#include "OutputFiles.h"
#include "PayloadBlocks.h"
#include "PrintableText.h"
#include "Profile.h"
#include "ProfileFieldText.h"
#include "ProfilePreview.h"
#include "ProgramState.h"
#include "SettingsCommands.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>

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

// "Адрес Modbus: в модуле 5, в профиле 7; Время сна: …"
QString differenceList(const std::vector<FieldDifference>& found) {
    QStringList items;
    for (const FieldDifference& d : found)
        items << QStringLiteral("%1: в модуле %2, в профиле %3")
                     .arg(fieldTitle(d.field), fieldValueTitle(d.field, d.actual),
                          fieldValueTitle(d.field, d.wanted));
    return items.join(QStringLiteral("; "));
}

QString notConnectedText(const QString& profile) {
    return QStringLiteral("Модуль отключён: профиль «%1» не применён").arg(profile);
}

} // namespace

ProfileActions::ProfileActions(TformMain& window) : QObject(&window), m_window(window) {
    setObjectName(QStringLiteral("ProfileActions"));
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

std::optional<SettingsValues> ProfileActions::openProfile(QString* name) {
    const QString path = askFile(FileRole::Open, m_folder);
    if (path.isEmpty())
        return std::nullopt;
    m_folder = QFileInfo(path).absolutePath();
    // Shown in boxes and the preview: nothing in a file name may hide or reorder their text.
    *name = printable(QFileInfo(path).fileName());
    try {
        return readProfileFile(path);
    } catch (const ProfileError& error) {
        Application::ShowErrorBox(printable(error.message()));
        return std::nullopt;
    }
}

void ProfileActions::compareProfile() {
    QString name;
    const std::optional<SettingsValues> read = openProfile(&name);
    if (!read)
        return;
    const SettingsValues& profile = *read;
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
    QString name;
    const std::optional<SettingsValues> read = openProfile(&name);
    if (!read)
        return;
    const SettingsValues& profile = *read;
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

    // A module slow to answer makes every exchange wait its limit: the operator sees the apply
    // go on and may stop it; a cancel sends nothing after the exchange under way.
    ApplyProgress progress(&m_window, name);

    // What differs now decides what is sent (commandsFor). Each goes through the window's
    // exchange, like a click on the control of the same setting.
    for (const ModuleCommand& command : commandsFor(profile, *lastStatusReport())) {
        if (!TUSBData.Connected || TUSBData.Device != device || Application::Terminated() ||
            progress.cancelled())
            break;
        // The window's copy of the block follows what the module is sent, as after an Apply.
        if (command.code == CmdSettings)
            SettingsBlock = TSettingsBlock::fromBytes(command.payload.data());
        SendCommand(command.code, command.payload.data(), int(command.payload.size()));
    }

    emit m_window.profileApplied(name);

    // Read back: the controls reload from the module, and the profile is held only if the
    // module reports every one of its values.
    ReloadResult reload = ReloadResult::Disconnected;
    const bool sentAll = !progress.cancelled();
    progress.readingBack();
    if (!sentAll)
        reload = ReloadResult::Cancelled;
    else if (TUSBData.Connected && TUSBData.Device == device)
        reload = reloadSettings(m_window, reloadLimitMs, [&] { return progress.cancelled(); });
    progress.close();
    switch (reload) {
    case ReloadResult::Terminated:
        return;
    case ReloadResult::Cancelled:
        // The controls load again from the module's next status report.
        m_window.SettingsLoaded = 0;
        Application::ShowErrorBox(
            sentAll ? QStringLiteral("Проверка отменена: не проверено, хранит ли модуль профиль "
                                     "«%1»")
                          .arg(name)
                    : QStringLiteral("Применение профиля «%1» отменено: модуль мог принять его "
                                     "не полностью")
                          .arg(name));
        return;
    case ReloadResult::Disconnected:
        Application::ShowErrorBox(
            QStringLiteral("Модуль отключён во время применения профиля «%1»: профиль не проверен, "
                           "модуль мог принять его не полностью")
                .arg(name));
        return;
    case ReloadResult::NoAnswer:
        Application::ShowErrorBox(
            QStringLiteral("Модуль не прислал свои настройки: не проверено, хранит ли он профиль "
                           "«%1»")
                .arg(name));
        return;
    case ReloadResult::Loaded:
        break;
    }
    const auto after = lastStatusReport();
    const auto left = after ? differences(profile, SettingsValues::fromStatus(*after)) : found;
    if (after && left.empty())
        showInformation(&m_window, QStringLiteral("Модуль теперь хранит профиль «%1».").arg(name));
    else
        Application::ShowErrorBox(
            QStringLiteral("Модуль не принял профиль «%1»: %2").arg(name, differenceList(left)));
}
