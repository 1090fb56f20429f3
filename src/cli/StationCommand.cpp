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
#include "StationStart.h"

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
                                      printable(stamp.profileName), m_station.ledgerName());
            m_context.out.flush();
        }
        QObject receiver;
        QTimer interruptCheck;
        QObject::connect(&interruptCheck, &QTimer::timeout, &receiver, [this] {
            if (m_context.wasInterrupted() && !m_station.stopping()) {
                m_interrupted = true;
                m_station.stop();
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
        if (row.verified() && unit.recorded) {
            ++m_passed;
            m_setUp << printable(row.entry.info.serialNumber);
        } else if (row.error == OpError::Different) {
            ++m_different;
        } else {
            ++m_failed;
        }
        m_worst = std::max(m_worst, exitCodeOf(row.error));
        printLine(row, unit.wanted);
    }

    void printLine(const UnitReport& row, const SettingsValues& wanted) {
        const QDateTime now = QDateTime::currentDateTime();
        const std::optional<int64_t> address = wanted.get(SettingsField::Address);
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
            m_context.out << QStringLiteral("%1  %2  адрес %3  %4%5\n")
                                 .arg(now.toString(QStringLiteral("HH:mm:ss")),
                                      printable(row.entry.info.serialNumber),
                                      address ? QString::number(*address) : QStringLiteral("—"),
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

    void printSummary() {
        if (m_cl.json) {
            writeJson(m_context.out,
                      QJsonObject{{QStringLiteral("summary"),
                                   QJsonObject{{QStringLiteral("passed"), m_passed},
                                               {QStringLiteral("different"), m_different},
                                               {QStringLiteral("failed"), m_failed},
                                               {QStringLiteral("interrupted"), m_interrupted}}}},
                      true);
        } else {
            m_context.out << QStringLiteral("Итого: прошли %1, отличаются %2, не прошли %3\n")
                                 .arg(m_passed)
                                 .arg(m_different)
                                 .arg(m_failed);
        }
        m_context.out.flush();
    }

    // The worst unit's code; else 130 when stopped before --count units; else 0.
    int exitCode() const {
        if (m_ledgerBroken)
            return ExitNotRecorded;
        if (m_worst != ExitDone)
            return m_worst;
        return m_interrupted && !m_station.countDone() ? int(ExitInterrupted) : int(ExitDone);
    }

    const CommandLine& m_cl;
    KorlctlContext& m_context;
    Station m_station;
    QEventLoop m_loop;
    bool m_interrupted = false;
    bool m_ledgerBroken = false;
    int m_passed = 0, m_different = 0, m_failed = 0;
    int m_worst = ExitDone;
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
    plan.identify = cl.identify;
    plan.identifyTiming.duration =
        std::chrono::seconds(cl.seconds.value_or(DefaultIdentifySeconds));
    StationRun station(cl, context, std::move(plan), std::move(ledger));
    return station.run();
}

} // namespace korlctl
