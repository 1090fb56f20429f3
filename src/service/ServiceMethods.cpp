// The methods: each answers at once on the main thread (hello, the list, the ledger,
// subscriptions) or becomes a job on its module's worker.
#include "Service.h"

#include "Calibration.h"
#include "CommandNames.h"
#include "Commands.h"
#include "FieldValues.h"
#include "Identify.h"
#include "Ledger.h"
#include "LedgerRowJson.h"
#include "MethodParams.h"
#include "ModuleJson.h"
#include "PrintableText.h"
#include "Profile.h"
#include "SerialKey.h"
#include "SettingsJson.h"
#include "StatusJson.h"
#include "UnitChange.h"
#include "UnitsBefore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace service {

namespace {

// Turns a client's request into an answer. call() picks the branch by method name; module methods
// go to moduleMethod(), which checks the parameters on the main thread before it queues a function
// for the worker. That function captures copies, not the Held, since the module may be unplugged
// before it runs, and its Outcome returns to the main thread through toMain(). An Outcome carries
// either a result or an error with a message and, for changes, the record in detail. applyAll()
// spreads one request over several workers and gathers their outcomes into one answer.
const QStringList ModuleMethods = {
    QStringLiteral("module.status"),    QStringLiteral("module.get"),
    QStringLiteral("module.set"),       QStringLiteral("module.apply"),
    QStringLiteral("module.calibrate"), QStringLiteral("module.identify"),
    QStringLiteral("module.exchange"),
};

constexpr int LedgerRowsDefault = 1000;
constexpr int LedgerRowsMax = 10000;

// Success is told by error staying unset: gatheredOutcome(), notifyChanged() and the calibrate job
// test that, not the result.
Outcome ok(const QJsonValue& result) {
    Outcome o;
    o.result = result;
    return o;
}

// The units of one apply to all: {"units": [...], "verified": n}; an error (the first unit's
// that failed) when any was not verified, carrying every unit's record.
Outcome gatheredOutcome(const std::vector<Outcome>& outcomes) {
    // Records keep the order of the outcomes. If of three units the second is Refused and the
    // third InUse, units still holds three records, while the whole answer takes the second's
    // error and message.
    QJsonArray units;
    const Outcome* failed = nullptr;
    for (const Outcome& o : outcomes) {
        if (o.error) {
            // The unit's own record is copied first, so error and message are added to what it
            // already tells. An outcome without detail, such as a cancelled job, gives a record of
            // just these two keys.
            QJsonObject record = o.detail;
            record.insert(QStringLiteral("error"), ops::opErrorId(*o.error));
            record.insert(QStringLiteral("message"), o.message);
            units.append(record);
            if (!failed)
                failed = &o;
        } else {
            units.append(o.result);
        }
    }
    const QJsonObject all{{QStringLiteral("units"), units}};
    if (!failed)
        return ok(all);
    Outcome o = Outcome::failed(*failed->error, failed->message);
    o.detail = all;
    return o;
}

Outcome badParams(const QString& message) {
    return Outcome::failed(ops::OpError::BadInput, message, rpc::InvalidParams);
}

Outcome linkFailure(const ops::ModuleEntry& entry, LinkError error) {
    return Outcome::failed(
        ops::opErrorOf(error),
        QStringLiteral("Модуль %1: %2").arg(ops::moduleName(entry), linkErrorText(error)));
}

// A change's record: the result when verified, else an error carrying the record.
Outcome changeOutcome(const ops::UnitReport& report, bool recorded, const QString& ledgerError) {
    // The record is built before the result is judged, so the client gets it on each path: as the
    // result, or as the error's detail.
    QJsonObject record = schema::changeJson(report);
    record.insert(QStringLiteral("recorded"), recorded);
    if (!recorded && !ledgerError.isEmpty())
        record.insert(QStringLiteral("ledgerError"), printable(ledgerError));
    // Success needs both a report without error and a ledger row. A verified change whose row
    // failed goes on below and becomes NotRecorded.
    if (report.error == ops::OpError::None && recorded)
        return ok(record);
    ops::OpError error = report.error;
    QString message =
        QStringLiteral("Модуль %1: %2").arg(ops::moduleName(report.entry), report.message);
    // The report's own error comes first. If verification and the ledger both fail, the answer
    // keeps the verification error, and the missing row shows only as recorded = false and
    // ledgerError in the record.
    if (error == ops::OpError::None) {
        error = ops::OpError::NotRecorded;
        message = QStringLiteral("Модуль %1 изменён, но запись в журнал не сделана: %2")
                      .arg(ops::moduleName(report.entry), printable(ledgerError));
    }
    Outcome o = Outcome::failed(error, message);
    o.detail = record;
    return o;
}

// What module.apply asks for: the profile, and the units' own values (a first address or a
// values file), if any.
struct ApplyRequest {
    SettingsValues profile;
    std::shared_ptr<UnitValues> units; // null: no values file
};

// module.apply's profile (an object, or the file's text), first address or values file, with
// the stamp's profile name and digest.
bool applyRequest(const QJsonObject& params, ApplyRequest* request, ops::LedgerStamp* stamp,
                  QString* error) {
    const QJsonValue profile = params.value(QStringLiteral("profile"));
    // These same bytes are parsed and later given to the stamp. For an object they are Qt's own
    // serialization, so they can differ from the text of the client's file even when the values
    // are equal. A profile that is neither object nor string becomes empty bytes, left to
    // parseProfile().
    const QByteArray bytes = profile.isObject()
                                 ? QJsonDocument(profile.toObject()).toJson()
                                 : profile.toString().left(MaxProfileFileSize).toUtf8();
    const QString name = printable(params.value(QStringLiteral("profileName"))
                                       .toString(QStringLiteral("профиль клиента"))
                                       .left(200));
    try {
        request->profile = parseProfile(bytes, name);
    } catch (const ProfileError& e) {
        *error = e.message();
        return false;
    }
    const QJsonValue address = params.value(QStringLiteral("addressFrom"));
    const QJsonValue values = params.value(QStringLiteral("values"));
    // Only an absent key counts as not given. An explicit null is a given value here, unlike in
    // timeParam(), and goes on to the field or values parser.
    if (!address.isUndefined() && !values.isUndefined()) {
        *error = QStringLiteral("«addressFrom» и «values» вместе не применяются");
        return false;
    }
    if (!address.isUndefined()) {
        try {
            const int64_t a = fieldFromJson(SettingsField::Address, address);
            // Only the first address is checked here; the ones after it are worked out later, unit
            // by unit, in assign().
            checkFieldRange(SettingsField::Address, a);
            // Handed out by serial, as korlctl's and the station's are: a unit asked again
            // keeps its address, and addresses other units hold are passed over.
            request->units = UnitValues::consecutiveAddresses(a);
        } catch (const FieldValueError& e) {
            *error = QStringLiteral("«addressFrom»: ") + e.reason();
            return false;
        }
    }
    if (!values.isUndefined() && !unitValuesParam(values, &request->units, error))
        return false;
    // The stamp is filled last, so a refused request leaves it as the caller made it. Callers need
    // this done before they build UnitsBefore, which takes its profile name from the stamp.
    ops::stampProfile(stamp, name, bytes);
    return true;
}

// What one unit of an apply is sent: the profile with its own values over it (*own: only those):
// an address handed out (passing over those `before` says other units hold) or its values file's
// row. Null, or a refusal (nothing sent) when it gets none, another attached module reports its
// serial, or the ledger could not be read for the addresses held (`beforeError`).
std::optional<Outcome> unitRequest(const ApplyRequest& request, const ops::UnitsBefore& before,
                                   const QString& beforeError, const ops::ModuleEntry& entry,
                                   const std::vector<ops::ModuleEntry>& attached,
                                   SettingsValues* wanted, SettingsValues* own) {
    *wanted = request.profile;
    // Without an address or values file each unit gets the profile as it is, and *own keeps what
    // the caller passed, an empty set in both callers.
    if (!request.units)
        return std::nullopt;
    UnitAssignment unit;
    const QString serial = entry.info.serialNumber;
    // This test comes before assign() because assignment goes by serial: two attached modules with
    // one serial could not be told apart and would be given the same values.
    if (const QString twins = ops::sameSerialMessage(attached, entry); !twins.isEmpty()) {
        unit.refused = true;
        unit.reason = twins;
    } else if (!beforeError.isEmpty()) {
        // Without the ledger's answer an address held by a unit that is not attached could be
        // given out twice. The refusal covers a values file too, since both callers read the
        // ledger whenever units is set.
        unit.refused = true;
        unit.reason = beforeError;
    } else {
        // The callback answers whether an address is taken: a non-empty holder means yes. The
        // unit's own serial key goes along, so that its earlier address does not count against it.
        unit = request.units->assign(serial, [&](int64_t address) {
            return !before.holderOf(address, serialKey(serial)).isEmpty();
        });
    }
    if (unit.refused) {
        Outcome o = Outcome::failed(ops::OpError::Refused,
                                    QStringLiteral("Модуль %1: %2; ничего не отправлено")
                                        .arg(ops::moduleName(entry), unit.reason));
        o.detail = schema::withModuleKeys(entry, {});
        return o;
    }
    *wanted = unit.over(request.profile);
    *own = unit.overrides;
    return std::nullopt;
}

// Absent or null gives a null time with *ok true, which means no bound. Anything else must be a
// string that parses as ISO 8601: a number such as 5 reads as an empty string, gives an invalid
// time and sets *ok to false.
QDateTime timeParam(const QJsonObject& params, const char* key, bool* ok) {
    const QJsonValue v = params.value(QLatin1String(key));
    *ok = true;
    if (v.isUndefined() || v.isNull())
        return {};
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    *ok = v.isString() && t.isValid();
    return t;
}

} // namespace

