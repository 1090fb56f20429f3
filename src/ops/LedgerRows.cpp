/*
 * Builds the ledger rows for changes made to units and writes them through a recorder that can
 * also pass them on to a server. A stamp made once per run and a unit's report go through
 * baseRow(), and the settings, calibration and pending builders add their values to it as JSON
 * text. That text is also read back: resolved() compares what a pending row was to send with what
 * the unit holds now, and ownValuesOf() parses values out of a message, so writer and reader must
 * keep the same form. The recorder commits rows to its own ledger first and only then wakes the
 * forwarder, if there is one.
 */
#include "LedgerRows.h"

#include "FieldValues.h"
#include "PrintableText.h"
#include "SerialKey.h"
#include "ShortestFloat.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace ops {

// Only a missing station or operator gets the default. One given as an empty string stays empty,
// because value_or() looks at presence and not at content.
LedgerStamp ledgerStamp(const QString& command, const std::optional<QString>& station,
                        const std::optional<QString>& operatorName) {
    LedgerStamp stamp;
    stamp.station = station.value_or(defaultStationName());
    stamp.operatorName = operatorName.value_or(defaultOperatorName());
    stamp.command = command;
    stamp.clock = LedgerClock::now();
    return stamp;
}

QString defaultLedgerAddress() {
    return qEnvironmentVariable("KORL_LEDGER");
}

// The hash covers exactly the bytes passed in, so the caller must hand over the same bytes it read
// the profile from. Directories are dropped from the name: "/line/a.json" is kept as "a.json".
void stampProfile(LedgerStamp* stamp, const QString& file, const QByteArray& bytes) {
    stamp->profileName = file == QLatin1String("-") ? file : QFileInfo(file).fileName();
    stamp->profileSha256 = sha256Hex(bytes);
}

namespace {

// A value is at most 24 characters ("-9.2233720368547758e+18").
constexpr size_t MaxValueText = 24;

// The fields in the order QJsonDocument writes an object's keys (by group, then by name), and
// the longest text they can make.
struct JsonFields {
    // Pointers into the table that settingsFields() returns, so that table must outlive this
    // object and have at least SettingsFieldCount entries.
    std::array<const FieldInfo*, SettingsFieldCount> order{};
    size_t longest = 2; // {}
};

// Built on the first call and shared afterwards. Initialisation of a function's static is
// thread-safe and the result is const, so several threads may build rows at once.
const JsonFields& jsonFields() {
    static const JsonFields fields = [] {
        JsonFields f;
        for (size_t i = 0; i < f.order.size(); ++i) {
            f.order[i] = &settingsFields()[i];
            // "group":{"name":"value"}, for every field
            f.longest += std::strlen(groupName(f.order[i]->group)) + 6 +
                         std::strlen(f.order[i]->name) + 6 + MaxValueText;
        }
        // Fields of one group must end up next to each other, since settingsJsonText() opens a
        // group whenever the name changes; unsorted, the same group key could appear twice. For
        // ASCII names the byte order of qstrcmp() is also the order of QString keys.
        std::sort(f.order.begin(), f.order.end(), [](const FieldInfo* a, const FieldInfo* b) {
            const int byGroup = qstrcmp(groupName(a->group), groupName(b->group));
            return byGroup != 0 ? byGroup < 0 : qstrcmp(a->name, b->name) < 0;
        });
        return f;
    }();
    return fields;
}

// Compact JSON text, in a buffer made large enough for every field at once: every name and
// value here is ASCII.
class JsonText {
public:
    // Nothing below checks for space: `longest` must cover the whole text before the first add().
    // A new kind of value longer than MaxValueText, or more punctuation per field, has to be
    // counted in jsonFields() too. m_end points into m_text, so a copied object would still write
    // into the first one's buffer; pass it by reference.
    explicit JsonText(size_t longest) : m_text(qsizetype(longest)), m_end(m_text.data()) {}
    void add(char c) { *m_end++ = c; }
    void add(const char* text) {
        const size_t n = std::strlen(text);
        std::memcpy(m_end, text, n);
        m_end += n;
    }
    void addInteger(qint64 value) { m_end = std::to_chars(m_end, m_end + MaxValueText, value).ptr; }
    void addTwoDigits(unsigned value) { // FormatTwoDigits: 5 -> "05", 200 -> "200"
        if (value < 10)
            add('0');
        addInteger(value);
    }
    QString text() const {
        return QString::fromLatin1(m_text.constData(), qsizetype(m_end - m_text.constData()));
    }

private:
    QVarLengthArray<char, 1024> m_text;
    char* m_end;
};

// One field's value as fieldToJson makes it and QJsonDocument writes it compactly.
void addValue(JsonText& out, const FieldInfo& info, int64_t value) {
    switch (info.kind) {
    case FieldKind::Integer: {
        // A JSON number is a double; one that is a whole qint64 is written as one.
        const double d = double(value);
        // The upper bound is exclusive because 2^63 does not fit a qint64 and converting it would
        // be undefined. The largest int64_t, 9223372036854775807, rounds up to 2^63 as a double
        // and so takes the other branch, giving 9.2233720368547758e+18. Whole numbers beyond 2^53
        // may be rounded: 9007199254740993 is written as 9007199254740992.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            out.addInteger(qint64(d));
        else
            out.add(QByteArray::number(d, 'g', 17).constData());
        return;
    }
    case FieldKind::Interval:
        out.add('"');
        // Three bytes packed into one number, the highest first: 0x051E00 is written as
        // "05:30:00". Bits above the lowest 24 are dropped by the masks.
        out.addTwoDigits(unsigned(value >> 16) & 0xFF);
        out.add(':');
        out.addTwoDigits(unsigned(value >> 8) & 0xFF);
        out.add(':');
        out.addTwoDigits(unsigned(value) & 0xFF);
        out.add('"');
        return;
    case FieldKind::Mode:
        // valueText's words, or the number as text.
        out.add('"');
        if (value == 1)
            out.add("modbus");
        else if (value == 0)
            out.add("timer");
        else
            out.addInteger(value);
        out.add('"');
        return;
    case FieldKind::Flag:
        out.add(value != 0 ? "true" : "false");
        return;
    }
}

} // namespace

