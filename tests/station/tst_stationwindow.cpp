// The station window over simulated units, driven as an operator drives it: the start form's
// refusals, units set up one after another and at once, their rows, banner and tally, a unit
// plugged again, and a stop with a unit under way.
#include "Ledger.h"
#include "LedgerRowsOf.h"
#include "LedgerWriteLock.h"
#include "ShiftSummary.h"
#include "SimulatedBackend.h"
#include "StationDemoPanel.h"
#include "StationRunView.h"
#include "StationWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const char* const Profile = R"({"format": "korl-profile", "version": 1,
  "settings": {"speed": 19200, "address": 9, "run": "01:00:00", "sleep": "00:05:00",
               "sleep-mode": "modbus", "threshold": 11000},
  "wake": {"relay": true, "24v": false, "rs232": false, "lamp": true}})";

enum Column { TimeColumn, SerialColumn, AddressColumn, ResultColumn, ReasonColumn };

struct WindowRig {
    QTemporaryDir dir;
    SimulatedBackend backend;
    StationWindow window{backend};
    StationDemoPanel panel{backend};

    WindowRig() {
        window.environment().link.answerLimit = 300ms;
        window.environment().link.writeLimit = 300ms;
        window.environment().readBack.limit = 300ms;
        window.environment().readBack.pause = 10ms;
        QFile file(dir.filePath(QStringLiteral("line.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(Profile) < 0)
            qFatal("cannot write the profile");
        file.close();
        edit("edProfile")->setText(file.fileName());
        child<QRadioButton>("rbAddressFrom")->setChecked(true);
        edit("edAddressFrom")->setText(QStringLiteral("10"));
        edit("edLedger")->setText(ledgerPath());
        edit("edStation")->setText(QStringLiteral("L1"));
        edit("edOperator")->setText(QStringLiteral("Петров"));
        window.show();
    }

    template <class T> T* child(const char* name) {
        T* found = window.findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
    QTableWidget* units() { return child<QTableWidget>("twUnits"); }
    QString text(const char* label) { return child<QLabel>(label)->text(); }
    bool onRunPage() { return units()->isVisible(); }

    QString ledgerPath() const { return dir.filePath(QStringLiteral("ledger.sqlite")); }

    QString cell(int row, int column) {
        const QTableWidgetItem* item = units()->item(row, column);
        return item ? item->text() : QString();
    }
    // serial -> the row's cells.
    QMap<QString, QStringList> rows() {
        QMap<QString, QStringList> byUnit;
        for (int r = 0; r < units()->rowCount(); ++r)
            byUnit[cell(r, SerialColumn)] =
                QStringList{cell(r, AddressColumn), cell(r, ResultColumn), cell(r, ReasonColumn)};
        return byUnit;
    }
    int doneRows() {
        int n = 0;
        for (int r = 0; r < units()->rowCount(); ++r)
            n += cell(r, ResultColumn) != QStringLiteral("ЖДИТЕ");
        return n;
    }

    QList<LedgerRecord> ledgerRows() { return ledgerRowsOf(ledgerPath()); }
};

} // namespace

class TestStationWindow : public QObject {
    Q_OBJECT

private slots:
    void title() {
        WindowRig rig;
        QCOMPARE(rig.window.windowTitle(), QStringLiteral("Рабочее место КОРЛ"));
        // Every control can be found and read by assistive technology (Qt's own parts of a
        // control, such as a table's corner button, are named "qt_…" or not at all).
        int controls = 0;
        for (QWidget* w : rig.window.findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QTableWidget*>(w) ||
                                 w->objectName().startsWith(QLatin1String("lb"));
            if (!control || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
                continue;
            ++controls;
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
        for (const char* name :
             {"btnStart", "btnStop", "twUnits", "lbUnitSerial", "lbUnitResult", "lbUnitReason",
              "lbTally", "lbUnsent", "btnBlink", "cbSound", "lbReportSpan", "lbShiftReportSpan"})
            QVERIFY2(!rig.child<QWidget>(name)->accessibleName().isEmpty(), name);
        QVERIFY(controls > 0);
    }

    // "Начать" refuses what korlctl station refuses, naming the field, and takes no unit.
    void refusals_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal"); // how the shown text starts
        QTest::newRow("no profile file") << "edProfile"
                                         << "/nonexistent/line.json"
                                         << "Профиль: ";
        QTest::newRow("profile empty") << "edProfile"
                                       << ""
                                       << "Профиль: укажите файл профиля";
        QTest::newRow("first address not a number")
            << "edAddressFrom"
            << "десять"
            << "Свои значения модулей: первый адрес: «десять» не целое число";
        QTest::newRow("first address out of range")
            << "edAddressFrom"
            << "128"
            << "Свои значения модулей: первый адрес: 128 вне";
        QTest::newRow("ledger cannot be opened") << "edLedger"
                                                 << "/nonexistent/folder/ledger.sqlite"
                                                 << "Журнал: ";
        QTest::newRow("no operator") << "edOperator"
                                     << ""
                                     << "Оператор: введите имя или отсканируйте пропуск";
    }

    void refusals() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        WindowRig rig;
        rig.panel.plugNew(QStringLiteral("U1"), false, false);
        QLineEdit* edit = rig.edit(qPrintable(field));
        edit->setText(value);
        QVERIFY(!rig.window.start());
        QVERIFY(!rig.onRunPage());
        QVERIFY2(rig.text("lbRefusal").startsWith(refusal), qPrintable(rig.text("lbRefusal")));
        QVERIFY(edit->hasFocus() || !rig.window.isActiveWindow());
        QVERIFY(rig.ledgerRows().isEmpty());
    }

    // A values file that is not one is refused before any unit is taken.
    void badValuesFile() {
        WindowRig rig;
        rig.panel.plugNew(QStringLiteral("U1"), false, false);
        rig.child<QRadioButton>("rbValues")->setChecked(true);
        rig.edit("edValues")->setText(rig.dir.filePath(QStringLiteral("missing.csv")));
        QVERIFY(!rig.window.start());
        QVERIFY(rig.text("lbRefusal").startsWith(QStringLiteral("Свои значения модулей: ")));
        QVERIFY(rig.ledgerRows().isEmpty());
    }

    // Enter in the form starts, as a badge scanned into the operator's field ends with one.
    void enterStarts() {
        WindowRig rig;
        QTest::keyClick(rig.edit("edOperator"), Qt::Key_Return);
        QTRY_VERIFY(rig.onRunPage());
        QVERIFY(rig.window.running());
        rig.window.stop();
        QTRY_VERIFY(!rig.window.running());
        QVERIFY(!rig.onRunPage());
    }

    // Three units, each its own address, three "ГОТОВО" rows and as many passed ledger rows.
    void threeUnitsPass() {
        WindowRig rig;
        QVERIFY(rig.window.start());
        for (const char* serial : {"U1", "U2", "U3"})
            rig.panel.plugNew(QLatin1String(serial), false, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.doneRows(), 3, 20000);
        const QMap<QString, QStringList> rows = rig.rows();
        QSet<QString> addresses;
        for (const QStringList& row : rows) {
            QCOMPARE(row.at(1), QStringLiteral("ГОТОВО"));
            addresses << row.at(0);
        }
        QCOMPARE(addresses, (QSet<QString>{"10", "11", "12"}));
        QCOMPARE(rig.text("lbUnitResult"), QStringLiteral("ГОТОВО"));
        QCOMPARE(rig.text("lbUnitSerial"), rig.cell(0, SerialColumn)); // the newest is on top
        // Assistive technology reads a named label's text from its description.
        QCOMPARE(rig.child<QLabel>("lbUnitResult")->accessibleDescription(),
                 QStringLiteral("ГОТОВО"));
        QCOMPARE(rig.text("lbTally"), QStringLiteral("Прошли 3 · Отличаются 0 · Ошибки 0 · С "
                                                     "первого раза 100 % (3 из 3)"));
        // The ledger is not forwarded: nothing to count.
        QVERIFY(rig.child<QLabel>("lbUnsent")->isHidden());
        int passed = 0;
        for (const LedgerRecord& row : rig.ledgerRows())
            passed += row.result == QLatin1String(LedgerResult::Passed);
        QCOMPARE(passed, 3);

        // The shift report of the run's ledger, during the run and after it.
        const QString report = rig.dir.filePath(QStringLiteral("shift.pdf"));
        QString error;
        QVERIFY2(rig.window.writeShiftReport(report, &error), qPrintable(error));
        rig.window.stop();
        QTRY_VERIFY(!rig.window.running());
        QVERIFY(QFile::remove(report));
        QVERIFY2(rig.window.writeShiftReport(report, &error), qPrintable(error));
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(5), QByteArray("%PDF-"));
    }

    // A night shift is one report: the rows from the run's start to now, across midnight, and
    // none of the shift before or of another station. Back on the form, the same span for the
    // station that ran; another station, never run here, gets the last hours.
    void nightShiftReport() {
        WindowRig rig;
        const QDate day(2027, 1, 2);
        const auto at = [&](int days, int hour, int minute) {
            return QDateTime(day.addDays(days), QTime(hour, minute));
        };
        {
            QString error;
            const auto ledger = Ledger::open(rig.ledgerPath(), &error);
            QVERIFY2(ledger, qPrintable(error));
            QList<LedgerRecord> rows;
            const auto add = [&](const char* station, const char* serial, const QDateTime& local) {
                LedgerRecord r;
                r.timeUtc = local.toUTC();
                r.utcOffsetSeconds = local.offsetFromUtc();
                r.station = QLatin1String(station);
                r.operatorName = QStringLiteral("Петров");
                r.command = QStringLiteral("station");
                r.serial = QLatin1String(serial);
                r.result = QLatin1String(LedgerResult::Passed);
                rows << r;
            };
            add("L1", "DAY", at(0, 21, 40)); // the shift before
            add("L1", "N1", at(0, 22, 30));
            add("L2", "OTHER", at(0, 23, 0));
            add("L1", "N2", at(0, 23, 50));
            add("L1", "N3", at(1, 0, 10));
            add("L1", "N4", at(1, 1, 30));
            QVERIFY2(ledger->recordAll(rows, &error), qPrintable(error));
        }
        QDateTime now = at(0, 22, 0);
        rig.window.clock = [&now] { return now; };
        QVERIFY(rig.window.start());
        now = at(1, 2, 0);
        const auto serials = [&] {
            ShiftSummary summary;
            QString error;
            if (!rig.window.shiftSummary(&summary, &error))
                qFatal("report: %s", qPrintable(error));
            QStringList list;
            for (const ShiftUnitLine& line : summary.lines)
                list << line.serial;
            return list;
        };
        const QStringList night{"N1", "N2", "N3", "N4"};
        QCOMPARE(serials(), night);
        QCOMPARE(rig.text("lbReportSpan"),
                 QStringLiteral("Отчёт: эта смена, с 22:00 02.01.2027 по сейчас"));
        const QString report = rig.dir.filePath(QStringLiteral("night.pdf"));
        QString error;
        QVERIFY2(rig.window.writeShiftReport(report, &error), qPrintable(error));

        rig.window.stop();
        QTRY_VERIFY(!rig.window.running());
        QCOMPARE(serials(), night);
        QCOMPARE(rig.text("lbShiftReportSpan"),
                 QStringLiteral("Отчёт: последняя смена, с 22:00 02.01.2027 по сейчас"));
        rig.edit("edStation")->setText(QStringLiteral("L2"));
        QCOMPARE(serials(), QStringList{"OTHER"}); // 23:00 is within the last 12 hours of 02:00
        QVERIFY2(rig.window.reportSpan().since == at(0, 14, 0) && !rig.window.reportSpan().fromRun,
                 qPrintable(rig.window.reportSpan().since.toString()));
        rig.edit("edStation")->setText(QStringLiteral("L1"));
        QVERIFY(rig.window.reportSpan().fromRun);
        // A window that has run nothing yet.
        WindowRig fresh;
        QCOMPARE(fresh.text("lbShiftReportSpan"),
                 QStringLiteral("Отчёт: последние 12 ч (смен в этом окне ещё не было)"));
    }

    // A unit that ignores its settings differs, one pulled out midway fails with its reason,
    // and the tally counts each once.
    void differentAndFailed() {
        WindowRig rig;
        QVERIFY(rig.window.start());
        rig.panel.plugNew(QStringLiteral("F1"), true, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.doneRows(), 1, 20000);
        rig.panel.plugNew(QStringLiteral("F2"), false, true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.doneRows(), 2, 20000);
        QCOMPARE(rig.text("lbUnitResult"), QStringLiteral("ОШИБКА"));
        QCOMPARE(rig.text("lbUnitSerial"), QStringLiteral("F2"));
        QVERIFY2(rig.text("lbUnitReason").contains(QStringLiteral("отключ")),
                 qPrintable(rig.text("lbUnitReason")));
        rig.panel.plugNew(QStringLiteral("F3"), false, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.doneRows(), 3, 20000);
        const QMap<QString, QStringList> rows = rig.rows();
        QCOMPARE(rows.value("F1").at(1), QStringLiteral("ОТЛИЧАЕТСЯ"));
        QVERIFY2(rows.value("F1").at(2).contains(QStringLiteral("settings.")),
                 qPrintable(rows.value("F1").at(2)));
        QCOMPARE(rows.value("F2").at(1), QStringLiteral("ОШИБКА"));
        QVERIFY(rows.value("F2").at(2).contains(QStringLiteral("отключ")));
        QCOMPARE(rows.value("F3").at(1), QStringLiteral("ГОТОВО"));
        QCOMPARE(rig.text("lbTally"), QStringLiteral("Прошли 1 · Отличаются 1 · Ошибки 1 · С "
                                                     "первого раза 33 % (1 из 3)"));
    }

    // A unit plugged again updates its row (moved to the top) and counts once; its first
    // result is what the first-pass yield counts.
    void pluggedAgain() {
        WindowRig rig;
        QVERIFY(rig.window.start());
        const auto module = rig.panel.plugNew(QStringLiteral("R1"), false, true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.doneRows(), 1, 20000);
        QCOMPARE(rig.cell(0, ResultColumn), QStringLiteral("ОШИБКА"));
        rig.panel.plugNew(QStringLiteral("R2"), false, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.doneRows(), 2, 20000);
        module->setUnplugAfterWrites(0);
        rig.backend.plug(module);
        QTRY_COMPARE_WITH_TIMEOUT(rig.cell(0, SerialColumn) + rig.cell(0, ResultColumn),
                                  QStringLiteral("R1ГОТОВО"), 20000);
        QCOMPARE(rig.units()->rowCount(), 2);
        QCOMPARE(rig.text("lbTally"), QStringLiteral("Прошли 2 · Отличаются 0 · Ошибки 0 · С "
                                                     "первого раза 50 % (1 из 2)"));
    }

    // With the label check, a unit waits for its label with nothing sent; a scan goes to the
    // unit plugged in first that waits, with the scanner's affixes off; a label that is not the
    // unit's serial fails the unit, and nothing is sent to it.
    void labelScans() {
        WindowRig rig;
        rig.child<QCheckBox>("cbCheckLabel")->setChecked(true);
        rig.edit("edScanPrefix")->setText(QStringLiteral("]C1"));
        QVERIFY(rig.window.start());
        QLineEdit* scan = rig.edit("edLabelScan");
        QVERIFY(scan->isVisible());
        const auto first = rig.panel.plugNew(QStringLiteral("L1"), false, false);
        QTRY_COMPARE(rig.text("lbUnitReason"), QStringLiteral("Отсканируйте этикетку модуля"));
        const auto second = rig.panel.plugNew(QStringLiteral("L2"), false, false);
        QTRY_COMPARE(rig.units()->rowCount(), 2);
        QTest::qWait(100);
        QCOMPARE(first->writtenCount() + second->writtenCount(), size_t(0));
        QCOMPARE(rig.text("lbUnitResult"), QStringLiteral("ЖДИТЕ"));

        QTest::keyClicks(scan, QStringLiteral("]C1L1"));
        QTest::keyClick(scan, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(rig.rows().value("L1").value(1), QStringLiteral("ГОТОВО"), 20000);
        QCOMPARE(rig.rows().value("L2").value(1), QStringLiteral("ЖДИТЕ"));

        QTest::keyClicks(scan, QStringLiteral("]C1L9"));
        QTest::keyClick(scan, Qt::Key_Return);
        QTRY_COMPARE(rig.rows().value("L2").value(1), QStringLiteral("ОШИБКА"));
        const QString reason = QStringLiteral("этикетка «L9» не совпадает с модулем «L2»");
        QCOMPARE(rig.rows().value("L2").value(2), reason);
        QCOMPARE(rig.text("lbUnitResult"), QStringLiteral("ОШИБКА"));
        QCOMPARE(rig.text("lbUnitReason"), reason);
        QCOMPARE(second->writtenCount(), size_t(0));
        QVERIFY(scan->text().isEmpty());
    }

    // "Мигнуть" blinks the unit selected in the list (its lamp is switched), and the blink ends
    // with the run; with nothing selected it says so.
    void blinkSelected() {
        WindowRig rig;
        QVERIFY(rig.window.start());
        const auto module = rig.panel.plugNew(QStringLiteral("B1"), false, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.doneRows(), 1, 20000);
        QTest::mouseClick(rig.child<QPushButton>("btnBlink"), Qt::LeftButton);
        QCOMPARE(rig.text("lbStatus"), QStringLiteral("Выберите модуль в списке"));
        rig.units()->selectRow(0);
        const size_t before = module->writtenCount();
        QTest::mouseClick(rig.child<QPushButton>("btnBlink"), Qt::LeftButton);
        QCOMPARE(rig.text("lbStatus"), QStringLiteral("Мигает модуль B1…"));
        QVERIFY(module->waitForWrittenReports(before + 2, std::chrono::milliseconds(5000)));
        rig.window.stop();
        QTRY_VERIFY(!rig.window.running());
    }

    // The ledger cannot be written (another program holds it): the unit is told as not in the
    // ledger, no further unit is taken, and the form, back, says why.
    void ledgerLost() {
        WindowRig rig;
        std::unique_ptr<LedgerWriteLock> holder;
        rig.window.environment().ledgerBusyTimeoutMs = 100;
        rig.window.environment().beforeLedgerWrite = [&] {
            if (!holder)
                holder = std::make_unique<LedgerWriteLock>(rig.ledgerPath());
        };
        QVERIFY(rig.window.start());
        QSignalSpy ended(&rig.window, &StationWindow::runEnded);
        rig.panel.plugNew(QStringLiteral("J1"), false, false);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
        QCOMPARE(rig.rows().value("J1").value(1), QStringLiteral("ОШИБКА"));
        QVERIFY2(rig.rows().value("J1").value(2).contains(QStringLiteral("не записан в журнал")),
                 qPrintable(rig.rows().value("J1").value(2)));
        QVERIFY2(rig.text("lbRefusal").startsWith(QStringLiteral("Журнал: журнал не записан")),
                 qPrintable(rig.text("lbRefusal")));
        holder.reset();
    }

    // The rows waiting for the line's database: hidden for a ledger that is not forwarded, red
    // over the station's limit.
    void unsentCount() {
        StationRunView view;
        view.show();
        QLabel* unsent = view.findChild<QLabel*>(QStringLiteral("lbUnsent"));
        view.setUnsent(std::nullopt, 10);
        QVERIFY(!unsent->isVisible());
        view.setUnsent(10, 10);
        QVERIFY(unsent->isVisible());
        QCOMPARE(unsent->text(), QStringLiteral("Не отправлено в базу линии: 10"));
        QVERIFY(!unsent->styleSheet().contains(QStringLiteral("color")));
        view.setUnsent(11, 10);
        QVERIFY(unsent->styleSheet().contains(QStringLiteral("#C00000")));
        view.setUnsent(500, 0); // no limit
        QVERIFY(!unsent->styleSheet().contains(QStringLiteral("color")));
    }

    // The line's database out of reach: units are set up all the same, the rows wait in the
    // local ledger and are counted, in red over the limit given on the command line, and no new
    // unit is taken once that many wait.
    void unsentWithTheLinesDatabaseDown() {
        WindowRig rig;
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", rig.dir.filePath(QStringLiteral("data")).toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", savedData); });
        StationFormValues values = rig.window.formValues();
        values.ledger = QStringLiteral("postgresql://korl@127.0.0.1:1/line"); // refused at once
        values.maxUnsent = 2;
        rig.window.setFormValues(values);
        QVERIFY(rig.window.start());
        rig.panel.plugNew(QStringLiteral("D1"), false, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.doneRows(), 1, 20000);
        rig.panel.plugNew(QStringLiteral("D2"), false, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.doneRows(), 2, 20000);
        rig.panel.plugNew(QStringLiteral("D3"), false, false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.doneRows(), 3, 20000);
        const QMap<QString, QStringList> rows = rig.rows();
        QCOMPARE(rows.value("D1").value(1), QStringLiteral("ГОТОВО"));
        QCOMPARE(rows.value("D2").value(1), QStringLiteral("ГОТОВО"));
        QCOMPARE(rows.value("D3").value(1), QStringLiteral("ОШИБКА"));
        QVERIFY2(rows.value("D3").value(2).contains(QStringLiteral("предел 2")),
                 qPrintable(rows.value("D3").value(2)));
        QLabel* unsent = rig.child<QLabel>("lbUnsent");
        QTRY_COMPARE_WITH_TIMEOUT(unsent->text(), QStringLiteral("Не отправлено в базу линии: 3"),
                                  5000);
        QVERIFY(unsent->isVisible());
        QVERIFY(unsent->styleSheet().contains(QStringLiteral("#C00000")));
        rig.window.stop();
        QTRY_VERIFY(!rig.window.running());
    }