QStringList Service::capabilities() const {
    // readings.report and module.event are notifications the service sends, not methods: calling
    // one gets MethodNotFound. They are listed so that a client can tell which events to expect.
    QStringList c{QStringLiteral("modules.list"),       QStringLiteral("ledger.query"),
                  QStringLiteral("readings.subscribe"), QStringLiteral("readings.unsubscribe"),
                  QStringLiteral("readings.report"),    QStringLiteral("module.event")};
    // The same list drives the dispatch in call(), so a module method cannot be advertised without
    // being routed.
    c += ModuleMethods;
    c += m_options.extraCapabilities;
    return c;
}

Outcome Service::hello() const {
    return ok(
        QJsonObject{{QStringLiteral("protocol"), Protocol},
                    {QStringLiteral("service"), QStringLiteral("korl-service")},
                    {QStringLiteral("version"), QStringLiteral(KORL_VERSION)},
                    {QStringLiteral("capabilities"), QJsonArray::fromStringList(capabilities())}});
}

void Service::call(quint64 client, const rpc::Request& request) {
    const QString& m = request.method;
    if (m == QLatin1String("hello"))
        answer(client, request.id, hello());
    else if (m == QLatin1String("modules.list"))
        answer(client, request.id, modulesList());
    else if (m == QLatin1String("ledger.query"))
        answer(client, request.id, ledgerQuery(request.params));
    else if (m == QLatin1String("readings.subscribe") || m == QLatin1String("readings.unsubscribe"))
        subscribe(client, request.params, request.id, m == QLatin1String("readings.subscribe"));
    else if (ModuleMethods.contains(m))
        moduleMethod(client, request);
    else
        answer(client, request.id,
               Outcome::failed(ops::OpError::BadInput,
                               QStringLiteral("нет метода «%1»").arg(printable(m.left(100))),
                               rpc::MethodNotFound));
}