// Absent fields are left out, and a group with no present field does not appear at all; with
// nothing present the text is {}. Address 9 in "settings" and a true relay flag in "wake" give
// {"settings":{"address":9},"wake":{"relay":true}}.
QString settingsJsonText(const SettingsValues& values) {
    // Written by hand into one buffer, not through a QJsonObject tree nor QString pieces: a batch
    // writes three of these for every unit it records, and they were most of the cost of a
    // ledger row. The text is the one QJsonDocument writes: compact, every object's keys in
    // sorted order.
    const JsonFields& fields = jsonFields();
    JsonText out(fields.longest);
    out.add('{');
    const char* group = nullptr;
    for (const FieldInfo* info : fields.order) {
        const std::optional<int64_t> value = values.get(info->field);
        if (!value)
            continue;
        const char* name = groupName(info->group);
        // Compares pointers, not characters, which is enough as long as groupName() returns the
        // same pointer for the same group.
        if (name != group) { // the same group gives the same name
            // Closes the previous group together with the comma before the next one. The first
            // group has nothing to close, and the last one is closed after the loop.
            if (group)
                out.add("},");
            out.add('"');
            out.add(name);
            out.add("\":{");
            group = name;
        } else {
            out.add(',');
        }
        out.add('"');
        out.add(info->name);
        out.add("\":");
        addValue(out, *info, *value);
    }
    if (group)
        out.add('}');
    out.add('}');
    return out.text();
}

// Looks up known fields only, so unknown groups and keys are ignored, and a group that is not an
// object counts as absent. One bad value rejects the whole text, whereas {} is a valid result with
// no fields.
std::optional<SettingsValues> settingsFromJsonText(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    SettingsValues values;
    try {
        for (const FieldInfo& info : settingsFields()) {
            const QJsonValue value = document.object()
                                         .value(QLatin1String(groupName(info.group)))
                                         .toObject()
                                         .value(QLatin1String(info.name));
            if (!value.isUndefined())
                values.set(info.field, fieldFromJson(info.field, value));
        }
    } catch (const FieldValueError&) {
        return std::nullopt;
    }
    return values;
}

// resolved() compares two of these texts character by character to decide whether a calibration
// held. Both sides must therefore come from this function, with the same keys and number format.
QString calibrationJsonText(int coefficient, float shuntCurrent, float resistance) {
    const QJsonObject calibration{{QStringLiteral("coef"), coefficient},
                                  {QStringLiteral("shuntCurrentMax"), shortestDouble(shuntCurrent)},
                                  {QStringLiteral("shuntResistance"), shortestDouble(resistance)}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("calibration"), calibration}})
            .toJson(QJsonDocument::Compact));
}

