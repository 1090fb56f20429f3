/*
 * Ties the start form and the run view to the station engine. start() turns the form's values into
 * a plan, creates m_station and connects its callbacks; from then on they feed the view, while the
 * view's signals lead to stop(), labelScanned() and blink(). Stopping is a request: the run is
 * over only when the engine calls finished, which drops m_station and brings the form back. A set
 * m_station thus means that a run exists, including one that is stopping, and most methods test it
 * first. The address, station name and start time of the last run outlive it, for the shift
 * report.
 */
#include "StationWindow.h"

#include "LabelScan.h"
#include "Ledger.h"
#include "PrintableText.h"
#include "ShiftReportPdf.h"
#include "Station.h"
#include "StationRunView.h"
#include "StationStart.h"
#include "StationStartForm.h"
#include "UnitBlink.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QStackedLayout>
#include <QTimer>

namespace {

// How often the rows waiting for the line's database are counted again.
constexpr int UnsentPollMs = 2000;
// A blink from the window: long enough to find the unit on the bench.
constexpr std::chrono::seconds BlinkDuration{5};

// Ledger leaves the switch for the last return, so the function returns a value on every path.
StationFormField formFieldOf(ops::StationField field) {
    switch (field) {
    case ops::StationField::Profile:
        return StationFormField::Profile;
    case ops::StationField::UnitValues:
        return StationFormField::UnitValues;
    case ops::StationField::Ledger:
        break;
    }
    return StationFormField::Ledger;
}

} // namespace

// The backend is held by reference and used until the window goes, so it has to outlive the
// window.
StationWindow::StationWindow(HidBackend& backend, QWidget* parent)
    : QWidget(parent), m_backend(backend), m_environment(backend) {
    setObjectName(QStringLiteral("frmStation"));
    // The window never waits on a line's database: the forwarder sends while the run lasts, and
    // what it has not sent when the run stops waits in the local ledger for the next run.
    m_environment.forwardDrain = std::chrono::milliseconds(0);
    setWindowTitle(QStringLiteral("Рабочее место КОРЛ"));
    setAccessibleName(QStringLiteral("Рабочее место КОРЛ"));
    m_form = new StationStartForm;
    m_run = new StationRunView;
    // The page added first is the current one, so the window opens on the form.
    m_pages = new QStackedLayout(this);
    m_pages->addWidget(m_form);
    m_pages->addWidget(m_run);
    // Runs only while there is a run: started in start(), stopped in finished().
    m_unsentTimer = new QTimer(this);
    m_unsentTimer->setInterval(UnsentPollMs);
    connect(m_unsentTimer, &QTimer::timeout, this, [this] { updateUnsent(); });
    connect(m_form, &StationStartForm::startRequested, this, [this] { start(); });
    connect(m_run, &StationRunView::stopRequested, this, [this] { stop(); });
    connect(m_run, &StationRunView::blinkRequested, this, [this] { blink(); });
    connect(m_run, &StationRunView::reportRequested, this, [this] { chooseShiftReport(); });
    connect(m_form, &StationStartForm::reportRequested, this, [this] { chooseShiftReport(); });
    // The form's span follows the station named in it.
    connect(m_form, &StationStartForm::stationEdited, this, [this] { updateReportSpan(); });
    connect(m_run, &StationRunView::labelScanned, this,
            [this](const QString& text) { labelScanned(text); });
    updateReportSpan();
    resize(1100, 820);
}

StationWindow::~StationWindow() {
    // The blink's thread and the station's workers end here, before the environment goes.
    m_blink.reset();
    m_station.reset();
}

// The unsent limit has no field on the form, so it is kept here and formValues() adds it again.
void StationWindow::setFormValues(const StationFormValues& values) {
    m_maxUnsent = values.maxUnsent;
    m_form->setValues(values);
    m_form->focusFirstToFill();
}

StationFormValues StationWindow::formValues() const {
    StationFormValues values = m_form->values();
    values.maxUnsent = m_maxUnsent;
    return values;
}

// Given without a field, so the note leaves the focus where setFormValues() put it.
void StationWindow::showStartNote(const QString& note) {
    if (!note.isEmpty())
        m_form->showRefusal(std::nullopt, QStringLiteral("Командная строка: %1").arg(note));
}