Outcome Service::modulesList() {
    scan(); // the list is what is attached now, also where the system sends no notifications
    // Pointers are collected only after scan(), which may erase entries; nothing changes m_modules
    // again before the array is built.
    std::vector<const Held*> sorted;
    for (const auto& held : m_modules)
        sorted.push_back(held.get());
    std::sort(sorted.begin(), sorted.end(),
              [](const Held* a, const Held* b) { return a->entry.number < b->entry.number; });
    QJsonArray array;
    for (const Held* held : sorted) {
        QJsonObject o = schema::moduleJson(held->entry);
        // heldError is the result of the last attempt to open the module. One that another program
        // has open is listed with inUse true, held false and the error's id; a held one has no
        // error key.
        o.insert(QStringLiteral("inUse"), held->heldError == ops::OpError::InUse);
        o.insert(QStringLiteral("held"), held->worker != nullptr);
        if (!held->worker)
            o.insert(QStringLiteral("error"), ops::opErrorId(held->heldError));
        array.append(o);
    }
    return ok(array);
}

Outcome Service::ledgerQuery(const QJsonObject& params) {
    LedgerFilter filter;
    bool sinceOk = false, untilOk = false;
    filter.since = timeParam(params, "since", &sinceOk);
    filter.until = timeParam(params, "until", &untilOk);
    if (!sinceOk || !untilOk)
        return badParams(QStringLiteral("«since» и «until»: время ISO 8601"));
    filter.serial = params.value(QStringLiteral("serial")).toString().left(200);
    filter.result = params.value(QStringLiteral("result")).toString().left(50);
    // A missing, non-numeric or fractional limit falls back to 1000, and others are pulled into
    // range: 0 becomes 1 and 50000 becomes 10000. This also bounds the time the main thread spends
    // here.
    const int limit = std::clamp(params.value(QStringLiteral("limit")).toInt(LedgerRowsDefault), 1,
                                 LedgerRowsMax);
    QString error;
    // Read on the main thread with a connection of its own, closed again.
    const std::unique_ptr<Ledger> ledger = Ledger::openForReading(
        m_options.ledgerAddress.isEmpty() ? ops::defaultLedgerAddress() : m_options.ledgerAddress,
        &error, m_environment.ledgerBusyTimeoutMs);
    if (!ledger)
        return Outcome::failed(ops::OpError::LedgerUnavailable, error);
    QJsonArray rows;
    bool more = false;
    if (!ledger->forEach(
            filter,
            [&](const LedgerRecord& row) {
                // The row past the limit is never appended, it only proves there are more. With
                // limit 2, three matching rows give two rows and more = true; exactly two give
                // more = false.
                if (rows.size() >= limit) {
                    more = true;
                    return false;
                }
                rows.append(schema::ledgerRowJson(row));
                return true;
            },
            &error))
        return Outcome::failed(ops::OpError::LedgerUnavailable, error);
    return ok(QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("more"), more}});
}