namespace {

// Passed needs a verified unit; otherwise `changed` separates an unconfirmed change from a failed
// one. Differences found on reading back take precedence over the report's own message, and a unit
// that was not verified falls back to resultText() when both are empty.
LedgerRecord baseRow(const LedgerStamp& stamp, const UnitReport& row) {
    LedgerRecord r;
    r.station = stamp.station;
    r.operatorName = stamp.operatorName;
    r.command = stamp.command;
    r.profileName = stamp.profileName;
    r.profileSha256 = stamp.profileSha256;
    r.serial = serialKey(row.entry.info.serialNumber);
    r.systemPath = printable(QString::fromStdString(row.entry.info.path));
    if (row.verified())
        r.result = QLatin1String(LedgerResult::Passed);
    else
        r.result = QLatin1String(row.changed ? LedgerResult::NotConfirmed : LedgerResult::Failed);
    r.message = row.mismatches.empty() ? row.message : differenceList(row.mismatches);
    if (r.message.isEmpty() && !row.verified())
        r.message = resultText(row);
    return r;
}

// A module that never answered, or a change stopped before its first request, has no values to
// keep: a state never read is not entered as the module's.
bool answered(const ChangeResult& change) {
    return change.beforeRead;
}

// Written by settingsRow() and searched for by the two readers below. Changing the text would make
// them miss the values in rows already stored.
const QString OwnValuesMark = QStringLiteral("свои значения ");

bool hasAnyField(const SettingsValues& values) {
    for (const FieldInfo& info : settingsFields())
        if (values.has(info.field))
            return true;
    return false;
}

} // namespace

std::optional<SettingsValues> ownValuesOf(const LedgerRecord& row) {
    // Searches from the end because settingsRow() appends the values last. The brace is part of
    // the search but not of the offset, so the text parsed starts with it and runs to the end of
    // the message; anything appended after the JSON would make it unparsable.
    const int at = row.message.lastIndexOf(OwnValuesMark + QLatin1Char('{'));
    if (at < 0)
        return std::nullopt;
    return settingsFromJsonText(row.message.mid(at + OwnValuesMark.size()));
}

QString messageWithoutOwnValues(const LedgerRecord& row) {
    const int at = row.message.lastIndexOf(OwnValuesMark + QLatin1Char('{'));
    // A mark followed by text that does not parse is treated as ordinary message text, so the
    // message comes back whole.
    if (at < 0 || !ownValuesOf(row))
        return row.message;
    QString message = row.message.left(at);
    // Removes the separator settingsRow() put before the mark: "x; свои значения {…}" becomes "x".
    // A message made of the values alone becomes empty.
    if (message.endsWith(QLatin1String("; ")))
        message.chop(2);
    return message;
}

LedgerRecord settingsRow(const LedgerStamp& stamp, const UnitReport& row,
                         const ChangeResult* change, const SettingsValues& sent) {
    LedgerRecord r = baseRow(stamp, row);
    r.valuesSent = settingsJsonText(sent);
    if (hasAnyField(row.values))
        r.message += (r.message.isEmpty() ? QString() : QStringLiteral("; ")) + OwnValuesMark +
                     settingsJsonText(row.values);
    // The earlier values need a completed first read, and the values read back also need an
    // exchange without error. Otherwise the columns stay empty, so that a default-filled status is
    // not recorded as the module's state.
    if (change && answered(*change)) {
        r.valuesBefore = settingsJsonText(SettingsValues::fromStatus(change->before));
        if (change->error == LinkError::None)
            r.valuesReadBack = settingsJsonText(SettingsValues::fromStatus(change->after));
    }
    return r;
}

LedgerRecord calibrationRow(const LedgerStamp& stamp, const UnitReport& row,
                            const ChangeResult& change, const LedgerCalibration& sent) {
    LedgerRecord r = baseRow(stamp, row);
    const TStatusReport& before = change.before;
    // A command that leaves the coefficient out records the one the unit already had, so the sent
    // text always has all three numbers and can be compared with a later reading.
    const int coefficient = sent.coefficient.value_or(before.CurrentCoef);
    r.valuesBefore =
        calibrationJsonText(before.CurrentCoef, before.ShuntCurrentMax, before.ShuntResistance);
    r.valuesSent = calibrationJsonText(coefficient, sent.shuntCurrent, sent.resistance);
    // Nothing was read after a write that never went out.
    if (change.error == LinkError::None && change.sent > 0)
        r.valuesReadBack = calibrationJsonText(
            change.after.CurrentCoef, change.after.ShuntCurrentMax, change.after.ShuntResistance);
    r.calibrationCoefficient = coefficient;
    r.shuntCurrent = shortestDouble(sent.shuntCurrent);
    r.resistance = shortestDouble(sent.resistance);
    return r;
}