// Returns false if a run exists or the form shows a refusal. Nothing about the last run is
// overwritten until prepareStation() has succeeded, so after a refusal the report still covers
// that run.
bool StationWindow::start() {
    if (m_station)
        return false;
    const StationFormValues values = m_form->values();
    if (values.profileFile.isEmpty()) {
        m_form->showRefusal(StationFormField::Profile, QStringLiteral("укажите файл профиля"));
        return false;
    }
    if (values.operatorName.isEmpty()) {
        // The rows name who set the units up: at a line that is the badge, not the login.
        m_form->showRefusal(StationFormField::Operator,
                            QStringLiteral("введите имя или отсканируйте пропуск"));
        return false;
    }
    // The form returns the text of both value sources; only the chosen one goes into the request,
    // and with None neither does.
    ops::StationRequest request;
    request.profileFile = values.profileFile;
    request.units.addressFromName = QStringLiteral("первый адрес");
    if (values.units == StationFormValues::Units::AddressFrom)
        request.units.addressFrom = values.addressFrom;
    else if (values.units == StationFormValues::Units::ValuesFile)
        request.units.valuesFile = values.valuesFile;
    // shiftSummary() uses the same fallback for an empty field. The two must stay alike, or a
    // report made from the form would read another ledger than the run wrote.
    request.ledgerAddress = values.ledger.isEmpty() ? ops::defaultLedgerAddress() : values.ledger;
    // An empty station name is passed as no name at all; the name the run really goes by is read
    // back from the plan below.
    request.stamp = ops::ledgerStamp(
        QStringLiteral("station"),
        values.station.isEmpty() ? std::nullopt : std::optional<QString>(values.station),
        values.operatorName);
    ops::StationPlan plan;
    std::unique_ptr<ops::LedgerRecorder> ledger;
    if (const std::optional<ops::StationRefusal> refusal =
            ops::prepareStation(request, m_environment, &plan, &ledger)) {
        m_form->showRefusal(formFieldOf(refusal->field), refusal->message);
        return false;
    }
    m_form->clearRefusal();
    m_checkLabels = values.checkLabel;
    m_scanPrefix = values.scanPrefix;
    m_scanSuffix = values.scanSuffix;
    // The engine has to hold units exactly when labels are checked, since labelScanned() is what
    // releases or refuses them.
    plan.holdEachUnit = m_checkLabels;
    plan.maxUnsent = m_maxUnsent;
    m_ledgerAddress = request.ledgerAddress;
    m_stationName = plan.stamp.station;
    m_runStart = clock();
    // Copied because the plan is moved into the station on the next line, and the names are still
    // needed for the view's heading.
    const ops::LedgerStamp stamp = plan.stamp;
    // The ledger now belongs to the station, which is why its name is asked of m_station further
    // down.
    m_station = std::make_unique<ops::Station>(m_environment, std::move(plan), std::move(ledger));
    // The callbacks are set before m_station->start() at the end, so the first unit already finds
    // them in place. They use this window and m_run, which the destructor respects by ending the
    // station itself.
    m_station->unitStarted = [this](const ops::ModuleEntry& entry, const SettingsValues& wanted) {
        m_run->showUnit(startedLine(entry, wanted));
        showHeld();
    };
    // Shows the usual starting line with the reason swapped for the request to scan.
    m_station->unitHeld = [this](const ops::ModuleEntry& entry, const SettingsValues& wanted) {
        UnitLine line = startedLine(entry, wanted);
        line.reason = QStringLiteral("Отсканируйте этикетку модуля");
        m_run->showUnit(line);
        showHeld();
    };
    m_station->unitDone = [this](const ops::StationUnit& unit) { unitDone(unit); };
    m_station->ledgerFailed = [this](const QString& error, const QStringList& lost) {
        ledgerFailed(error, lost);
    };
    m_station->finished = [this] {
        // Called from inside the engine: it goes once the call has returned.
        QTimer::singleShot(0, this, [this] { finished(); });
    };
    m_run->begin(QStringLiteral("Рабочее место %1 · оператор %2 · профиль %3 · журнал %4")
                     .arg(printable(stamp.station), printable(stamp.operatorName),
                          printable(stamp.profileName), printable(m_station->ledgerName())),
                 m_checkLabels);
    // Has to follow both the new start time and the creation of m_station, as the span and its
    // wording depend on them.
    updateReportSpan();
    m_pages->setCurrentWidget(m_run);
    m_run->focusInput();
    // Counts once right away; the timer alone would leave the number out for its first interval.
    updateUnsent();
    m_unsentTimer->start();
    m_station->start();
    return true;
}

// Used by the stop button and by closeEvent(), so a second call while the run is already stopping
// must do nothing. m_station stays set until finished().
void StationWindow::stop() {
    if (!m_station || m_station->stopping())
        return;
    m_run->setStopping(true);
    m_station->stop();
}

