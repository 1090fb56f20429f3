#pragma once
// Reading one field's value from a profile's JSON or from the command line, with the limits an
// operator may set. Refusals throw FieldValueError with the reason in Russian; the caller adds
// where the value came from.
#include "SettingsFields.h"

#include <QJsonValue>
#include <QString>

#include <stdexcept>

class FieldValueError : public std::runtime_error {
public:
    explicit FieldValueError(const QString& reason)
        : std::runtime_error(reason.toStdString()), m_reason(reason) {}
    const QString& reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

// A profile's JSON value: numbers for the whole-number fields, "hh:mm:ss" for intervals,
// "modbus" or "timer" for the sleep mode, true or false for flags.
int64_t fieldFromJson(SettingsField field, const QJsonValue& value);
QJsonValue fieldToJson(SettingsField field, int64_t value);

// A value typed on the command line or held in a values file's cell, by one rule for both:
// whole numbers in decimal with an optional sign and nothing around them, intervals as in
// profiles, the sleep mode in any case, flags as on/off, 1/0 or true/false. A refusal quotes the
// text through printable().
int64_t fieldFromText(SettingsField field, const QString& text);

// Throws when `value` lies outside what an operator may set for `field`.
void checkFieldRange(SettingsField field, int64_t value);

// Why the fields of `values` could not go into a profile that reads back ("settings.speed:
// скорость 0 не из списка …; …"), empty when they can. A module may hold what an operator may
// not set.
QString valuesOutsideProfile(const SettingsValues& values);
