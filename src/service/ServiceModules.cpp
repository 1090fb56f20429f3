// The modules the service holds: opening them as they are plugged in, polling while a client
// subscribes, and the events subscribers are told of.
#include "Service.h"

#include "Commands.h"
#include "IsoTimeText.h"
#include "ModuleJson.h"
#include "PrintableText.h"
#include "StatusJson.h"

#include <QDateTime>

namespace service {

namespace {

// Keeps m_modules in step with what is attached and carries work to and from each module's worker.
// scan() drops what is gone and passes new modules to hold(), which opens a session and gives it
// to a worker. Poll reports come back through toMain() to polled(), which makes them
// notifications; requests go out through onModule() and return as answers. Held objects belong to
// the main thread, so callbacks carry an id and look it up again. Subscriptions go by key, the
// serial number or, without one, the path.
QString keyOf(const ops::ModuleEntry& entry) {
    return entry.info.serialNumber.isEmpty() ? QString::fromStdString(entry.info.path)
                                             : entry.info.serialNumber;
}

QJsonObject eventJson(const ops::ModuleEntry& entry, const QString& event) {
    return schema::withModuleKeys(entry, {{QStringLiteral("event"), event}});
}

} // namespace

void Service::scan() {
    const std::vector<ops::ModuleEntry> attached = ops::attachedModules(m_backend);
    // Both parts must match: a module plugged again at the same path under a new instance id
    // counts as another one, so subscribers get unplugged and then plugged.
    const auto same = [](const ops::ModuleEntry& a, const ops::ModuleEntry& b) {
        return a.info.path == b.info.path && a.info.instanceId == b.info.instanceId;
    };
    // Gone: its worker ends (the link fails at once), its subscribers are told.
    for (auto it = m_modules.begin(); it != m_modules.end();) {
        const bool present =
            std::any_of(attached.begin(), attached.end(),
                        [&](const ops::ModuleEntry& e) { return same(e, (*it)->entry); });
        if (present) {
            ++it;
            continue;
        }
        // Copied first, because erase() destroys the Held and its worker, and the event still
        // needs the entry and key.
        const ops::ModuleEntry entry = (*it)->entry;
        const QString key = (*it)->key;
        it = m_modules.erase(it);
        notify(key, QStringLiteral("module.event"), eventJson(entry, QStringLiteral("unplugged")));
    }
    for (const ops::ModuleEntry& entry : attached) {
        const auto it = std::find_if(m_modules.begin(), m_modules.end(),
                                     [&](const auto& held) { return same(held->entry, entry); });
        // A known module raises no event; only its number is brought up to date, and opening is
        // tried again if it has no worker.
        if (it != m_modules.end()) {
            (*it)->entry.number = entry.number;
            if (!(*it)->worker)
                hold(entry); // held by another program before: perhaps no longer
            continue;
        }
        // The event is sent whether or not the module could be opened, since it tells of plugging
        // in and not of access.
        hold(entry);
        notify(keyOf(entry), QStringLiteral("module.event"),
               eventJson(entry, QStringLiteral("plugged")));
    }
}

// Serves a new module and a further attempt at a known one. In the second case the Held, its id
// and its key stay as they are.
void Service::hold(const ops::ModuleEntry& entry) {
    auto it = std::find_if(m_modules.begin(), m_modules.end(), [&](const auto& held) {
        return held->entry.info.path == entry.info.path &&
               held->entry.info.instanceId == entry.info.instanceId;
    });
    if (it == m_modules.end()) {
        auto held = std::make_unique<Held>();
        // Ids count up and are not given out again, so a late poll result of a removed module
        // cannot be taken for that of its successor.
        held->id = m_nextModule++;
        held->entry = entry;
        held->key = keyOf(entry);
        m_modules.push_back(std::move(held));
        it = std::prev(m_modules.end());
    }
    Held& held = **it;
    ops::ModuleSession session;
    QString message;
    // Written on success too, which clears an earlier InUse. On failure the Held stays in the list
    // without a worker, with the error kept for modulesList() and chooseHeld().
    held.heldError = ops::openSession(entry, m_environment, &session, &message);
    held.heldMessage = message;
    if (held.heldError != ops::OpError::None)
        return;
    const quint64 id = held.id;
    // The poll's answer comes on the worker; it crosses to the main thread by value.
    held.worker = std::make_unique<ops::ModuleWorker>(
        std::move(session), [this, id](LinkError error, const TStatusReport& report) {
            // The time the answer came in, for the report's "time".
            const QDateTime arrived = QDateTime::currentDateTime();
            toMain([this, id, error, report, arrived] { polled(id, error, report, arrived); });
        });
    // Clients may have subscribed to this key before the module was unplugged; their polling
    // starts again here.
    updatePolling(held);
}

Service::Held* Service::find(quint64 id) {
    for (const auto& held : m_modules)
        if (held->id == id)
            return held.get();
    return nullptr;
}

// Returns a module that has a worker, or null with *refusal filled; subscribe() and moduleMethod()
// rely on this. The module may be named by text or number, so 3 and "3" are the same; missing,
// null and empty all mean that none was named.
Service::Held* Service::chooseHeld(const QJsonObject& params, Outcome* refusal) {
    const QJsonValue name = params.value(QStringLiteral("module"));
    QString text;
    if (name.isString())
        text = name.toString().left(4096);
    else if (name.isDouble())
        text = QString::number(name.toInteger());
    else if (!name.isUndefined() && !name.isNull()) {
        *refusal =
            Outcome::failed(ops::OpError::BadInput, QStringLiteral("«module» не строка и не число"),
                            rpc::InvalidParams);
        return nullptr;
    }
    std::vector<ops::ModuleEntry> entries;
    for (const auto& held : m_modules)
        entries.push_back(held->entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.number < b.number; });
    try {
        const ops::ModuleEntry chosen =
            ops::chooseModule(entries, text.isEmpty() ? nullptr : &text);
        for (const auto& held : m_modules) {
            if (held->entry.info.path != chosen.info.path)
                continue;
            if (!held->worker)
                hold(held->entry); // another program may have let it go
            // The error is that of the attempt just made, so a module released meanwhile is used
            // at once and one still taken is refused with the present reason.
            if (!held->worker) {
                *refusal = Outcome::failed(held->heldError, held->heldMessage);
                return nullptr;
            }
            return held.get();
        }
    } catch (const ops::ModuleChoiceError& error) {
        *refusal = Outcome::failed(error.error(), error.message());
        return nullptr;
    }
    *refusal = Outcome::failed(ops::OpError::NoModule, ops::noModulesMessage());
    return nullptr;
}