void Service::subscribe(quint64 client, const QJsonObject& params, const QJsonValue& id, bool on) {
    Outcome refusal;
    // The module must be attached and open at this moment, also for unsubscribing; otherwise the
    // client gets chooseHeld()'s refusal and its subscriptions stay as they were.
    Held* held = chooseHeld(params, &refusal);
    if (!held) {
        answer(client, id, refusal);
        return;
    }
    const auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    // Subscriptions are kept by key, not by Held, so one outlives an unplugging: when a module
    // with the same key comes back, hold() starts its polling again.
    if (on)
        it->second.subscriptions.insert(held->key);
    else
        it->second.subscriptions.erase(held->key);
    // Polling depends on all clients, so one client's unsubscribing stops it only when no other is
    // subscribed to this key.
    updatePolling(*held);
    answer(client, id,
           ok(schema::withModuleKeys(held->entry, {{QStringLiteral("subscribed"), on}})));
}

// Only builds the job; nothing is sent until the worker calls it. Everything it needs about the
// module is captured by value. It serves module.set and both forms of module.apply, so the rules
// on ledger and events are the same for all three.
std::function<Outcome(ops::HeldModule&)>
Service::changeJob(const ops::ModuleEntry& entry, const QString& key, const SettingsValues& wanted,
                   const ops::LedgerStamp& stamp, const SettingsValues& own) {
    const ReadBackTiming readBack = m_environment.readBack;
    return [this, entry, key, wanted, stamp, readBack, own](ops::HeldModule& h) {
        QString ledgerError;
        // The ledger is opened before the link is used: if that fails, the job ends with nothing
        // sent, so no change starts without a place to record it.
        ops::LedgerRecorder* ledger = ledgerOf(h, &ledgerError);
        if (!ledger)
            return Outcome::failed(ops::OpError::LedgerUnavailable,
                                   ledgerError + QStringLiteral("; ничего не отправлено"));
        // The record and the ledger row name what this unit got of its own.
        const ops::UnitChange done = ops::changeUnit(*h.session.link, entry, wanted, readBack,
                                                     h.stop, *ledger, stamp, {}, own);
        // Subscribers are told whenever something was sent, also when verification or the ledger
        // row failed, since the module may have changed. A job that sent nothing raises no event.
        const Outcome outcome = changeOutcome(done.report, done.recorded, done.ledgerError);
        if (done.change.sent > 0)
            toMain([this, key, entry, outcome] { notifyChanged(key, entry, outcome); });
        return outcome;
    };
}

