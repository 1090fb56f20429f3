#pragma once
// Settings profiles in the main window: save the module's settings to a profile file, apply a
// profile after a preview of what it changes, compare the module with a profile. Offered on the
// window's context menu and on shortcuts, usable while a module is connected and its settings
// are loaded. Everything here runs on the main thread, inside the window's event handling.
#include "Environment.h"
#include "SettingsFields.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPoint;
class TformMain;

class ProfileActions : public QObject {
    Q_OBJECT
public:
    // Adds the actions to `window`, which owns this object.
    explicit ProfileActions(TformMain& window);

    enum class FileRole { Save, Open };
    // Asks the operator for a file; an empty name when they cancelled. `proposal` is the path
    // offered (a whole file name to save, a folder to open from). A file dialog unless replaced.
    std::function<QString(FileRole role, const QString& proposal)> chooseFile;

    QAction* saveAction() const { return m_save; }
    QAction* applyAction() const { return m_apply; }
    QAction* compareAction() const { return m_compare; }

    // What an apply runs with: its read-back's limits and the ledger's busy wait, as for every
    // other change of a unit (tests shorten them and make the ledger fail).
    ops::Environment& environment() { return m_environment; }

    // How long a ledger write waits for another program holding the ledger.
    static constexpr int WindowLedgerBusyTimeoutMs = 2000;

    // The file name a save offers: the module's serial number and today's date.
    static QString proposedFileName(const QString& serialNumber);

private:
    bool usable() const;
    void updateActions();
    void showMenu(const QPoint& pos);
    QString askFile(FileRole role, const QString& proposal);
    struct OpenedProfile {
        SettingsValues values;
        QString path;
        QString name;     // the file's name as shown (printable)
        QByteArray bytes; // as read: what the ledger's checksum is of
    };
    // Asks for a profile and reads it; a refused file is shown in the error box. Empty when the
    // operator cancelled or the file was refused.
    std::optional<OpenedProfile> openProfile();
    void run(void (ProfileActions::*action)());

    void saveProfile();
    void applyProfile();
    void compareProfile();

    TformMain& m_window;
    QAction* m_save = nullptr;
    QAction* m_apply = nullptr;
    QAction* m_compare = nullptr;
    // True while one of the actions runs: its dialogs and exchanges run nested loops in which a
    // shortcut could start another.
    bool m_running = false;
    QString m_folder; // where the last profile was saved or opened; kept for this run only
    ops::Environment m_environment;
};