    // "Стоп" with a unit under way: the unit is finished with its row complete, then the form
    // is back; a unit plugged in meanwhile is not taken.
    void stopDuringUnit() {
        WindowRig rig;
        QVERIFY(rig.window.start());
        QSignalSpy ended(&rig.window, &StationWindow::runEnded);
        const auto slow = rig.panel.plugNew(QStringLiteral("S1"), false, false);
        slow->setAnswerDelay(40ms);
        QTRY_COMPARE(rig.text("lbUnitResult"), QStringLiteral("ЖДИТЕ"));
        QCOMPARE(rig.text("lbUnitSerial"), QStringLiteral("S1"));
        QTest::mouseClick(rig.child<QPushButton>("btnStop"), Qt::LeftButton);
        rig.panel.plugNew(QStringLiteral("S2"), false, false);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
        QVERIFY(!rig.onRunPage());
        QCOMPARE(rig.units()->rowCount(), 1);
        QCOMPARE(rig.cell(0, ResultColumn), QStringLiteral("ГОТОВО"));
        const QList<LedgerRecord> rows = rig.ledgerRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front().serial, QStringLiteral("S1"));
        QCOMPARE(rows.front().result, QLatin1String(LedgerResult::Passed));
    }

    // Closing the window with a unit under way finishes the unit first.
    void closeDuringUnit() {
        WindowRig rig;
        QVERIFY(rig.window.start());
        const auto slow = rig.panel.plugNew(QStringLiteral("C1"), false, false);
        slow->setAnswerDelay(40ms);
        QTRY_COMPARE(rig.text("lbUnitResult"), QStringLiteral("ЖДИТЕ"));
        QVERIFY(!rig.window.close());
        QVERIFY(rig.window.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.window.isVisible(), 20000);
        const QList<LedgerRecord> rows = rig.ledgerRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front().result, QLatin1String(LedgerResult::Passed));
    }
};

QTEST_MAIN(TestStationWindow)
#include "tst_stationwindow.moc"
