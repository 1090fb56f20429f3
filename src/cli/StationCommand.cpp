// station: a production line's station from the command line. The operations' station engine
// sets up every module plugged in; this prints a line for each unit as it is done and the tally,
// until Ctrl+C or --count units.
//
// Threads: everything here runs on the main thread, in its event loop. Ctrl+C or SIGTERM sets
// context.interrupted from the signal handler; the main thread sees it on a short timer (a
// signal handler may touch nothing else) and stops the station, which takes no new units and
// reports `finished` once the units under way are done.
#include "ExitCode.h"
#include "IsoTimeText.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"
#include "Profile.h"
#include "Station.h"
#include "StationStart.h"
#include "StationTally.h"
#include "UnitValuesOption.h"

#include <QEventLoop>
#include <QTimer>

namespace korlctl {

namespace {

// How soon Ctrl+C is noticed.
constexpr int InterruptCheckMs = 50;

class StationRun {
public:
    StationRun(const CommandLine& cl, KorlctlContext& context, StationPlan plan,
               std::unique_ptr<LedgerRecorder> ledger)
        : m_cl(cl), m_context(context), m_station(context, std::move(plan), std::move(ledger)) {
        m_station.unitDone = [this](const StationUnit& unit) { unitDone(unit); };
        m_station.ledgerFailed = [this](const QString& error, const QStringList& lost) {
            ledgerFailed(error, lost);
        };
        m_station.finished = [this] { m_loop.quit(); };
    }

    int run() {
        if (!m_cl.json) {
            const LedgerStamp& stamp = m_station.stamp();
            m_context.out << QStringLiteral("Рабочее место %1, оператор %2, профиль %3, журнал %4\n"
                                            "Подключайте модули; Ctrl+C — закончить.\n")
                                 .arg(printable(stamp.station),
                                      stamp.operatorName.isEmpty() ? QStringLiteral("—")
                                                                   : printable(stamp.operatorName),
                                      printable(stamp.profileName), ledgerText());
            m_context.out.flush();
        }
        QObject receiver;
        QTimer interruptCheck;
        QObject::connect(&interruptCheck, &QTimer::timeout, &receiver, [this] {
            if (m_context.wasInterrupted() && !m_station.stopping()) {
                m_interrupted = true;
                m_station.stop();
                sayUnitsInProgress();
            }
        });
        interruptCheck.start(InterruptCheckMs);
        m_station.start();
        m_loop.exec();
        printSummary();
        return exitCode();
    }

private:
    void unitDone(const StationUnit& unit) {
        const UnitReport& row = unit.report;
        if (row.verified() && unit.recorded)
            m_setUp << printable(row.entry.info.serialNumber);
        m_tally.add(row, unit.recorded);
        printLine(row, unit.wanted);
    }

    // Ctrl+C waits for the units under way: the operator sees which, rather than a silence.
    void sayUnitsInProgress() {
        QStringList units = m_station.unitsInProgress();
        if (units.isEmpty())
            return;
        for (QString& serial : units)
            if (serial.isEmpty())
                serial = QStringLiteral("(без серийного номера)");
        // Standard output carries only JSON lines with --json.
        QTextStream& stream = m_cl.json ? m_context.err : m_context.out;
        stream << (m_cl.json ? QStringLiteral("korlctl: ") : QString())
               << QStringLiteral("заканчиваю: %1\n").arg(units.join(QStringLiteral(", ")));
        stream.flush();
    }

    void printLine(const UnitReport& row, const SettingsValues& wanted) {
        const QDateTime now = QDateTime::currentDateTime();
        // Only a unit that holds its settings or was sent them got an address: a refused one,
        // or one never reached, is shown without.
        const std::optional<int64_t> address =
            row.verified() || row.changed ? wanted.get(SettingsField::Address) : std::nullopt;
        if (m_cl.json) {
            QJsonObject o = changeJson(row);
            o.insert(QStringLiteral("time"), isoTimeText(now));
            if (address)
                o.insert(QStringLiteral("address"), qint64(*address));
            writeJson(m_context.out, o, true);
        } else {
            QString detail;
            for (const QString& part : {row.message, differenceList(row.mismatches)})
                if (!part.isEmpty())
                    detail += QStringLiteral("; ") + part;
            m_context.out << QStringLiteral("%1  %2  %3%4%5\n")
                                 .arg(now.toString(QStringLiteral("HH:mm:ss")),
                                      printable(row.entry.info.serialNumber),
                                      address ? QStringLiteral("адрес %1  ").arg(*address)
                                              : QString(),
                                      resultText(row), detail);
        }
        m_context.out.flush();
    }