// The unsent count is refreshed here without waiting for the timer, because a finished unit may
// have added a row. showHeld() comes last and names the units still waiting.
void StationWindow::unitDone(const ops::StationUnit& unit) {
    const UnitLine line = doneLine(unit);
    m_run->showUnit(line);
    if (m_run->soundOn())
        m_sound.play(line.verdict);
    updateUnsent();
    showHeld();
}

// The scan is compared with the first held unit alone, and the match must be exact, letter case
// included. With A1 and A2 held in that order, a scan of A2 refuses A1 and does not release A2.
void StationWindow::labelScanned(const QString& text) {
    if (!m_station || !m_checkLabels)
        return;
    // A local copy of the list: the reference taken from it below stays good while goAhead() or
    // refuseHeld() changes the engine's own list.
    const std::vector<ops::ModuleEntry> held = m_station->heldUnits();
    if (held.empty()) {
        m_run->setStatus(QStringLiteral("Ни один модуль не ждёт этикетку"));
        return;
    }
    // Several plugged in at once: the scan is for the one plugged in first.
    const ops::ModuleEntry& unit = held.front();
    const QString label = labelFromScan(text, m_scanPrefix, m_scanSuffix);
    if (label == unit.info.serialNumber)
        m_station->goAhead(unit.info.instanceId);
    else
        m_station->refuseHeld(unit.info.instanceId,
                              QStringLiteral("этикетка «%1» не совпадает с модулем «%2»")
                                  .arg(printable(label), printable(unit.info.serialNumber)));
}

// With no unit waiting this clears the status line; without label checks it leaves the line alone,
// so other messages are kept.
void StationWindow::showHeld() {
    if (!m_station || !m_checkLabels)
        return;
    QStringList serials;
    for (const ops::ModuleEntry& entry : m_station->heldUnits())
        serials << printable(entry.info.serialNumber);
    m_run->setStatus(
        serials.isEmpty()
            ? QString()
            : QStringLiteral("Ждут этикетку: %1").arg(serials.join(QStringLiteral(", "))));
}

// Builds one text for the banner, the status line and, later, the form. The units that were set up
// without a row are named only if there are some.
void StationWindow::ledgerFailed(const QString& error, const QStringList& changedWithoutRow) {
    QString reason = QStringLiteral("журнал не записан: %1").arg(printable(error));
    if (!changedWithoutRow.isEmpty())
        reason += QStringLiteral("; настроен без записи в журнале: %1")
                      .arg(changedWithoutRow.join(QStringLiteral(", ")));
    reason += QStringLiteral("; новые модули не берутся");
    m_run->showBanner(QStringLiteral("Журнал"), {}, UnitVerdict::Failed, reason);
    // Must come before setStatus(), because setStopping(true) writes a status text of its own that
    // would replace the reason.
    m_run->setStopping(true);
    // The unit's own line follows and takes the banner: the reason stays under the buttons, and
    // on the form once the run has ended.
    m_run->setStatus(reason);
    // Kept because the run view is left when the run ends; finished() shows it on the form and
    // then forgets it, so it does not turn up after the next run.
    m_ledgerError = reason;
    if (m_run->soundOn())
        m_sound.play(UnitVerdict::Failed);
}

// Runs from the event loop, not inside the engine's callback, so the station can be destroyed
// here. It goes before the span is updated, as the span's wording depends on whether a run exists.
void StationWindow::finished() {
    m_unsentTimer->stop();
    m_blink.reset();
    m_station.reset();
    m_run->setStopping(false);
    updateReportSpan();
    m_pages->setCurrentWidget(m_form);
    // Comes before the refusal, which moves the focus on to the ledger field when there was an
    // error.
    m_form->focusFirstToFill();
    if (!m_ledgerError.isEmpty())
        m_form->showRefusal(StationFormField::Ledger, m_ledgerError);
    m_ledgerError.clear();
    emit runEnded();
    // m_station is gone by now, so this second close is accepted by closeEvent().
    if (m_closeWhenFinished)
        close();
}

// Without a station the view keeps the last count it was given.
void StationWindow::updateUnsent() {
    if (m_station)
        m_run->setUnsent(m_station->unsentRows(), m_station->maxUnsent());
}

