/*
 * Turns the JSON parameters of requests into typed values for the operations layer, or refuses
 * them with a Russian message in *error. The functions are independent and keep no state. Callers
 * must look at the returned bool before using the output: settingsChanges and calibrationRequest
 * write as they go, so a refusal can leave their output partly filled, while rawReport writes only
 * after the whole report has passed.
 */
#include "MethodParams.h"

#include "FieldValues.h"
#include "PrintableText.h"
#include "StationStart.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace service {

bool settingsChanges(const QJsonValue& changes, SettingsValues* values, QString* error) {
    if (!changes.isObject() || changes.toObject().isEmpty()) {
        *error = QStringLiteral("«changes»: ожидается объект хотя бы с одной настройкой");
        return false;
    }
    const QJsonObject o = changes.toObject();
    // The first bad key ends the loop, with the settings read before it already in *values.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const FieldInfo* info = nullptr;
        for (const FieldInfo& f : settingsFields())
            if (it.key() == QLatin1String(f.setKey))
                info = &f;
        if (!info) {
            *error = QStringLiteral("«changes»: неизвестный ключ «%1»")
                         .arg(printable(it.key().left(100)));
            return false;
        }
        // A refused value arrives as an exception; it is turned into false here, so a
        // FieldValueError does not reach the caller.
        try {
            const int64_t value = fieldFromJson(info->field, it.value());
            checkFieldRange(info->field, value);
            values->set(info->field, value);
        } catch (const FieldValueError& e) {
            *error = QStringLiteral("настройка «%1»: %2").arg(it.key(), printable(e.reason()));
            return false;
        }
    }
    return true;
}

bool unitValuesParam(const QJsonValue& value, std::shared_ptr<UnitValues>* units, QString* error) {
    constexpr int MaxPathLength = 4096;
    const QString path = value.toString();
    // toString gives an empty string for a value that is not a string, so both cases share one
    // message.
    if (!value.isString() || path.isEmpty() || path.size() > MaxPathLength ||
        !QDir::isAbsolutePath(path)) {
        *error = QStringLiteral("«values»: ожидается абсолютный путь к файлу значений CSV");
        return false;
    }
    // Only something that exists and is not a regular file is refused here. A missing file passes
    // on to unitValuesOf. QFileInfo follows links, so a link to a regular file is accepted.
    if (const QFileInfo file(path); file.exists() && !file.isFile()) {
        *error = QStringLiteral("«values»: %1 не обычный файл").arg(printable(path));
        return false;
    }
    ops::UnitValuesSource source;
    source.valuesFile = path;
    return ops::unitValuesOf(source, units, error);
}

bool calibrationRequest(const QJsonObject& params, ops::CalibrationRequest* request,
                        QString* error) {
    const QJsonValue coef = params.value(QStringLiteral("coef"));
    const QJsonValue reference = params.value(QStringLiteral("reference"));
    const QJsonValue current = params.value(QStringLiteral("shuntCurrentMax"));
    const QJsonValue resistance = params.value(QStringLiteral("shuntResistance"));
    // Counts the ways of calibrating, not the keys: the two shunt keys make one way, whether one
    // or both are there. Both together give 0 + 0 + 1 = 1; "coef" with "shuntResistance" gives 2
    // and an empty object 0, both refused. A JSON null is not undefined, so it counts as given and
    // then fails the number check below.
    const int given = int(!coef.isUndefined()) + int(!reference.isUndefined()) +
                      int(!current.isUndefined() || !resistance.isUndefined());
    if (given != 1) {
        *error = QStringLiteral("укажите одно из: «coef», «reference» или «shuntCurrentMax» и "
                                "«shuntResistance»");
        return false;
    }
    if (!coef.isUndefined()) {
        const double v = coef.toDouble(-1);
        // The round trip through an integer refuses fractions: 12.5 comes back as 12 and differs.
        if (!coef.isDouble() || v != double(qint64(v)) || v < ops::MinCoefficient ||
            v > ops::MaxCoefficient) {
            *error = QStringLiteral("«coef»: целое от %1 до %2")
                         .arg(ops::MinCoefficient)
                         .arg(ops::MaxCoefficient);
            return false;
        }
        request->kind = ops::CalibrationKind::Coefficient;
        request->coefficient = int(v);
        return true;
    }
    if (!reference.isUndefined()) {
        // Zero and negative currents are refused, and so is anything above 1e9; 1e9 itself passes.
        if (!reference.isDouble() || !(reference.toDouble() > 0) || reference.toDouble() > 1e9) {
            *error = QStringLiteral("«reference»: ток в мА больше 0");
            return false;
        }
        request->kind = ops::CalibrationKind::Reference;
        request->reference = reference.toDouble();
        return true;
    }
    // With exactly one way given and the other two ruled out, at least one shunt key is present
    // here. A key left out keeps what *request already held.
    request->kind = ops::CalibrationKind::Shunt;
    if (!current.isUndefined()) {
        if (!current.isDouble() ||
            !ops::acceptableShuntValue(current.toDouble(), ops::MaxShuntCurrent)) {
            *error = QStringLiteral("«shuntCurrentMax»: больше 0 и не больше %1 А")
                         .arg(double(ops::MaxShuntCurrent));
            return false;
        }
        request->currentMax = float(current.toDouble());
    }
    if (!resistance.isUndefined()) {
        if (!resistance.isDouble() ||
            !ops::acceptableShuntValue(resistance.toDouble(), ops::MaxShuntResistance)) {
            *error = QStringLiteral("«shuntResistance»: больше 0 и не больше %1 Ом")
                         .arg(double(ops::MaxShuntResistance));
            return false;
        }
        request->resistance = float(resistance.toDouble());
    }
    return true;
}

bool rawReport(const QJsonValue& value, uint8_t* command, std::vector<uint8_t>* payload,
               QString* error) {
    std::vector<uint8_t> bytes;
    if (value.isString()) {
        // Cut before conversion to bound the work. The longest report, 65 bytes, takes 130 digits,
        // or 194 characters with a space between bytes, which fromHex skips.
        const QByteArray hex = value.toString().left(400).toLatin1();
        const QByteArray raw = QByteArray::fromHex(hex);
        bytes.assign(raw.begin(), raw.end());
    } else if (value.isArray()) {
        for (const QJsonValue& b : value.toArray()) {
            // The default of -1 falls outside the byte range. 255 passes; 256 and 1.5 are refused.
            const double v = b.toDouble(-1);
            if (!b.isDouble() || v < 0 || v > 255 || v != double(int(v))) {
                *error = QStringLiteral("«report»: байты от 0 до 255");
                return false;
            }
            bytes.push_back(uint8_t(v));
            // The 66th byte is enough for the size check below to refuse the report, so the rest
            // of a long array is not read.
            if (bytes.size() > 65)
                break;
        }
    }
    // A value that is neither string nor array leaves no bytes and is refused here too. The size
    // is tested first, so bytes[0] exists when it is read.
    if (bytes.size() < 2 || bytes.size() > 65 || bytes[0] != 0) {
        *error = QStringLiteral("«report»: выходной отчёт, от 2 до 65 байт, первым номер отчёта 0");
        return false;
    }
    *command = bytes[1];
    // A two-byte report gives an empty payload, the longest one 63 bytes.
    payload->assign(bytes.begin() + 2, bytes.end());
    return true;
}

} // namespace service
