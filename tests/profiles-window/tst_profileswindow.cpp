// Profiles in the main window over the simulated module: the actions and their menu, save then
// apply to another module, the preview's list, every way an apply ends and the ledger row it
// leaves, and every way an apply must send nothing or must not claim success.
#include "Appearance.h"
#include "ConnectedWindow.h"
#include "Ledger.h"
#include "LedgerWriteLock.h"
#include "ModalBoxes.h"
#include "Profile.h"
#include "ProfileActions.h"
#include "ProfilePreview.h"
#include "ProgramState.h"
#include "ScopedWindowLimits.h"
#include "ui_frmMain.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using Report = ModuleSimulator::Report;
using Fields = std::vector<SettingsField>;
Q_DECLARE_METATYPE(Fields)

namespace {

// A module's settings, different in every field that a profile holds from OtherSettings.
TStatusReport FirstSettings(TStatusReport s) {
    s.BaudRate = 19200;
    s.ModbusAddress = 17;
    s.RunHours = 0, s.RunMinutes = 30, s.RunSeconds = 0;
    s.SleepHours = 2, s.SleepMinutes = 0, s.SleepSeconds = 15;
    s.SleepMode = 0;
    s.VoltageThreshold = 10500;
    s.WakeRelay = 1, s.Wake24V = 0, s.WakeRS232 = 1, s.WakeLamp = 0;
    s.RelayState = 0, s.Out24VState = 1, s.LampState = 0;
    return s;
}
TStatusReport OtherSettings(TStatusReport s) {
    s.BaudRate = 9600;
    s.ModbusAddress = 5;
    s.RunHours = 1, s.RunMinutes = 2, s.RunSeconds = 3;
    s.SleepHours = 4, s.SleepMinutes = 5, s.SleepSeconds = 6;
    s.SleepMode = 1;
    s.VoltageThreshold = 11000;
    s.WakeRelay = 0, s.Wake24V = 1, s.WakeRS232 = 0, s.WakeLamp = 1;
    s.RelayState = 1, s.Out24VState = 0, s.LampState = 1;
    return s;
}

// Answers the preview when it opens: records what it lists and confirms or cancels it.
class PreviewAnswer : public QObject {
public:
    explicit PreviewAnswer(bool confirm) : m_confirm(confirm) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* preview = qobject_cast<ProfilePreview*>(QApplication::activeModalWidget());
            if (!preview)
                return;
            ++shown;
            for (const FieldDifference& d : preview->differences())
                listed.push_back(d.field);
            rows = preview->table()->rowCount();
            if (onShow)
                onShow(preview);
            m_confirm ? preview->accept() : preview->reject();
        });
        m_timer.start(5);
    }
    int shown = 0;
    int rows = 0;
    Fields listed;
    std::function<void(ProfilePreview*)> onShow;

private:
    bool m_confirm;
    QTimer m_timer;
};

// Runs `action` once, the first time `ready` holds while events are processed (every 1 ms).
class WhenReady : public QObject {
public:
    WhenReady(std::function<bool()> ready, std::function<void()> action)
        : m_ready(std::move(ready)), m_action(std::move(action)) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_ready())
                return;
            m_timer.stop();
            m_action();
        });
        m_timer.start(1);
    }

private:
    std::function<bool()> m_ready;
    std::function<void()> m_action;
    QTimer m_timer;
};

QByteArray codes(std::initializer_list<uint8_t> list) {
    QByteArray out;
    for (uint8_t code : list)
        out.append(char(code));
    return out;
}

// The apply's progress box once it shows.
QProgressDialog* visibleProgress() {
    auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    return progress && progress->isVisible() ? progress : nullptr;
}

int jsonInt(const QString& text, const char* group, const char* key) {
    return QJsonDocument::fromJson(text.toUtf8())
        .object()
        .value(QLatin1String(group))
        .toObject()
        .value(QLatin1String(key))
        .toInt(-1);
}

} // namespace

class TestProfilesWindow : public QObject {
    Q_OBJECT
    // The applies to a silent or unplugged module wait out short limits.
    const ScopedWindowLimits m_shortLimits{ShortWindowLimits()};
    std::unique_ptr<ConnectedWindow> w;
    std::unique_ptr<QTemporaryDir> folder;