// The list keeps units that have since been unplugged, so the selected one is looked up by
// instance id among the modules attached now.
void StationWindow::blink() {
    const std::optional<UnitLine> unit = m_run->selectedUnit();
    if (!unit) {
        m_run->setStatus(QStringLiteral("Выберите модуль в списке"));
        return;
    }
    std::optional<ops::ModuleEntry> entry;
    for (const ops::ModuleEntry& e : ops::attachedModules(m_backend))
        if (e.info.instanceId == unit->instanceId)
            entry = e;
    if (!entry) {
        m_run->setStatus(QStringLiteral("Модуль %1 не подключён").arg(unit->serial));
        return;
    }
    // One blink at a time: a new one ends the last.
    m_blink.reset();
    IdentifyTiming timing;
    timing.duration = BlinkDuration;
    auto blink =
        std::make_unique<UnitBlink>(*entry, m_environment, timing, [this](const QString& message) {
            m_run->setStatus(printable(message));
        });
    // If the blink did not start, its message is shown and the object dies with this scope,
    // leaving m_blink empty.
    if (!blink->started()) {
        m_run->setStatus(printable(blink->message()));
        return;
    }
    m_run->setStatus(QStringLiteral("Мигает модуль %1…").arg(unit->serial));
    // Moved to the member so that it outlives this call; left in the local pointer, the blink
    // would end on return.
    m_blink = std::move(blink);
}

// During a run its own start time counts, whatever the form says. After a run as A, naming B on
// the form passes an empty start time to shiftSpanOf(), and going back to A brings the run's start
// into use again.
ShiftSpan StationWindow::reportSpan() const {
    const StationFormValues values = m_form->values();
    const QString station = values.station.isEmpty() ? defaultStationName() : values.station;
    // On the form, the last run counts only for the station it ran as.
    const bool known = m_station || station == m_stationName;
    return shiftSpanOf(known ? m_runStart : QDateTime(), clock());
}

// Both pages get the text, so whichever is shown next is already right.
void StationWindow::updateReportSpan() {
    const QString text = shiftSpanText(reportSpan(), m_station != nullptr);
    m_run->setReportSpan(text);
    m_form->setReportSpan(text);
}

// A running station is reported under its own ledger and name, otherwise the form's values decide.
// Only on success is the summary written; on failure the error text comes from the ledger call
// that failed.
bool StationWindow::shiftSummary(ShiftSummary* summary, QString* error) const {
    QString address = m_ledgerAddress, station = m_stationName;
    if (!m_station) {
        const StationFormValues values = m_form->values();
        address = values.ledger.isEmpty() ? ops::defaultLedgerAddress() : values.ledger;
        station = values.station.isEmpty() ? defaultStationName() : values.station;
    }
    // A reader of its own: the run's ledger connection is the station engine's.
    const std::unique_ptr<Ledger> ledger = Ledger::openForReading(address, error);
    if (!ledger)
        return false;
    // The query is limited by time alone, with both ends turned into UTC; the station is handed to
    // shiftSummaryOf() together with the rows.
    const ShiftSpan span = reportSpan();
    LedgerFilter filter;
    filter.since = span.since.toUTC();
    filter.until = span.until.toUTC();
    QList<LedgerRecord> rows;
    if (!ledger->query(filter, &rows, error))
        return false;
    *summary = shiftSummaryOf(rows, station);
    return true;
}

bool StationWindow::writeShiftReport(const QString& file, QString* error) {
    ShiftSummary summary;
    // The leading :: picks the free function, which the method of the same name would hide. If the
    // summary fails, no file is written.
    return shiftSummary(&summary, error) && ::writeShiftReport(file, summary, error);
}

void StationWindow::chooseShiftReport() {
    // Named after the day the shift began.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("смена-%1.pdf")
            .arg(reportSpan().since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"))));
    // The dialog runs an event loop, so the run can end while it is open. That is why m_station is
    // tested below, after the dialog, to choose the page for the note.
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Отчёт за смену"),
                                                      suggested, QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    QString error;
    const bool written = writeShiftReport(file, &error);
    // The span reaches up to the present moment, so it is brought up to date after the report.
    updateReportSpan();
    const QString note = written ? QStringLiteral("Отчёт за смену записан: %1").arg(printable(file))
                                 : QStringLiteral("Отчёт не записан: %1").arg(printable(error));
    // The form has no status line; its refusal area takes the note there, good news included.
    if (m_station)
        m_run->setStatus(note);
    else
        m_form->showRefusal(std::nullopt, note);
}

// Accepts at once when there is no run. Otherwise the event is ignored and the close is repeated
// by finished(); closing again in the meantime only finds the station already stopping.
void StationWindow::closeEvent(QCloseEvent* event) {
    if (!m_station) {
        event->accept();
        return;
    }
    // Not closed with a unit half set up: the units under way finish (within the link's and
    // read-back's limits), each with its row, and the window closes then.
    m_closeWhenFinished = true;
    stop();
    event->ignore();
}