// m_forwarder stays null here and open() fills it only for a server address. The other methods
// take a null forwarder to mean that this ledger is not forwarded.
LedgerRecorder::LedgerRecorder(std::unique_ptr<Ledger> ledger, const Environment& environment)
    : m_ledger(std::move(ledger)), m_beforeWrite(environment.beforeLedgerWrite),
      m_interrupted(environment.interrupted), m_forwardDrain(environment.forwardDrain),
      m_forwardersLeftRunning(environment.forwardersLeftRunning) {}

LedgerRecorder::~LedgerRecorder() {
    endForwarding();
}

void LedgerRecorder::endForwarding() {
    if (!m_forwarder || m_forwardingEnded)
        return;
    // Set before stop(), so the destructor does not stop or count the same forwarder again after
    // an explicit call.
    m_forwardingEnded = true;
    const bool interrupted = m_interrupted && m_interrupted->load();
    // When stop() reports false, the forwarder is added to a counter shared with the environment,
    // which outlives this recorder.
    if (!m_forwarder->stop(interrupted ? std::chrono::milliseconds(0) : m_forwardDrain))
        ++*m_forwardersLeftRunning;
}

std::unique_ptr<LedgerRecorder>
LedgerRecorder::open(const QString& address, const Environment& environment, QString* error) {
    LedgerAddress parsed;
    if (!parseLedgerAddress(address, &parsed, error))
        return nullptr;
    const bool forwarded = isServerLedger(parsed);
    const QString local = localLedgerAddress(address);
    std::unique_ptr<Ledger> ledger = Ledger::open(local, error, environment.ledgerBusyTimeoutMs);
    if (!ledger)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<LedgerRecorder> recorder(new LedgerRecorder(std::move(ledger), environment));
    if (forwarded) {
        // The ledger was opened at the local address but remembers the original one as its target;
        // unsentRows() later asks for the rows waiting for that target.
        recorder->m_ledger->setForwardTarget(address);
        recorder->m_forwarder = std::make_unique<LedgerForwarder>(local, address);
        recorder->m_forwarder->start();
    }
    return recorder;
}

void LedgerRecorder::written() {
    if (m_forwarder)
        m_forwarder->wake();
}

bool LedgerRecorder::record(const QList<LedgerRecord>& rows, QString* error) {
    if (m_beforeWrite)
        m_beforeWrite();
    // The forwarder is woken only after this succeeds, so a failed write triggers no sending.
    if (!m_ledger->recordAll(rows, error))
        return false;
    written();
    return true;
}

QString localLedgerAddress(const QString& address) {
    // An address that cannot be parsed is returned unchanged and its error is dropped here; open()
    // parses the address itself first and reports the error.
    LedgerAddress parsed;
    // Rows for a line's database are kept in the default file first.
    return parseLedgerAddress(address, &parsed, nullptr) && isServerLedger(parsed) ? QString()
                                                                                   : address;
}

std::optional<qint64> LedgerRecorder::unsentRows() {
    if (!m_forwarder)
        return std::nullopt;
    QList<Ledger::Unsent> waiting;
    if (!m_ledger->unsent(&waiting, nullptr, forwardTarget()))
        return std::nullopt;
    // No entry for the target means nothing is waiting, which is 0 and not "unknown". The query
    // names one target, so the first entry is the one wanted.
    return waiting.isEmpty() ? 0 : waiting.first().rows;
}

std::optional<ForwarderStatus> LedgerRecorder::forwarding() const {
    if (!m_forwarder)
        return std::nullopt;
    return m_forwarder->status();
}