void Service::notifyChanged(const QString& key, const ops::ModuleEntry& entry,
                            const Outcome& outcome) {
    QJsonObject event =
        schema::withModuleKeys(entry, {{QStringLiteral("event"), QStringLiteral("changed")}});
    // changeOutcome() puts the same record in detail on error and in result on success, so
    // subscribers get it under one key either way.
    event.insert(QStringLiteral("change"),
                 outcome.error ? QJsonValue(outcome.detail) : outcome.result);
    notify(key, QStringLiteral("module.event"), event);
}

void Service::applyAll(quint64 client, const rpc::Request& request) {
    ApplyRequest apply;
    ops::LedgerStamp stamp = stampOf(request.params, QStringLiteral("service profile apply"));
    QString error;
    if (!applyRequest(request.params, &apply, &stamp, &error)) {
        answer(client, request.id, badParams(error));
        return;
    }
    // Only modules with an open worker take part. No attempt is made here to open the others, as
    // chooseHeld() would, and they get no record in the answer.
    std::vector<Held*> units;
    for (const auto& held : m_modules)
        if (held->worker)
            units.push_back(held.get());
    // The order by number fixes both the order of the records in the answer and the order in which
    // assign() is called.
    std::sort(units.begin(), units.end(),
              [](const Held* a, const Held* b) { return a->entry.number < b->entry.number; });
    if (units.empty()) {
        answer(client, request.id,
               Outcome::failed(ops::OpError::NoModule, ops::noModulesMessage()));
        return;
    }
    // The addresses earlier runs of this profile gave other units are not handed out again.
    ops::UnitsBefore before(stamp.profileName);
    QString beforeError;
    // Read once for the whole run. A failure does not end the request here: beforeError makes
    // unitRequest() refuse each unit, so the client still gets a record per module.
    if (apply.units)
        before.refreshFrom(ledgerAddress(), &beforeError);
    // Each module on its own worker, all at once; the answer once the last is done (main
    // thread: the outcomes come through the inbox).
    struct Gathered {
        std::vector<Outcome> outcomes;
        size_t remaining = 0;
    };
    auto gathered = std::make_shared<Gathered>();
    gathered->outcomes.resize(units.size());
    // Set to the full count before any unit is started, so a unit refused at once cannot bring it
    // to zero early. With three units and one refusal it goes 3, 2, and the two workers' outcomes
    // bring it to 0 and the answer.
    gathered->remaining = units.size();
    const QJsonValue id = request.id;
    std::vector<ops::ModuleEntry> attached;
    for (const Held* held : units)
        attached.push_back(held->entry);
    // Must be called exactly once per unit, and only on the main thread: remaining has no lock. A
    // missed call would leave the client without an answer, a second one would answer too early.
    // The shared pointer keeps the outcomes alive after applyAll() returns.
    const auto settled = [this, client, id, gathered](size_t i, const Outcome& outcome) {
        gathered->outcomes[i] = outcome;
        if (--gathered->remaining == 0)
            answer(client, id, gatheredOutcome(gathered->outcomes));
    };
    // The client's count of requests under way holds this one request until the last unit.
    for (size_t i = 0; i < units.size(); ++i) {
        SettingsValues unit, own;
        if (const auto refused =
                unitRequest(apply, before, beforeError, units[i]->entry, attached, &unit, &own)) {
            settled(i, *refused);
            continue;
        }
        const auto job = changeJob(units[i]->entry, units[i]->key, unit, stamp, own);
        const bool queued = units[i]->worker->post(
            [this, job, settled, i](ops::HeldModule& h, bool cancelled) {
                // A cancelled job is not run but is still settled, so the request is answered even
                // when a worker goes with jobs waiting.
                Outcome outcome = cancelled
                                      ? Outcome::failed(ops::OpError::Interrupted,
                                                        QStringLiteral("служба останавливается"))
                                      : job(h);
                toMain([settled, i, outcome] { settled(i, outcome); });
            },
            m_options.jobsPerModule);
        // A job the queue did not take brings no outcome of its own, so its unit is settled here.
        if (!queued)
            settled(i, Outcome::failed(ops::OpError::InUse,
                                       QStringLiteral("Модуль %1: очередь запросов полна")
                                           .arg(ops::moduleName(units[i]->entry))));
    }
}

