#include "LedgerRows.h"

#include "FieldValues.h"
#include "PrintableText.h"
#include "ShortestFloat.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace ops {

LedgerStamp ledgerStamp(const QString& command, const std::optional<QString>& station,
                        const std::optional<QString>& operatorName) {
    LedgerStamp stamp;
    stamp.station = station.value_or(defaultStationName());
    stamp.operatorName = operatorName.value_or(defaultOperatorName());
    stamp.command = command;
    return stamp;
}

QString defaultLedgerAddress() {
    return qEnvironmentVariable("KORL_LEDGER");
}

void stampProfile(LedgerStamp* stamp, const QString& file, const QByteArray& bytes) {
    stamp->profileName = file == QLatin1String("-") ? file : QFileInfo(file).fileName();
    stamp->profileSha256 = sha256Hex(bytes);
}

namespace {

// One JSON value as QJsonDocument writes it compactly.
void appendJson(QString& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        return;
    case QJsonValue::Double:
        if (const double d = value.toDouble(); d == double(value.toInteger()))
            out += QString::number(value.toInteger());
        else
            out += QString::number(d, 'g', 17);
        return;
    case QJsonValue::String: {
        out += QLatin1Char('"');
        for (const QChar c : value.toString()) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
        out += QLatin1Char('"');
        return;
    }
    default:
        out += QLatin1String("null");
        return;
    }
}

} // namespace

QString settingsJsonText(const SettingsValues& values) {
    // Written by hand, not through a QJsonObject tree: a batch writes three of these for every
    // unit it records, and building and freeing the tree was half the cost of a ledger row. The
    // text is the one QJsonDocument writes: compact, every object's keys in sorted order.
    std::vector<const FieldInfo*> fields;
    for (const FieldInfo& info : settingsFields())
        if (values.has(info.field))
            fields.push_back(&info);
    std::sort(fields.begin(), fields.end(), [](const FieldInfo* a, const FieldInfo* b) {
        const int byGroup = qstrcmp(groupName(a->group), groupName(b->group));
        return byGroup != 0 ? byGroup < 0 : qstrcmp(a->name, b->name) < 0;
    });
    QString out;
    out.reserve(32 + 24 * int(fields.size()));
    out += QLatin1Char('{');
    const char* group = nullptr;
    for (const FieldInfo* info : fields) {
        const char* name = groupName(info->group);
        if (!group || qstrcmp(group, name) != 0) {
            if (group)
                out += QLatin1String("},");
            out += QLatin1Char('"') + QLatin1String(name) + QLatin1String("\":{");
            group = name;
        } else {
            out += QLatin1Char(',');
        }
        out += QLatin1Char('"') + QLatin1String(info->name) + QLatin1String("\":");
        appendJson(out, fieldToJson(info->field, *values.get(info->field)));
    }
    if (group)
        out += QLatin1Char('}');
    out += QLatin1Char('}');
    return out;
}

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

QString calibrationJsonText(int coefficient, float shuntCurrent, float resistance) {
    const QJsonObject calibration{{QStringLiteral("coef"), coefficient},
                                  {QStringLiteral("shuntCurrentMax"), shortestDouble(shuntCurrent)},
                                  {QStringLiteral("shuntResistance"), shortestDouble(resistance)}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("calibration"), calibration}})
            .toJson(QJsonDocument::Compact));
}

namespace {

LedgerRecord baseRow(const LedgerStamp& stamp, const UnitReport& row) {
    LedgerRecord r;
    r.station = stamp.station;
    r.operatorName = stamp.operatorName;
    r.command = stamp.command;
    r.profileName = stamp.profileName;
    r.profileSha256 = stamp.profileSha256;
    r.serial = printable(row.entry.info.serialNumber);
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

const QString OwnValuesMark = QStringLiteral("свои значения ");

bool hasAnyField(const SettingsValues& values) {
    for (const FieldInfo& info : settingsFields())
        if (values.has(info.field))
            return true;
    return false;
}

} // namespace

std::optional<SettingsValues> ownValuesOf(const LedgerRecord& row) {
    const int at = row.message.lastIndexOf(OwnValuesMark + QLatin1Char('{'));
    if (at < 0)
        return std::nullopt;
    return settingsFromJsonText(row.message.mid(at + OwnValuesMark.size()));
}

LedgerRecord settingsRow(const LedgerStamp& stamp, const UnitReport& row,
                         const ChangeResult* change, const SettingsValues& sent) {
    LedgerRecord r = baseRow(stamp, row);
    r.valuesSent = settingsJsonText(sent);
    if (hasAnyField(row.values))
        r.message += (r.message.isEmpty() ? QString() : QStringLiteral("; ")) + OwnValuesMark +
                     settingsJsonText(row.values);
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

std::unique_ptr<LedgerRecorder>
LedgerRecorder::open(const QString& address, const Environment& environment, QString* error) {
    std::unique_ptr<Ledger> ledger = Ledger::open(address, error, environment.ledgerBusyTimeoutMs);
    if (!ledger)
        return nullptr;
    return std::unique_ptr<LedgerRecorder>(
        new LedgerRecorder(std::move(ledger), environment.beforeLedgerWrite));
}

std::optional<qint64> LedgerRecorder::unsentRows() {
    return std::nullopt;
}

bool LedgerRecorder::record(const QList<LedgerRecord>& rows, QString* error) {
    if (m_beforeWrite)
        m_beforeWrite();
    return m_ledger->recordAll(rows, error);
}

LedgerRecord pendingRow(const LedgerStamp& stamp, const ModuleEntry& entry,
                        const QString& valuesSent, const QString& valuesBefore) {
    UnitReport unit;
    unit.entry = entry;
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
    for (LedgerRecord& row : *rows)
        if (row.rowId.isEmpty())
            row.rowId = newLedgerRowId();
    return m_ledger->recordAll(*rows, error);
}

namespace {

// What a unit holds now, in the form of the pending row's values, and whether it is what that
// row was to send.
LedgerRecord resolved(LedgerRecord row, const TStatusReport& now, const QString& command) {
    bool holds = false;
    if (row.command.startsWith(QLatin1String("calibrate"))) {
        row.valuesReadBack =
            calibrationJsonText(now.CurrentCoef, now.ShuntCurrentMax, now.ShuntResistance);
        holds = row.valuesReadBack == row.valuesSent;
    } else {
        row.valuesReadBack = settingsJsonText(SettingsValues::fromStatus(now));
        const std::optional<SettingsValues> sent = settingsFromJsonText(row.valuesSent);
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
    filter.serial = printable(serial);
    filter.result = QLatin1String(LedgerResult::Pending);
    QList<LedgerRecord> left;
    if (!m_ledger->forEach(
            filter,
            [&](const LedgerRecord& row) {
                if (!row.rowId.isEmpty() && !ownRowIds.contains(row.rowId))
                    left << resolved(row, now, command);
                return true;
            },
            error))
        return false;
    return left.isEmpty() || m_ledger->recordAll(left, error);
}

bool LedgerRecorder::pendingSerials(QSet<QString>* serials, QString* error) {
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
    return QStringLiteral("%1; %2").arg(
        error, changedUnits.isEmpty() ? QStringLiteral("ни один модуль не изменён")
                                      : QStringLiteral("уже изменены без записи в журнале: %1")
                                            .arg(changedUnits.join(QStringLiteral(", "))));
}

} // namespace ops
