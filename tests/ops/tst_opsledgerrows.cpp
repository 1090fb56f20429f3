// The settings a ledger row keeps as JSON text: the same text a QJsonDocument of the same object
// makes (what older rows hold and what readers of the ledger parse), and read back to the same
// values.
#include "FieldValues.h"
#include "LedgerRows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The object as a QJsonObject tree writes it: the reference for the text.
QString throughJsonObject(const SettingsValues& values) {
    QJsonObject groups;
    for (FieldGroup group : {FieldGroup::Settings, FieldGroup::Wake, FieldGroup::Outputs}) {
        QJsonObject fields;
        for (const FieldInfo& info : settingsFields())
            if (info.group == group && values.has(info.field))
                fields.insert(QLatin1String(info.name),
                              fieldToJson(info.field, *values.get(info.field)));
        if (!fields.isEmpty())
            groups.insert(QLatin1String(groupName(group)), fields);
    }
    return QString::fromUtf8(QJsonDocument(groups).toJson(QJsonDocument::Compact));
}

} // namespace

Q_DECLARE_METATYPE(SettingsValues)

class TestOpsLedgerRows : public QObject {
    Q_OBJECT

private slots:
    void settingsTextIsTheJsonDocuments_data() {
        QTest::addColumn<SettingsValues>("values");
        QTest::addColumn<bool>("readsBack"); // only what a profile may hold reads back
        TStatusReport module;
        module.BaudRate = 115200;
        module.ModbusAddress = 127;
        module.SleepMode = 1;
        module.RelayState = 1;
        QTest::newRow("every field") << SettingsValues::fromStatus(module) << true;
        QTest::newRow("none") << SettingsValues() << true;
        SettingsValues one;
        one.set(SettingsField::Address, 9);
        QTest::newRow("one setting") << one << true;
        SettingsValues wakeAndOutputs;
        wakeAndOutputs.set(SettingsField::Wake24V, 1);
        wakeAndOutputs.set(SettingsField::WakeRelay, 0);
        wakeAndOutputs.set(SettingsField::Lamp, 1);
        QTest::newRow("wake and outputs, no settings") << wakeAndOutputs << true;
        SettingsValues times;
        times.set(SettingsField::RunInterval, (255 << 16) | (59 << 8) | 59);
        times.set(SettingsField::SleepInterval, 0);
        times.set(SettingsField::SleepMode, 0);
        QTest::newRow("intervals and the mode") << times << true;
        SettingsValues odd;
        odd.set(SettingsField::SleepMode, 5); // no word for it: its number, as text
        odd.set(SettingsField::SleepInterval, (7 << 16) | (100 << 8) | 9);
        odd.set(SettingsField::Threshold, -40);
        odd.set(SettingsField::Speed, 4294967295);
        odd.set(SettingsField::Relay, 2); // any value but 0 is on
        QTest::newRow("values outside the words and ranges") << odd << false;
    }

    void settingsTextIsTheJsonDocuments() {
        QFETCH(SettingsValues, values);
        const QString text = ops::settingsJsonText(values);
        QCOMPARE(text, throughJsonObject(values));
        QFETCH(bool, readsBack);
        if (!readsBack)
            return;
        const std::optional<SettingsValues> back = ops::settingsFromJsonText(text);
        QVERIFY(back.has_value());
        for (const FieldInfo& info : settingsFields())
            QCOMPARE(back->get(info.field), values.get(info.field));
    }
};

QTEST_GUILESS_MAIN(TestOpsLedgerRows)
#include "tst_opsledgerrows.moc"