    Ui::TformMain& ui() { return *w->window->ui(); }
    ProfileActions& actions() { return *w->window->findChild<ProfileActions*>(); }
    QString file(const QString& name) const { return folder->filePath(name); }

    // Every file dialog answers `path`; the roles asked for are recorded in `asked`.
    QList<ProfileActions::FileRole> asked;
    QStringList proposals;
    void answerFiles(const QString& path) {
        actions().chooseFile = [this, path](ProfileActions::FileRole role, const QString& p) {
            asked << role;
            proposals << p;
            return path;
        };
    }
    // The reports other than status requests that the module took since the last clear.
    std::vector<Report> commands() const {
        std::vector<Report> list;
        for (const auto& r : w->written())
            if (r[1] != CmdStatus)
                list.push_back(r);
        return list;
    }
    // The codes of those reports, in order.
    QByteArray commandCodes() const {
        QByteArray codes;
        for (const auto& r : commands())
            codes.append(char(r[1]));
        return codes;
    }
    // Each test has a ledger of its own, which the window's apply finds through KORL_LEDGER.
    QString ledgerPath() const { return file(QStringLiteral("ledger.sqlite")); }
    QList<LedgerRecord> ledgerRows() const {
        QString error;
        const auto ledger = Ledger::open(ledgerPath(), &error);
        QList<LedgerRecord> rows;
        if (!ledger || !ledger->query({}, &rows, &error))
            qWarning("%s", qPrintable(error));
        return rows;
    }
    // A profile of the connected module's settings with `change` made to them.
    QString profileOf(const std::function<void(SettingsValues&)>& change, bool withOutputs) {
        SettingsValues v = SettingsValues::fromStatus(w->module->status());
        change(v);
        const QString path = file(QStringLiteral("changed.json"));
        writeProfileFile(path, v, withOutputs);
        return path;
    }

private slots:
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        qputenv("KORL_LEDGER", ledgerPath().toUtf8());
        w = std::make_unique<ConnectedWindow>();
        w->module->setStatus(FirstSettings(w->module->status()));
        w->module->setIdentity(QStringLiteral("Завод"), QStringLiteral("КОРЛ"),
                               QStringLiteral("A-1/2"));
        QVERIFY(w->waitConnected());
        w->module->clearWrittenReports();
        asked.clear();
        proposals.clear();
    }
    void cleanup() { w.reset(); }

    // Usable only while a module is connected with its settings loaded.
    void actionsFollowTheConnection() {
        const QList<QAction*> all = {actions().saveAction(), actions().applyAction(),
                                     actions().compareAction()};
        for (QAction* a : all)
            QVERIFY(a->isEnabled());
        QVERIFY(w->backend.unplug(w->module));
        QTRY_COMPARE(TUSBData.Connected, uint8_t(0));
        for (QAction* a : all)
            QVERIFY(!a->isEnabled());
        // Not loaded yet (an Apply button cleared the load): an action does nothing.
        w->backend.plug(w->module);
        QVERIFY(w->waitConnected());
        w->window->SettingsLoaded = 0;
        answerFiles(file(QStringLiteral("never.json")));
        actions().saveAction()->trigger();
        QVERIFY(asked.isEmpty());
        QVERIFY(!QFile::exists(file(QStringLiteral("never.json"))));
    }

    void shortcuts_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("role");
        QTest::newRow("Ctrl+S saves") << int(Qt::Key_S) << int(ProfileActions::FileRole::Save);
        QTest::newRow("Ctrl+O applies") << int(Qt::Key_O) << int(ProfileActions::FileRole::Open);
        QTest::newRow("Ctrl+D compares") << int(Qt::Key_D) << int(ProfileActions::FileRole::Open);
    }
    // The shortcuts work with the focus on an edit of the window, too.
    void shortcuts() {
        QFETCH(int, key);
        QFETCH(int, role);
        answerFiles(QString()); // the operator cancels the file dialog
        w->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->window));
        ui().edMODBUDAddres->setFocus();
        QTest::keyClick(ui().edMODBUDAddres, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(asked, QList<ProfileActions::FileRole>{ProfileActions::FileRole(role)});
        QVERIFY(commands().empty());
    }

    void contextMenu_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("menu");
        QTest::newRow("label") << "lbSerialNumber" << true;
        QTest::newRow("group box") << "gbModBUS" << true;
        QTest::newRow("check box") << "cbFromSleepRelay" << false;
        QTest::newRow("button") << "btnApplyVolt" << false;
    }
    // A right click anywhere but on a control opens the menu of the three profile actions and,
    // after a separator, the window's others.
    void contextMenu() {
        QFETCH(QString, target);
        QFETCH(bool, menu);
        auto* widget = w->window->findChild<QWidget*>(target);
        QVERIFY(widget);
        QStringList seen;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : m->actions())
                    seen << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
                m->close();
            }
        });
        look.start(5);
        const QPoint at(3, 3);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
        look.stop();
        const QStringList expected = {"Сохранить настройки модуля…", "Применить профиль…",
                                      "Сравнить с профилем…", "", "Графики измерений…"};
        QCOMPARE(seen, menu ? expected : QStringList());
    }

    // What one program saves, the other applies: the second module ends with the first one's
    // settings, sent through the window's exchange, and the window reloads them.
    void saveThenApplyToSecondModule() {
        const QString path = file(QStringLiteral("bench.json"));
        answerFiles(path);
        {
            ModalBoxes saved;
            actions().saveAction()->trigger();
            QCOMPARE(saved.texts(),
                     QStringList{QStringLiteral("Настройки модуля записаны в файл «%1».")
                                     .arg(QDir::toNativeSeparators(path))});
        }
        QCOMPARE(asked, QList<ProfileActions::FileRole>{ProfileActions::FileRole::Save});
        QCOMPARE(
            QFileInfo(proposals.value(0)).fileName(),
            QStringLiteral("korl-A-1_2-%1.json").arg(QDate::currentDate().toString(Qt::ISODate)));
        const SettingsValues saved = readProfileFile(path);
        QVERIFY(!saved.hasAny(FieldGroup::Outputs));
        QVERIFY(differences(saved, SettingsValues::fromStatus(w->module->status())).empty());

        const TStatusReport first = w->module->status();
        QVERIFY(w->backend.unplug(w->module));
        QTRY_COMPARE(TUSBData.Connected, uint8_t(0));
        auto second = w->backend.plugModule();
        second->setMeasurementDrift(false);
        second->setStatus(OtherSettings(second->status()));
        QVERIFY(w->waitConnected());
        QCOMPARE(TUSBData.SerialNumber, second->serialNumber());
        second->clearWrittenReports();
        const TStatusReport before = second->status();

        ModalBoxes boxes;
        PreviewAnswer preview(true);
        // The poll goes on while the preview waits for the operator.
        size_t polled = 0;
        preview.onShow = [&](ProfilePreview*) {
            const size_t before = second->writtenCount();
            QTest::qWait(600);
            polled = second->writtenCount() - before;
        };
        actions().applyAction()->trigger();
        QCOMPARE(preview.shown, 1);
        QVERIFY2(polled >= 2, qPrintable(QString::number(polled)));
        const TStatusReport now = second->status();
        QVERIFY(differences(saved, SettingsValues::fromStatus(now)).empty());
        // Outputs are no settings: the profile leaves them alone.
        QCOMPARE(now.RelayState, uint8_t(1));
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].icon, int(QMessageBox::Information));
        QCOMPARE(boxes.seen[0].text, QStringLiteral("Модуль теперь хранит профиль «bench.json»."));
        // The block once, then each wake flag that differed: all four here.
        std::vector<uint8_t> sent;
        for (const auto& r : second->writtenReports())
            if (r[1] != CmdStatus)
                sent.push_back(r[1]);
        QCOMPARE(sent, (std::vector<uint8_t>{CmdSettings, CmdWakeRelay, CmdWake24V, CmdWakeRS232,
                                             CmdWakeLamp}));
        // One row for the unit: who, where, which file, and the values before, sent and read back.
        const QList<LedgerRecord> rows = ledgerRows();
        QCOMPARE(rows.size(), 1);
        const LedgerRecord& row = rows[0];
        QCOMPARE(row.serial, second->serialNumber());
        QCOMPARE(row.command, QStringLiteral("window profile apply"));
        QCOMPARE(row.result, QString::fromLatin1(LedgerResult::Passed));
        QCOMPARE(row.station, defaultStationName());
        QCOMPARE(row.operatorName, defaultOperatorName());
        QCOMPARE(row.profileName, QStringLiteral("bench.json"));
        QFile profileFile(path);
        QVERIFY(profileFile.open(QIODevice::ReadOnly));
        QCOMPARE(row.profileSha256, sha256Hex(profileFile.readAll()));
        QVERIFY(!row.systemPath.isEmpty());
        QCOMPARE(jsonInt(row.valuesBefore, "settings", "address"), int(before.ModbusAddress));
        QCOMPARE(jsonInt(row.valuesSent, "settings", "address"), int(first.ModbusAddress));
        QCOMPARE(jsonInt(row.valuesReadBack, "settings", "address"), int(first.ModbusAddress));
        QCOMPARE(jsonInt(row.valuesSent, "settings", "threshold"), int(first.VoltageThreshold));
        QVERIFY(row.message.isEmpty());
        // The window shows what the module now holds.
        QCOMPARE(w->window->SettingsLoaded, uint8_t(1));
        QCOMPARE(ui().edMODBUDAddres->text(), QString::number(first.ModbusAddress));
        QVERIFY(ui().rbInsleepTimer->isChecked());
        QVERIFY(ui().cbFromSleepRS232->isChecked());
        QVERIFY(actions().applyAction()->isEnabled());
    }

    void preview_data() {
        QTest::addColumn<bool>("compare");
        QTest::addColumn<bool>("withOutputs");
        QTest::addColumn<Fields>("changed");
        using F = SettingsField;
        for (const bool compare : {false, true}) {
            const char* what = compare ? "compare" : "apply, cancelled";
            QTest::addRow("%s: address", what) << compare << false << Fields{F::Address};
            QTest::addRow("%s: 24 V wake and threshold", what)
                << compare << false << Fields{F::Threshold, F::Wake24V};
            QTest::addRow("%s: sleep interval and mode", what)
                << compare << false << Fields{F::SleepInterval, F::SleepMode};
            QTest::addRow("%s: an output", what) << compare << true << Fields{F::Lamp};
        }
    }
    // The preview lists exactly the fields that differ, in table order; cancelling it, or
    // comparing, sends nothing and leaves the module as it was.
    void preview() {
        QFETCH(bool, compare);
        QFETCH(bool, withOutputs);
        QFETCH(Fields, changed);
        const QString path = profileOf(
            [&](SettingsValues& v) {
                for (SettingsField f : changed) {
                    const int64_t old = *v.get(f);
                    v.set(f, fieldInfo(f).kind == FieldKind::Integer
                                 ? (f == SettingsField::Speed ? 4800 : old + 1)
                             : fieldInfo(f).kind == FieldKind::Interval ? old + 1
                                                                        : 1 - old);
                }
            },
            withOutputs);
        const TStatusReport before = w->module->status();
        answerFiles(path);
        ModalBoxes boxes;
        PreviewAnswer answer(false);
        QStringList buttons;
        answer.onShow = [&](ProfilePreview* p) {
            for (auto* b : p->findChildren<QPushButton*>())
                buttons << b->text();
        };
        (compare ? actions().compareAction() : actions().applyAction())->trigger();
        QCOMPARE(answer.shown, 1);
        QCOMPARE(answer.listed, changed);
        QCOMPARE(answer.rows, int(changed.size()));
        const QStringList expected =
            compare ? QStringList({"Закрыть"}) : QStringList({"Применить", "Отмена"});
        QCOMPARE(buttons, expected);
        QVERIFY(boxes.seen.isEmpty());
        QTest::qWait(300); // a poll or two: still nothing but status requests
        QVERIFY(commands().empty());
        QVERIFY(w->module->status().toBytes() == before.toBytes());
        QCOMPARE(w->window->SettingsLoaded, uint8_t(1));
    }

    void matching_data() {
        QTest::addColumn<bool>("compare");
        QTest::newRow("apply") << false;
        QTest::newRow("compare") << true;
    }
    // A profile the module already holds: no preview, nothing sent, and it says so.
    void matching() {
        QFETCH(bool, compare);
        answerFiles(profileOf([](SettingsValues&) {}, true));
        ModalBoxes boxes;
        PreviewAnswer answer(true);
        (compare ? actions().compareAction() : actions().applyAction())->trigger();
        QCOMPARE(answer.shown, 0);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].icon, int(QMessageBox::Information));
        QVERIFY2(boxes.seen[0].text.contains(QStringLiteral("совпадает")),
                 qPrintable(boxes.seen[0].text));
        QVERIFY(commands().empty());
    }

    void refusedProfile_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no such file
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QByteArray() << "Не удалось прочитать";
        QTest::newRow("not JSON") << QByteArray("{\"format\": ") << "не JSON";
        QTest::newRow("address out of range")
            << QByteArray(R"({"format": "korl-profile", "version": 1,
                "settings": {"speed": 9600, "address": 200, "run": "00:30:00",
                             "sleep": "02:00:00", "sleep-mode": "timer", "threshold": 10500},
                "wake": {"relay": true, "24v": false, "rs232": false, "lamp": false}})")
            << "ключ «settings.address»: 200 больше 127";
        QTest::newRow("newer format") << QByteArray(R"({"format": "korl-profile", "version": 2})")
                                      << "версия формата 2 новее поддерживаемой";
    }
    // A refused file shows why in the error box; no preview, nothing sent.
    void refusedProfile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = file(QStringLiteral("bad.json"));
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        answerFiles(path);
        ModalBoxes boxes;
        PreviewAnswer answer(true);
        actions().applyAction()->trigger();
        QCOMPARE(answer.shown, 0);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].icon, int(QMessageBox::Critical));
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Инструмент КОРЛ"));
        QVERIFY2(boxes.seen[0].text.startsWith(QStringLiteral("Профиль «%1»").arg(path)),
                 qPrintable(boxes.seen[0].text));
        QVERIFY2(boxes.seen[0].text.contains(message), qPrintable(boxes.seen[0].text));
        QVERIFY(commands().empty());
    }

    void outcomes_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sent"); // the codes of the commands the module took
        QTest::addColumn<QString>("result");  // the ledger row's
        const QByteArray both = codes({CmdSettings, CmdWakeRelay});
        QTest::newRow("held only after a while: verified by reading back")
            << "late"
            << "Модуль теперь хранит профиль «changed.json»." << both << LedgerResult::Passed;
        QTest::newRow("not kept: different")
            << "ignores the block"
            << "Модуль не принял профиль «changed.json»: settings.address (отправлено 20, "
               "прочитано 17); settings.threshold (отправлено 12000, прочитано 10500)"
            << both << LedgerResult::NotConfirmed;
        QTest::newRow("silent from the start: nothing sent")
            << "silent"
            << "Модуль не ответил: профиль «changed.json» не применён, ничего не отправлено."
            << QByteArray() << LedgerResult::Failed;
        QTest::newRow("silent after the block: not confirmed")
            << "silent after the block"
            << "Модуль не ответил: профиль «changed.json» не проверен, модуль мог принять его не "
               "полностью."
            << both << LedgerResult::NotConfirmed;
        // Answered every command with other values, then stopped answering while being read
        // back: not a refusal, the module never said what it holds.
        QTest::newRow("other values, then silent while read back: not confirmed")
            << "ignores the block, then silent"
            << "Модуль не ответил: профиль «changed.json» не проверен, модуль мог принять его не "
               "полностью."
            << both << LedgerResult::NotConfirmed;
        QTest::newRow("a write that does not end")
            << "write stall"
            << "Модуль не ответил (запись команды не завершилась за отведённое время): профиль "
               "«changed.json» не применён, ничего не отправлено."
            << QByteArray() << LedgerResult::Failed;
        QTest::newRow("unplugged after the block")
            << "unplugged"
            << "Модуль отключён во время применения профиля «changed.json»: профиль не проверен, "
               "модуль мог принять его не полностью."
            << codes({CmdSettings}) << LedgerResult::NotConfirmed;
    }
    // Each way an apply ends has its own words, success only when reading back found every
    // value; each leaves the unit's row in the ledger, and the window loads what the module
    // holds afterwards.
    void outcomes() {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(QByteArray, sent);
        QFETCH(QString, result);
        answerFiles(profileOf(
            [](SettingsValues& v) {
                v.set(SettingsField::Address, 20);
                v.set(SettingsField::Threshold, 12000);
                v.set(SettingsField::WakeRelay, 0);
            },
            false));
        ModuleSimulator& module = *w->module;
        std::unique_ptr<WhenReady> trap;
        const auto once = [&](std::function<bool()> ready, std::function<void()> action) {
            trap = std::make_unique<WhenReady>(std::move(ready), std::move(action));
        };
        const auto commandsSent = [this] { return !commands().empty(); };
        PreviewAnswer answer(true);
        if (fault.startsWith(QLatin1String("ignores the block")) || fault == QLatin1String("late"))
            module.setIgnoredCommand(CmdSettings);
        // The last command's answer is made when it is written: only read-back goes unanswered.
        if (fault == QLatin1String("ignores the block, then silent"))
            once([this] { return commands().size() == 2; }, [&] { module.setSilent(true); });
        // The values come only after the last command's answer was made: just read-back's
        // later requests can find them.
        if (fault == QLatin1String("late"))
            once([this] { return commands().size() == 2; },
                 [&] {
                     TStatusReport s = module.status();
                     s.ModbusAddress = 20;
                     s.VoltageThreshold = 12000;
                     module.setStatus(s);
                 });
        if (fault == QLatin1String("silent"))
            answer.onShow = [&](ProfilePreview*) { module.setSilent(true); };
        if (fault == QLatin1String("write stall"))
            answer.onShow = [&](ProfilePreview*) { module.setWriteStall(3500ms); };
        // Answered late enough that the trap springs while the block's answer is on its way.
        if (fault == QLatin1String("silent after the block")) {
            module.setAnswerDelay(200ms);
            once(commandsSent, [&] { module.setSilent(true); });
        }
        if (fault == QLatin1String("unplugged")) {
            module.setAnswerDelay(200ms);
            once(commandsSent, [&] { w->backend.unplug(w->module); });
        }

        ModalBoxes boxes;
        actions().applyAction()->trigger();
        QCOMPARE(answer.shown, 1);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].text, text);
        QCOMPARE(boxes.seen[0].icon,
                 int(result == QLatin1String(LedgerResult::Passed) ? QMessageBox::Information
                                                                   : QMessageBox::Critical));
        QCOMPARE(commandCodes(), sent);
        const QList<LedgerRecord> rows = ledgerRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].serial, QStringLiteral("A-1/2"));
        QCOMPARE(rows[0].result, result);
        QCOMPARE(jsonInt(rows[0].valuesSent, "settings", "address"), 20);

        if (fault == QLatin1String("unplugged")) {
            QCOMPARE(TUSBData.Connected, uint8_t(0));
            QCOMPARE(w->window->SettingsLoaded, uint8_t(0));
            QVERIFY(!ui().gbModBUS->isEnabled());
            QVERIFY(!actions().applyAction()->isEnabled());
            return;
        }
        if (fault.contains(QLatin1String("silent")) || fault == QLatin1String("write stall"))
            QVERIFY(TUSBData.ErrorCount > 0);
        QCOMPARE(TUSBData.Connected, uint8_t(1));
        // Answering again, the window loads what the module holds.
        module.setSilent(false);
        module.setWriteStall(0ms);
        QTRY_COMPARE_WITH_TIMEOUT(w->window->SettingsLoaded, uint8_t(1), 8000);
        QCOMPARE(ui().edMODBUDAddres->text(), QString::number(module.status().ModbusAddress));
        QCOMPARE(ui().edVoltPorog->text(), QString::number(module.status().VoltageThreshold));
        QVERIFY(actions().applyAction()->isEnabled());
    }

    // A save that cannot be written says so, naming the file, and never claims success.
    void failedSave() {
        const QString path = file(QStringLiteral("no-such-folder/bench.json"));
        answerFiles(path);
        ModalBoxes boxes;
        actions().saveAction()->trigger();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].icon, int(QMessageBox::Critical));
        QVERIFY2(boxes.seen[0].text.contains(QDir::toNativeSeparators(path)),
                 qPrintable(boxes.seen[0].text));
        QVERIFY(!QFileInfo::exists(path));
    }

    // A file name is shown as text: markup stays visible, and marks that would hide or reorder
    // the text around it are replaced.
    void fileNameShownAsPlainText() {
        const QString name = QStringLiteral("<b>bold<br>\u202Egnp.json");
        const QString path = file(name);
        SettingsValues v = SettingsValues::fromStatus(w->module->status());
        writeProfileFile(path, v, false);
        answerFiles(path);
        ModalBoxes boxes;
        actions().compareAction()->trigger();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].format, Qt::PlainText);
        QCOMPARE(boxes.seen[0].text,
                 QStringLiteral("Модуль совпадает с профилем «<b>bold<br>\uFFFDgnp.json»."));
    }

    void cancel_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("button"); // pressed, else the box's cancel() (as Escape)
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("result");
        const QString sending = QStringLiteral("Профиль «changed.json» отправляется в модуль…");
        QTest::newRow("while the block is answered")
            << "slow" << true << sending
            << "Применение профиля «changed.json» отменено: модуль мог принять его не полностью."
            << codes({CmdSettings}) << LedgerResult::NotConfirmed;
        QTest::newRow("while reading back")
            << "ignores the block" << false
            << "Проверка: модуль присылает свои настройки (профиль «changed.json»)…"
            << "Проверка отменена: не проверено, хранит ли модуль профиль «changed.json»."
            << codes({CmdSettings, CmdWakeRelay, CmdWakeRS232}) << LedgerResult::NotConfirmed;
        QTest::newRow("before anything was sent")
            << "silent" << true << sending
            << "Применение профиля «changed.json» отменено: ничего не отправлено." << QByteArray()
            << LedgerResult::Failed;
    }
    // A module slow to answer or silent makes the apply take a while: a modal progress box shows
    // it going on, and its "Отмена" sends nothing after the exchange under way. The result says
    // how far it got, never success.
    void cancel() {
        QFETCH(QString, fault);
        QFETCH(bool, button);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QByteArray, sent);
        QFETCH(QString, result);
        answerFiles(profileOf(
            [](SettingsValues& v) {
                v.set(SettingsField::Address, 33);
                v.set(SettingsField::WakeRelay, 0);
                v.set(SettingsField::WakeRS232, 0);
            },
            false));
        ModuleSimulator& module = *w->module;
        PreviewAnswer answer(true);
        if (fault == QLatin1String("slow"))
            module.setAnswerDelay(500ms);
        if (fault == QLatin1String("ignores the block"))
            module.setIgnoredCommand(CmdSettings);
        if (fault == QLatin1String("silent"))
            answer.onShow = [&](ProfilePreview*) { module.setSilent(true); };
        QString shown;
        QStringList buttons;
        bool modal = false;
        // While slow, the cancel comes once the block is on its way.
        WhenReady cancel(
            [&] {
                return visibleProgress() && (fault != QLatin1String("slow") || !commands().empty());
            },
            [&] {
                QProgressDialog* progress = visibleProgress();
                modal = progress->isModal();
                shown = progress->labelText();
                for (auto* b : progress->findChildren<QPushButton*>())
                    buttons << b->text();
                if (button)
                    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
                else
                    progress->cancel();
            });
        ModalBoxes boxes;
        actions().applyAction()->trigger();
        QCOMPARE(answer.shown, 1);
        QVERIFY(modal);
        QCOMPARE(shown, label);
        QCOMPARE(buttons, QStringList{QStringLiteral("Отмена")});
        QCOMPARE(commandCodes(), sent);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].icon, int(QMessageBox::Critical));
        QCOMPARE(boxes.seen[0].text, text);
        QVERIFY(!QApplication::activeModalWidget());
        const QList<LedgerRecord> rows = ledgerRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].result, result);
        // Answering again, the window loads what the module holds.
        module.setSilent(false);
        QTRY_COMPARE(w->window->SettingsLoaded, uint8_t(1));
        QCOMPARE(ui().edMODBUDAddres->text(), QString::number(module.status().ModbusAddress));
    }

    // A ledger that cannot be opened refuses the apply before anything is sent, and says why.
    void unusableLedgerSendsNothing() {
        qputenv("KORL_LEDGER", folder->path().toUtf8()); // a folder is no ledger
        answerFiles(profileOf([](SettingsValues& v) { v.set(SettingsField::Address, 40); }, false));
        const TStatusReport before = w->module->status();
        ModalBoxes boxes;
        PreviewAnswer answer(true);
        actions().applyAction()->trigger();
        QCOMPARE(answer.shown, 1);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].icon, int(QMessageBox::Critical));
        const QString& said = boxes.seen[0].text;
        QVERIFY2(said.startsWith(QStringLiteral("Журнал «")), qPrintable(said));
        QVERIFY2(said.endsWith(
                     QStringLiteral("; профиль «changed.json» не применён, ничего не отправлено.")),
                 qPrintable(said));
        QTest::qWait(300); // a poll or two: still nothing but status requests
        QVERIFY(commands().empty());
        QVERIFY(w->module->status().toBytes() == before.toBytes());
        QCOMPARE(w->window->SettingsLoaded, uint8_t(1));
    }

    // The row cannot be written once the module was changed: the box says the module holds the
    // profile without a record, naming the unit.
    void ledgerFailingAfterTheChange() {
        answerFiles(profileOf([](SettingsValues& v) { v.set(SettingsField::Address, 41); }, false));
        std::unique_ptr<LedgerWriteLock> holder;
        actions().environment().ledgerBusyTimeoutMs = 50;
        actions().environment().beforeLedgerWrite = [&] {
            holder = std::make_unique<LedgerWriteLock>(ledgerPath());
        };
        ModalBoxes boxes;
        PreviewAnswer answer(true);
        actions().applyAction()->trigger();
        holder.reset();
        QCOMPARE(w->module->status().ModbusAddress, uint8_t(41));
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].icon, int(QMessageBox::Critical));
        const QString& said = boxes.seen[0].text;
        QVERIFY2(said.startsWith(QStringLiteral("Модуль теперь хранит профиль «changed.json»; "
                                                "Запись в журнал «")),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("уже изменены без записи в журнале: A-1/2 (")),
                 qPrintable(said));
        // The row written before the module was touched stays, pending, with what was sent.
        const QList<LedgerRecord> rows = ledgerRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].result, QString(LedgerResult::Pending));
        QCOMPARE(jsonInt(rows[0].valuesSent, "settings", "address"), 41);
    }

    // With KORL_PROFILES_GRAB set to a folder, the menu, the preview and the result are saved
    // there as pictures to look at.
    void grabForInspection() {
        const QString out = qEnvironmentVariable("KORL_PROFILES_GRAB");
        if (out.isEmpty())
            QSKIP("set KORL_PROFILES_GRAB to a folder to save pictures of the profile actions");
        // The program's font, for pictures like the real window; then a window built with it.
        installTahomaIfMissing();
        qApp->setFont(defaultFont());
        w = std::make_unique<ConnectedWindow>();
        w->module->setStatus(FirstSettings(w->module->status()));
        QVERIFY(w->waitConnected());
        const QPoint at(40, 300);
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                QPixmap picture = w->window->grab();
                QPainter(&picture).drawPixmap(w->window->mapFromGlobal(m->pos()), m->grab());
                picture.save(QDir(out).filePath(QStringLiteral("menu.png")));
                m->close();
            }
        });
        look.start(20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->window->mapToGlobal(at));
        QApplication::sendEvent(w->window, &event);
        look.stop();

        answerFiles(profileOf(
            [](SettingsValues& v) {
                v.set(SettingsField::Address, 42);
                v.set(SettingsField::SleepMode, 1);
                v.set(SettingsField::RunInterval, packInterval(1, 15, 0));
                v.set(SettingsField::WakeLamp, 1);
            },
            false));
        PreviewAnswer answer(true);
        answer.onShow = [&](ProfilePreview* p) {
            p->grab().save(QDir(out).filePath(QStringLiteral("preview.png")));
        };
        QTimer result;
        connect(&result, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->grab().save(QDir(out).filePath(QStringLiteral("result.png")));
                box->done(QMessageBox::Ok);
            }
        });
        result.start(5);
        actions().applyAction()->trigger();
        QVERIFY(w->window->grab().save(QDir(out).filePath(QStringLiteral("window-after.png"))));
    }
};

QTEST_MAIN(TestProfilesWindow)
#include "tst_profileswindow.moc"