LedgerRecord pendingRow(const LedgerStamp& stamp, const ModuleEntry& entry,
                        const QString& valuesSent, const QString& valuesBefore) {
    UnitReport unit;
    unit.entry = entry;
    // The report holds nothing but the entry, so the result and message baseRow() derives from it
    // mean nothing here and are both replaced below.
    LedgerRecord r = baseRow(stamp, unit);
    r.result = QLatin1String(LedgerResult::Pending);
    r.message = QStringLiteral("исход неизвестен: программа закончилась раньше, чем модуль был "
                               "проверен; отправлялось %1")
                    .arg(valuesSent);
    r.valuesSent = valuesSent;
    r.valuesBefore = valuesBefore;
    return r;
}

bool LedgerRecorder::recordPending(QList<LedgerRecord>* rows, QString* error) {
    // Ids are written into the caller's list, which needs them to complete these rows later and to
    // name them as its own in resolveLeftPending(). A row that already has an id keeps it.
    for (LedgerRecord& row : *rows)
        if (row.rowId.isEmpty())
            row.rowId = newLedgerRowId();
    if (!m_ledger->recordAll(*rows, error))
        return false;
    written();
    return true;
}

namespace {

// What a unit holds now, in the form of the pending row's values, and whether it is what that
// row was to send.
LedgerRecord resolved(LedgerRecord row, const TStatusReport& now, const QString& command) {
    bool holds = false;
    // The stored command decides which form the values have: names starting with "calibrate" hold
    // calibration text, others hold settings.
    if (row.command.startsWith(QLatin1String("calibrate"))) {
        row.valuesReadBack =
            calibrationJsonText(now.CurrentCoef, now.ShuntCurrentMax, now.ShuntResistance);
        holds = row.valuesReadBack == row.valuesSent;
    } else {
        row.valuesReadBack = settingsJsonText(SettingsValues::fromStatus(now));
        const std::optional<SettingsValues> sent = settingsFromJsonText(row.valuesSent);
        // Only the fields that were sent are compared. If just address 9 was sent, a unit with
        // address 9 passes whatever its other fields hold. Sent text that cannot be parsed counts
        // as not confirmed.
        holds = sent && settingsMismatches(*sent, now).empty();
    }
    row.result = QLatin1String(holds ? LedgerResult::Passed : LedgerResult::NotConfirmed);
    row.message = QStringLiteral("исход был неизвестен (программа закончилась раньше); модуль "
                                 "прочитан позже командой «%1»: %2")
                      .arg(command, holds ? QStringLiteral("хранит отправленное")
                                          : QStringLiteral("хранит не то, что отправлялось"));
    return row;
}

} // namespace

bool LedgerRecorder::resolveLeftPending(const QString& serial, const TStatusReport& now,
                                        const QString& command, const QStringList& ownRowIds,
                                        QString* error) {
    LedgerFilter filter;
    filter.serial = serialKey(serial);
    filter.result = QLatin1String(LedgerResult::Pending);
    QList<LedgerRecord> left;
    if (!m_ledger->forEach(
            filter,
            [&](const LedgerRecord& row) {
                // Rows of this run are still waiting for their own result, and a row without an id
                // could not be matched to the one it completes. The copy made by resolved() keeps
                // the id, so recordAll() updates the pending row.
                if (!row.rowId.isEmpty() && !ownRowIds.contains(row.rowId))
                    left << resolved(row, now, command);
                return true;
            },
            error))
        return false;
    if (left.isEmpty())
        return true;
    // Written after the scan has finished, in one call, so the ledger is not changed while its
    // rows are being read.
    if (!m_ledger->recordAll(left, error))
        return false;
    written();
    return true;
}

bool LedgerRecorder::pendingSerials(QSet<QString>* serials, QString* error) {
    // Unlike resolveLeftPending(), this skips neither rows without an id nor this run's own, so a
    // serial listed here may turn out to have nothing to resolve.
    LedgerFilter filter;
    filter.result = QLatin1String(LedgerResult::Pending);
    serials->clear();
    return m_ledger->forEach(
        filter,
        [&](const LedgerRecord& row) {
            serials->insert(row.serial);
            return true;
        },
        error);
}

QString notRecordedMessage(const QString& error, const QStringList& changedUnits) {
    // Passing both texts to one arg() call fills the markers in a single pass, so a "%2" inside
    // the ledger's error is left as it is.
    return QStringLiteral("%1; %2").arg(
        error, changedUnits.isEmpty() ? QStringLiteral("ни один модуль не изменён")
                                      : QStringLiteral("уже изменены без записи в журнале: %1")
                                            .arg(changedUnits.join(QStringLiteral(", "))));
}

} // namespace ops
