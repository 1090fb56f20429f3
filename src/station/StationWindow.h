#pragma once
// The station window ("Рабочее место КОРЛ"): the start form, then the run over the operations'
// station engine, the same that korlctl station runs, so that the same units get the same
// values and the same ledger rows. Stop and closing the window take no new units and finish the
// units under way (each with its row) before the form comes back or the window closes.
//
// Threads: the window, the station engine's owner side, the ledger and every callback below run
// on the main thread. The station's workers and a blink's thread are the engine's and
// UnitBlink's, each ended by its owner here.
#include "Environment.h"
#include "ResultSound.h"
#include "ShiftSpan.h"
#include "StationArguments.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>

class HidBackend;
struct ShiftSummary;
class QStackedLayout;
class QTimer;
class StationRunView;
class StationStartForm;
class UnitBlink;
namespace ops {
class Station;
struct StationUnit;
} // namespace ops

class StationWindow : public QWidget {
    Q_OBJECT
public:
    explicit StationWindow(HidBackend& backend, QWidget* parent = nullptr);
    ~StationWindow() override;

    // The link's and read-back's limits of every run (tests shorten them).
    ops::Environment& environment() { return m_environment; }
    void setFormValues(const StationFormValues& values);
    // What the form holds now, with the command line's settings beside it.
    StationFormValues formValues() const;
    // A note shown on the form before the first start (a command line it could not read).
    void showStartNote(const QString& note);
    bool running() const { return m_station != nullptr; }

    // Starts as "Начать" does; false when refused (the form says why).
    bool start();
    // As "Стоп" does.
    void stop();
    // The shift report into `file` (this station's rows of reportSpan(), from the run's ledger,
    // else the form's); false with *error naming what failed.
    bool writeShiftReport(const QString& file, QString* error);
    // What that report shows.
    bool shiftSummary(ShiftSummary* summary, QString* error) const;
    // The run under way's start to now, else this station's last run's (see ShiftSpan.h).
    ShiftSpan reportSpan() const;

    // When runs start and the report ends (tests set a shift across midnight).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

signals:
    // The run has ended and the form is back.
    void runEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void unitDone(const ops::StationUnit& unit);
    void ledgerFailed(const QString& error, const QStringList& changedWithoutRow);
    void finished();
    void blink();
    void labelScanned(const QString& text);
    // Who else waits for a label, under the banner.
    void showHeld();
    void updateUnsent();
    void chooseShiftReport();
    void updateReportSpan();

    HidBackend& m_backend;
    ops::Environment m_environment;
    QStackedLayout* m_pages;
    StationStartForm* m_form;
    StationRunView* m_run;
    ResultSound m_sound;
    QTimer* m_unsentTimer;
    bool m_closeWhenFinished = false;
    bool m_checkLabels = false;
    qint64 m_maxUnsent = 0; // from the command line

    QString m_ledgerAddress, m_stationName; // of the run under way, else of the last
    QDateTime m_runStart;                   // likewise; null before the first run
    QString m_ledgerError; // why the run's ledger failed: the form says it once the run ends
    QString m_scanPrefix, m_scanSuffix;
    std::unique_ptr<UnitBlink> m_blink;
    std::unique_ptr<ops::Station> m_station; // last: its workers end before the rest goes
};