bool Service::subscribed(const QString& key) const {
    for (const auto& [id, client] : m_clients)
        if (client.subscriptions.count(key))
            return true;
    return false;
}

// A period of 0 means no polling. Without a worker nothing is done, as hold() calls this again
// once the module opens.
void Service::updatePolling(Held& held) {
    if (held.worker)
        held.worker->setPolling(subscribed(held.key) ? m_options.pollPeriod
                                                     : std::chrono::milliseconds(0));
}

void Service::polled(quint64 module, LinkError error, const TStatusReport& report,
                     const QDateTime& arrived) {
    // The report may have waited in the inbox while the module was removed; it is then dropped.
    Held* held = find(module);
    if (!held)
        return;
    if (error != LinkError::None) {
        // Only the first failure in a row is told. Polls going good, bad, bad, good give a report,
        // one communication-error, then answering and a report.
        if (!held->failing) {
            held->failing = true;
            QJsonObject event = eventJson(held->entry, QStringLiteral("communication-error"));
            event.insert(QStringLiteral("error"), ops::opErrorId(ops::opErrorOf(error)));
            event.insert(QStringLiteral("message"), linkErrorText(error));
            notify(held->key, QStringLiteral("module.event"), event);
        }
        return;
    }
    if (held->failing) {
        held->failing = false;
        notify(held->key, QStringLiteral("module.event"),
               eventJson(held->entry, QStringLiteral("answering")));
    }
    QJsonObject reading = schema::statusJson(held->entry, report);
    reading.insert(QStringLiteral("time"), isoTimeText(arrived));
    notify(held->key, QStringLiteral("readings.report"), reading);
}

// held.worker must not be null, which chooseHeld() sees to. The client gets one answer on each
// path: the work's outcome, Interrupted when cancelled, or Overloaded at once when the queue does
// not take the job.
void Service::onModule(quint64 client, const QJsonValue& id, Held& held,
                       std::function<Outcome(ops::HeldModule&)> work) {
    const bool queued = held.worker->post(
        [this, client, id, work = std::move(work)](ops::HeldModule& module, bool cancelled) {
            // On the worker (or, cancelled, on the main thread as the worker goes): the outcome
            // crosses by value.
            Outcome outcome = cancelled ? Outcome::failed(ops::OpError::Interrupted,
                                                          QStringLiteral("служба останавливается"))
                                        : work(module);
            toMain([this, client, id, outcome] { answer(client, id, outcome); });
        },
        m_options.jobsPerModule);
    if (!queued)
        answer(client, id,
               Outcome::failed(ops::OpError::InUse,
                               QStringLiteral("Модуль %1: очередь запросов полна")
                                   .arg(ops::moduleName(held.entry)),
                               rpc::Overloaded));
}

// Opened by the first job that needs it and then kept with the module. While there is none, the
// next job tries again; *error is passed on only when opening is tried.
ops::LedgerRecorder* Service::ledgerOf(ops::HeldModule& module, QString* error) {
    // On the worker: its connection is the worker's own from here on.
    if (!module.ledger)
        module.ledger = ops::LedgerRecorder::open(ledgerAddress(), m_environment, error);
    return module.ledger.get();
}

QString Service::ledgerAddress() const {
    return m_options.ledgerAddress.isEmpty() ? ops::defaultLedgerAddress()
                                             : m_options.ledgerAddress;
}

ops::LedgerStamp Service::stampOf(const QJsonObject& params, const QString& command) const {
    // A missing, non-string or empty value is passed on as not given. Others are cut to 200
    // characters and made printable before they reach the ledger.
    const auto text = [&](const char* key) -> std::optional<QString> {
        const QJsonValue v = params.value(QLatin1String(key));
        if (!v.isString() || v.toString().isEmpty())
            return std::nullopt;
        return printable(v.toString().left(200));
    };
    return ops::ledgerStamp(command, text("station"), text("operator"));
}

} // namespace service
