#pragma once
// The station program's command line, which fills the start form (a shortcut per line or per
// shift): korl-station [PROFILE] [--address-from N | --values FILE] [--ledger ADDRESS]
// [--station NAME] [--operator NAME] [--check-label] [--scan-prefix TEXT] [--scan-suffix TEXT]
// [--max-unsent N].
// Nothing here is checked beyond its form: the start checks the values as typed ones.
#include <QString>
#include <QStringList>

#include <optional>

// What the start form holds.
struct StationFormValues {
    QString profileFile;
    enum class Units { None, AddressFrom, ValuesFile } units = Units::AddressFrom;
    QString addressFrom = QStringLiteral("1");
    QString valuesFile;
    QString ledger; // empty: the default ledger
    QString station;
    QString operatorName;
    bool checkLabel = false;
    QString scanPrefix, scanSuffix;
    // No new unit while this many rows wait for the line's database (0: no limit). A line's
    // setting, given on the command line only, not typed at the form.
    qint64 maxUnsent = 0;
};

// The form's values from the arguments after the program's name (Qt's own options already
// taken out). Throws nothing: what it cannot read goes into *error, in Russian, and the rest is
// kept.
StationFormValues parseStationArguments(const QStringList& arguments, QString* error);