    // The ledger is what production keeps: once a record is lost, no further unit is taken.
    // `lost`: the unit changed whose row could not be written, named first.
    void ledgerFailed(const QString& error, const QStringList& lost) {
        m_ledgerBroken = true;
        QString units;
        if (!lost.isEmpty())
            units = QStringLiteral("настроен без записи в журнале: %1; ")
                        .arg(lost.join(QStringLiteral(", ")));
        units += m_setUp.isEmpty() ? QStringLiteral("ни один модуль ещё не настроен с записью")
                                   : QStringLiteral("уже настроены модули: %1")
                                         .arg(m_setUp.join(QStringLiteral(", ")));
        fail(m_context, OpError::NotRecorded,
             QStringLiteral("журнал не записан: %1; %2").arg(error, units));
    }

    // The local ledger, and the line's database its rows go on to.
    QString ledgerText() {
        LedgerRecorder& ledger = m_station.ledger();
        if (ledger.forwardTarget().isEmpty())
            return printable(ledger.displayName());
        return QStringLiteral("%1 (пересылается на сервер линии %2)")
            .arg(printable(ledger.displayName()), printable(ledger.forwardTarget()));
    }

    // Units by their last result, and the operations beside them; the rows not yet forwarded.
    void printSummary() {
        // What is still on its way to the line's database is sent now, so that the count says
        // what is really left.
        m_station.ledger().endForwarding();
        const std::optional<qint64> unsent = m_station.ledger().unsentRows();
        using Outcome = StationTally::Outcome;
        const int passed = m_tally.count(Outcome::Passed);
        const int different = m_tally.count(Outcome::Different);
        const int failed = m_tally.count(Outcome::Failed);
        if (m_cl.json) {
            QJsonObject summary{{QStringLiteral("passed"), passed},
                                {QStringLiteral("different"), different},
                                {QStringLiteral("failed"), failed},
                                {QStringLiteral("units"), m_tally.units()},
                                {QStringLiteral("operations"), m_tally.operations()},
                                {QStringLiteral("interrupted"), m_interrupted}};
            if (unsent)
                summary.insert(QStringLiteral("unsent"), *unsent);
            writeJson(m_context.out, QJsonObject{{QStringLiteral("summary"), summary}}, true);
        } else {
            m_context.out << QStringLiteral("Итого: модулей %1 (прошли %2, отличаются %3, не "
                                            "прошли %4), операций %5\n")
                                 .arg(m_tally.units())
                                 .arg(passed)
                                 .arg(different)
                                 .arg(failed)
                                 .arg(m_tally.operations());
            if (unsent)
                m_context.out << unsentText(*unsent, m_station.ledger().forwarding()) << '\n';
        }
        m_context.out.flush();
    }

    // The worst of the units' last results (a unit that failed and then passed has passed);
    // else 130 when stopped before --count units; else 0.
    int exitCode() const {
        if (m_ledgerBroken)
            return ExitNotRecorded;
        int worst = ExitDone;
        for (const OpError error : m_tally.lastErrors())
            worst = std::max(worst, exitCodeOf(error));
        if (worst != ExitDone)
            return worst;
        return m_interrupted && !m_station.countDone() ? int(ExitInterrupted) : int(ExitDone);
    }

    const CommandLine& m_cl;
    KorlctlContext& m_context;
    Station m_station;
    QEventLoop m_loop;
    bool m_interrupted = false;
    bool m_ledgerBroken = false;
    StationTally m_tally;
    QStringList m_setUp; // serials that passed, for the message when the ledger fails
};

} // namespace

int runStation(const CommandLine& cl, KorlctlContext& context) {
    if (cl.arguments.size() != 1)
        return fail(context, ExitBadInput, QStringLiteral("station: укажите один файл профиля"));
    if (cl.seconds && !cl.identify)
        return fail(context, ExitBadInput, QStringLiteral("--seconds применяется с --identify"));
    if (cl.addressFrom && cl.values)
        return fail(context, ExitBadInput,
                    QStringLiteral("--address-from и --values вместе не применяются"));
    // Everything is checked before the first unit is taken, as the station window checks it.
    StationRequest request;
    request.profileFile = cl.arguments.front();
    request.units.addressFrom = cl.addressFrom;
    request.units.addressFromName = optionName(Option::AddressFrom);
    request.units.valuesFile = cl.values;
    request.ledgerAddress = ledgerAddressOf(cl);
    request.stamp = ledgerStampOf(cl, QStringLiteral("station"));
    StationPlan plan;
    std::unique_ptr<LedgerRecorder> ledger;
    if (const std::optional<StationRefusal> refusal =
            prepareStation(request, context, &plan, &ledger))
        return refusal->field == StationField::Ledger
                   ? fail(context, refusal->error, refusal->message)
                   : fail(context, ExitBadInput, refusal->message);
    plan.count = cl.count;
    plan.maxUnsent = cl.maxUnsent.value_or(0);
    plan.identify = cl.identify;
    plan.identifyTiming.duration =
        std::chrono::seconds(cl.seconds.value_or(DefaultIdentifySeconds));
    StationRun station(cl, context, std::move(plan), std::move(ledger));
    return station.run();
}

} // namespace korlctl