// The branches go by name and the last part, without a test, is module.exchange. A name added to
// ModuleMethods needs its own branch above that, or its request is read as a raw report.
void Service::moduleMethod(quint64 client, const rpc::Request& request) {
    const QJsonObject& params = request.params;
    const QString& m = request.method;
    // "all" is special for apply alone; with the other methods it goes to chooseHeld() like any
    // other text.
    if (m == QLatin1String("module.apply") &&
        params.value(QStringLiteral("module")) == QJsonValue(QStringLiteral("all"))) {
        applyAll(client, request);
        return;
    }
    Outcome refusal;
    Held* held = chooseHeld(params, &refusal);
    if (!held) {
        answer(client, request.id, refusal);
        return;
    }
    // Copied now because the jobs below use them on the worker, when a scan() may already have
    // erased this Held.
    const ops::ModuleEntry entry = held->entry;
    const QString key = held->key;
    if (m == QLatin1String("module.status") || m == QLatin1String("module.get")) {
        const bool get = m == QLatin1String("module.get");
        const bool outputs = params.value(QStringLiteral("outputs")).toBool(false);
        onModule(client, request.id, *held, [this, entry, key, get, outputs](ops::HeldModule& h) {
            TStatusReport report;
            const LinkError error = h.session.link->exchange(CmdStatus, &report);
            if (error != LinkError::None)
                return linkFailure(entry, error);
            if (!get) {
                const QJsonObject status = schema::statusJson(entry, report);
                return ok(status);
            }
            const SettingsValues values = SettingsValues::fromStatus(report);
            // A profile is meant to be given back to module.apply, so values outside what a
            // profile accepts end in an error and not in a profile that would later be refused.
            if (const QString outside = valuesOutsideProfile(values); !outside.isEmpty())
                return Outcome::failed(
                    ops::OpError::BadInput,
                    QStringLiteral("Модуль %1: значения модуля профиль не примет: %2")
                        .arg(ops::moduleName(entry), outside));
            return ok(QJsonDocument::fromJson(profileToJson(values, outputs)).object());
        });
        return;
    }
    if (m == QLatin1String("module.set") || m == QLatin1String("module.apply")) {
        SettingsValues wanted, own;
        QString error;
        ops::LedgerStamp stamp;
        if (m == QLatin1String("module.set")) {
            // module.set leaves own empty: the changes are the whole request, with no profile
            // beneath them.
            if (!settingsChanges(params.value(QStringLiteral("changes")), &wanted, &error)) {
                answer(client, request.id, badParams(error));
                return;
            }
            stamp = stampOf(params, QStringLiteral("service set"));
        } else {
            ApplyRequest apply;
            if (!applyRequest(params, &apply, &stamp, &error)) {
                answer(client, request.id, badParams(error));
                return;
            }
            // Modules that are not open count here as well, so a serial shared with one of them is
            // noticed.
            std::vector<ops::ModuleEntry> attached;
            for (const auto& other : m_modules)
                attached.push_back(other->entry);
            ops::UnitsBefore before(stamp.profileName);
            QString beforeError;
            if (apply.units)
                before.refreshFrom(ledgerAddress(), &beforeError);
            if (const auto refused =
                    unitRequest(apply, before, beforeError, entry, attached, &wanted, &own)) {
                answer(client, request.id, *refused);
                return;
            }
            // The stamp already holds the profile's data from applyRequest(). Only station and
            // operator are copied over, as assigning the whole new stamp would lose the profile.
            stamp.command = QStringLiteral("service profile apply");
            const ops::LedgerStamp given = stampOf(params, stamp.command);
            stamp.station = given.station;
            stamp.operatorName = given.operatorName;
        }
        onModule(client, request.id, *held, changeJob(entry, key, wanted, stamp, own));
        return;
    }
    if (m == QLatin1String("module.calibrate")) {
        ops::CalibrationRequest calibration;
        QString error;
        if (!calibrationRequest(params, &calibration, &error)) {
            answer(client, request.id, badParams(error));
            return;
        }
        const ops::LedgerStamp stamp = stampOf(params, QStringLiteral("service calibrate"));
        onModule(
            client, request.id, *held, [this, entry, key, calibration, stamp](ops::HeldModule& h) {
                QString ledgerError;
                ops::LedgerRecorder* ledger = ledgerOf(h, &ledgerError);
                if (!ledger)
                    return Outcome::failed(ops::OpError::LedgerUnavailable,
                                           ledgerError + QStringLiteral("; ничего не отправлено"));
                const ops::CalibrationOutcome done = ops::calibrate(
                    *h.session.link, entry, m_environment, calibration, *ledger, stamp, h.stop);
                Outcome outcome = changeOutcome(done.report, done.recorded, done.ledgerError);
                // The coefficient is added only to a verified and recorded calibration; a failed
                // one answers with the change record alone.
                if (!outcome.error) {
                    QJsonObject r = outcome.result.toObject();
                    r.insert(QStringLiteral("coef"), done.coefficient);
                    outcome.result = r;
                }
                if (done.change.sent > 0)
                    toMain([this, key, entry, outcome] { notifyChanged(key, entry, outcome); });
                return outcome;
            });
        return;
    }
    if (m == QLatin1String("module.identify")) {
        // A missing or non-integer value means 10 seconds. A number out of range is refused, not
        // pulled in: 0 and 601 are errors.
        const int seconds = params.value(QStringLiteral("seconds")).toInt(10);
        if (seconds < 1 || seconds > 600) {
            answer(client, request.id, badParams(QStringLiteral("«seconds»: от 1 до 600")));
            return;
        }
        // The job keeps the module's worker for the whole duration, up to 600 seconds. h.stop is
        // passed along so that it can be ended early.
        onModule(client, request.id, *held, [entry, seconds](ops::HeldModule& h) {
            IdentifyTiming timing;
            timing.duration = std::chrono::seconds(seconds);
            const IdentifyResult r = identifyModule(*h.session.link, timing, h.stop);
            if (r.error != LinkError::None)
                return linkFailure(entry, r.error);
            // What counts is that the lamp is back as it was. A run cut short that restored it is
            // a success with interrupted = true.
            if (!r.lampAsBefore)
                return Outcome::failed(
                    ops::OpError::Different,
                    QStringLiteral("Модуль %1: %2").arg(ops::moduleName(entry), r.message));
            return ok(
                schema::withModuleKeys(entry, {{QStringLiteral("lampAsBefore"), true},
                                               {QStringLiteral("interrupted"), r.interrupted}}));
        });
        return;
    }
    // module.exchange: one raw report in, the module's answer out.
    uint8_t command = 0;
    std::vector<uint8_t> payload;
    QString error;
    // The report is taken apart before queueing, so a malformed one never reaches the worker.
    if (!rawReport(params.value(QStringLiteral("report")), &command, &payload, &error)) {
        answer(client, request.id, badParams(error));
        return;
    }
    onModule(
        client, request.id, *held,
        [this, client, entry, key, command, payload](ops::HeldModule& h) {
            TStatusReport answerReport;
            const LinkError e =
                h.session.link->exchange(command, &answerReport, payload.data(), payload.size());
            if (e != LinkError::None)
                return linkFailure(entry, e);
            // A raw change (the window's, korlctl's through the service) has no change record of
            // the service's own: subscribers get what was sent and by whom.
            if (const char* name = changingCommandName(command))
                toMain([this, client, entry, key, name] {
                    // Sent only for commands that changingCommandName() names, and only after the
                    // module answered. The client number travels as a JSON number, a double, which
                    // is exact up to 2^53.
                    notify(key, QStringLiteral("module.event"),
                           schema::withModuleKeys(
                               entry, {{QStringLiteral("event"), QStringLiteral("changed")},
                                       {QStringLiteral("command"), QLatin1String(name)},
                                       {QStringLiteral("client"), double(client)}}));
                });
            const std::array<uint8_t, 64> bytes = answerReport.toBytes();
            // The report ID byte goes in front of the 64 report bytes, which makes 65. As hex with
            // spaces between them the text is 194 characters long and starts with "00 ".
            QByteArray raw(1, '\0'); // the report ID
            raw.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
            return ok(QJsonObject{{QStringLiteral("report"), QString::fromLatin1(raw.toHex(' '))}});
        });
}

} // namespace service
