// Settings profiles: the file format both ways, every refusal of a bad file with its file, key
// and reason, command-line values, the comparison behind diffs and read-back, and what is sent
// to lay a profile over a module.
#include "Commands.h"
#include "FieldValues.h"
#include "Profile.h"
#include "SettingsCommands.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The text is compared byte for byte by writesTheDocumentedLayout, so indentation, key order and
// the final newline all count. The edited() calls also search for exact fragments of it, line
// breaks included, so a change of layout here has to be carried into those patterns.
const QByteArray GoodProfile = R"({
  "format": "korl-profile",
  "version": 1,
  "settings": {
    "speed": 19200,
    "address": 17,
    "run": "01:02:03",
    "sleep": "120:00:00",
    "sleep-mode": "modbus",
    "threshold": 11500
  },
  "wake": {
    "relay": true,
    "24v": false,
    "rs232": true,
    "lamp": false
  }
}
)";

// GoodProfile with one piece of text replaced.
QByteArray edited(const char* from, const char* to) {
    QByteArray text = GoodProfile;
    // Only the first occurrence is replaced. For example, "\n  }\n}" is found only at the very
    // end, because the brace closing "settings" is followed by a comma.
    const int at = text.indexOf(from);
    // A pattern that matched nothing would leave the good profile unedited, and a row meant to be
    // refused would no longer test its own case.
    Q_ASSERT(at >= 0);
    // The replacement may be longer or shorter than the original; an empty one removes the piece,
    // which is how the rows for missing keys are made.
    return text.replace(at, int(qstrlen(from)), to);
}

// The same settings as GoodProfile, as a module would report them. The tests count on the fields
// not assigned here being zero: "120:00:00" needs zero sleep minutes and seconds, and the false
// flags need zero as well.
TStatusReport sampleStatus() {
    TStatusReport r;
    r.BaudRate = 19200;
    r.ModbusAddress = 17;
    r.RunHours = 1;
    r.RunMinutes = 2;
    r.RunSeconds = 3;
    r.SleepHours = 120;
    // 1 is the word "modbus" in a profile, 0 is "timer".
    r.SleepMode = 1;
    r.VoltageThreshold = 11500;
    r.WakeRelay = 1;
    r.WakeRS232 = 1;
    // GoodProfile has no outputs, so this value shows only where outputs are written or compared.
    // It being on is what makes "relay=off" a real change in commandsForAChange.
    r.RelayState = 1;
    return r;
}

} // namespace

// Tests with a matching _data slot run once for each row it adds. They share only the constant
// profile text and the sample report; any file is written into a temporary folder of the test's
// own, so the order of the tests does not matter.
class TestProfile : public QObject {
    Q_OBJECT

private slots:
    // Walks the field table instead of naming fields, so a field added to the table is checked
    // here without a change to the test.
    void readsEveryField() {
        const SettingsValues v = parseProfile(GoodProfile, QStringLiteral("p.json"));
        const SettingsValues expected = SettingsValues::fromStatus(sampleStatus());
        for (const FieldInfo& info : settingsFields()) {
            // A status report holds outputs but this profile does not. They must stay unset rather
            // than read as off, or applying the profile would switch them.
            if (info.group == FieldGroup::Outputs)
                QVERIFY2(!v.has(info.field), qPrintable(fieldPath(info.field)));
            else
                QCOMPARE(v.get(info.field), expected.get(info.field));
        }
    }

    // What get and save write is exactly the documented layout, and it reads back the same.
    void writesTheDocumentedLayout() {
        const SettingsValues fromModule = SettingsValues::fromStatus(sampleStatus());
        // fromModule holds outputs too; the false argument alone keeps the "outputs" group out of
        // the text.
        QCOMPARE(profileToJson(fromModule, false), GoodProfile);
        const QByteArray withOutputs = profileToJson(fromModule, true);
        QVERIFY(withOutputs.contains("\"outputs\": {\n    \"relay\": true,\n    \"24v\": false"));
        const SettingsValues back = parseProfile(withOutputs, QStringLiteral("p.json"));
        // An empty result means that every value in the first argument was found equal in the
        // second; a value missing from the second would count as a difference, as the last check
        // of differencesNameFieldAndBothValues shows.
        QVERIFY(differences(fromModule, back).empty());
    }

    // Unlike "settings" and "wake", where a missing key is refused, the "outputs" group may be
    // absent or name just some of its keys.
    void outputsAreOptionalOneByOne() {
        const SettingsValues v =
            parseProfile(edited("\n  }\n}", "\n  },\n  \"outputs\": {\"lamp\": true}\n}"),
                         QStringLiteral("p.json"));
        QCOMPARE(v.get(SettingsField::Lamp), std::optional<int64_t>(1));
        QVERIFY(!v.has(SettingsField::Relay) && !v.has(SettingsField::Out24V));
    }

    // An empty key marks an error of the file as a whole, where no single key is to blame. The
    // reason is a fragment that the full text must contain, not the whole text.
    void refusesBadFiles_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray("{\"format\": ") << QString()
                                  << QStringLiteral("не JSON");
        // The column is the one just past the character that stopped the parser: in this text the
        // digit 1 stands in column 11, so 12 is reported.
        QTest::newRow("not JSON, said in Russian")
            << QByteArray("{\"format\" 1}") << QString()
            << QStringLiteral("не JSON: нет двоеточия после ключа (строка 1, столбец 12)");
        // Where the parser stopped, as an editor counts: lines, and characters rather than bytes.
        QTest::newRow("not JSON, on a later line")
            << QByteArray("{\n  \"format\": \"korl-profile\",\n  \"version\" 1\n}") << QString()
            << QStringLiteral("(строка 3, столбец 14)");
        // The unexpected quote is in column 15, so 16 is reported. Counted in UTF-8 bytes it would
        // be 20, because each of the four Cyrillic letters takes two bytes.
        QTest::newRow("not JSON, after Cyrillic letters")
            << QByteArray("{\n  \"x\": \"щёлк\" \"y\"\n}") << QString()
            << QStringLiteral("(строка 2, столбец 16)");
        QTest::newRow("array") << QByteArray("[1]") << QString()
                               << QStringLiteral("ожидается объект JSON");
        QTest::newRow("other format") << edited("korl-profile", "other") << "format"
                                      << QStringLiteral("ожидается «korl-profile»");
        QTest::newRow("newer version")
            << edited("\"version\": 1", "\"version\": 2") << "version"
            << QStringLiteral("версия формата 2 новее поддерживаемой (1)");
        // The version has to be judged before the keys: "colour" is unknown to this format, yet
        // the useful answer is that the file is newer.
        QTest::newRow("newer version with new keys")
            << edited("\"version\": 1", "\"version\": 3, \"colour\": 1") << "version"
            << QStringLiteral("новее");
        QTest::newRow("no version")
            << edited("\"version\": 1,", "") << "version" << QStringLiteral("ключ отсутствует");
        QTest::newRow("unknown top key") << edited("\"version\": 1,", "\"version\": 1, \"x\": 0,")
                                         << "x" << QStringLiteral("неизвестный ключ");
        // The misspelling breaks two rules at once, since "address" is now missing as well. The
        // unknown key is the one reported, which points at the typing mistake.
        QTest::newRow("unknown field") << edited("\"address\": 17", "\"adress\": 17")
                                       << "settings.adress" << QStringLiteral("неизвестный ключ");
        // The pattern starts at the comma before the key, so that what remains is valid JSON and
        // the refusal comes from the missing key.
        QTest::newRow("missing field")
            << edited(",\n    \"threshold\": 11500", "") << "settings.threshold"
            << QStringLiteral("ключ отсутствует");
        // The error names the group itself, not the first flag missing from it.
        QTest::newRow("missing group")
            << edited(",\n  \"wake\": {\n    \"relay\": true,\n    \"24v\": false,\n    "
                      "\"rs232\": true,\n    \"lamp\": false\n  }",
                      "")
            << "wake" << QStringLiteral("ключ отсутствует");
        QTest::newRow("address above 127")
            << edited("\"address\": 17", "\"address\": 128") << "settings.address"
            << QStringLiteral("128 больше 127");
        QTest::newRow("negative address") << edited("\"address\": 17", "\"address\": -1")
                                          << "settings.address" << QStringLiteral("-1 меньше 0");
        // No conversion between types: a number in quotes is refused in a file, and the next row
        // shows that a fraction is not rounded.
        QTest::newRow("address as text")
            << edited("\"address\": 17", "\"address\": \"17\"") << "settings.address"
            << QStringLiteral("ожидается целое число");
        QTest::newRow("fractional address")
            << edited("\"address\": 17", "\"address\": 1.5") << "settings.address"
            << QStringLiteral("ожидается целое число");
        QTest::newRow("minutes above 59") << edited("01:02:03", "01:60:03") << "settings.run"
                                          << QStringLiteral("минут 60 больше 59");
        QTest::newRow("seconds above 59") << edited("120:00:00", "01:00:75") << "settings.sleep"
                                          << QStringLiteral("секунд 75 больше 59");
        // The module holds hours in one byte, so 255 is the most an interval can have; there is no
        // limit at 24.
        QTest::newRow("hours above 255") << edited("120:00:00", "256:00:00") << "settings.sleep"
                                         << QStringLiteral("часов 256 больше 255");
        QTest::newRow("interval not hh:mm:ss") << edited("01:02:03", "1h") << "settings.run"
                                               << QStringLiteral("ожидается время «чч:мм:сс»");
        QTest::newRow("interval one-digit parts")
            << edited("01:02:03", "0:30:0") << "settings.run" << QStringLiteral("по две цифры");
        // The value would be a legal 2 minutes; it is the form that is refused.
        QTest::newRow("interval three-digit minutes")
            << edited("01:02:03", "01:002:03") << "settings.run" << QStringLiteral("по две цифры");
        // A third digit of the hours is accepted only when needed: "120" is good, "099" must be
        // written "99".
        QTest::newRow("hours padded to three digits")
            << edited("120:00:00", "099:00:00") << "settings.sleep"
            << QStringLiteral("по две цифры");
        // JSON parsers commonly keep just one of two equal keys without a word, so one of the two
        // addresses would be lost unnoticed.
        QTest::newRow("key twice") << edited("\"address\": 17", "\"address\": 17, \"address\": 5")
                                   << "settings.address" << QStringLiteral("ключ задан дважды");
        QTest::newRow("key twice, once escaped")
            << edited("\"address\": 17", "\"address\": 17, \"\\u0061ddress\": 5")
            << "settings.address" << QStringLiteral("ключ задан дважды");
        // The repeated group is named, not a key inside it, even though "address" now also appears
        // in both objects.
        QTest::newRow("second settings object")
            << edited("\n  \"wake\"", "\n  \"settings\": {\"address\": 5},\n  \"wake\"")
            << "settings" << QStringLiteral("ключ задан дважды");
        // Repetition is refused even when both values are the same.
        QTest::newRow("format twice")
            << edited("\"version\": 1,", "\"version\": 1, \"format\": \"korl-profile\",")
            << "format" << QStringLiteral("ключ задан дважды");
        QTest::newRow("speed not in list") << edited("19200", "14400") << "settings.speed"
                                           << QStringLiteral("скорость 14400 не из списка");
        QTest::newRow("threshold above 40000") << edited("11500", "40001") << "settings.threshold"
                                               << QStringLiteral("40001 больше 40000");
        QTest::newRow("sleep mode word")
            << edited("\"modbus\"", "\"sleep\"") << "settings.sleep-mode"
            << QStringLiteral("ожидается «modbus» или «timer»");
        // The first "relay" in the text is the wake flag, hence the key wake.relay. The number 1
        // is not taken for true, though the command line does take 0 for off.
        QTest::newRow("flag as number") << edited("\"relay\": true", "\"relay\": 1") << "wake.relay"
                                        << QStringLiteral("ожидается true или false");
        // "rs232" is a known name in "wake" but not among the outputs: a key is judged by the
        // group it stands in.
        QTest::newRow("unknown output")
            << edited("\n  }\n}", "\n  },\n  \"outputs\": {\"rs232\": true}\n}") << "outputs.rs232"
            << QStringLiteral("неизвестный ключ");
        QTest::newRow("group not an object")
            << edited("\"lamp\": false\n  }\n}", "\"lamp\": false\n  },\n  \"outputs\": 5\n}")
            << "outputs" << QStringLiteral("ожидается объект");
    }

    void refusesBadFiles() {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, reason);
        try {
            parseProfile(text, QStringLiteral("line7.json"));
            // Reached only when nothing was thrown. QFAIL returns from the test, so the row ends
            // here as failed.
            QFAIL("accepted");
        } catch (const ProfileError& error) {
            QCOMPARE(error.file(), QStringLiteral("line7.json"));
            QCOMPARE(error.key(), key);
            QVERIFY2(error.reason().contains(reason), qPrintable(error.reason()));
            QVERIFY(error.message().contains(QStringLiteral("«line7.json»")));
            // Errors of the whole file carry an empty key, so there is no key to look for in their
            // message.
            if (!key.isEmpty())
                QVERIFY(error.message().contains(QStringLiteral("ключ «%1»").arg(key)));
        }
    }

    void refusesUnreadableAndHugeFiles() {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.json"));
        QVERIFY_THROWS_EXCEPTION(ProfileError, readProfileFile(missing));
        const QString huge = dir.filePath(QStringLiteral("huge.json"));
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit. The content is only spaces, which is no JSON either, so the
        // check of the message below is what proves that the size was the reason.
        file.write(QByteArray(MaxProfileFileSize + 1, ' '));
        // Closing flushes the buffered bytes; before that the reader could see a shorter file.
        file.close();
        try {
            readProfileFile(huge);
            QFAIL("accepted");
        } catch (const ProfileError& error) {
            QVERIFY(error.message().contains(QStringLiteral("файл больше")));
        }
    }

    void savesAndReadsAFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("line.json"));
        const SettingsValues values = SettingsValues::fromStatus(sampleStatus());
        writeProfileFile(path, values, true);
        QVERIFY(differences(values, readProfileFile(path)).empty());
        // Missing folders are not created by the writer: it throws instead.
        QVERIFY_THROWS_EXCEPTION(
            ProfileError,
            writeProfileFile(dir.filePath(QStringLiteral("no/dir/x.json")), values, false));
    }

    void commandLineValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // Legal values are zero or more, so -1 is free to mark the rows that must be refused.
        QTest::addColumn<qlonglong>("value"); // -1: refused
        QTest::newRow("speed") << "speed"
                               << "115200" << 115200LL;
        QTest::newRow("speed off the list") << "speed"
                                            << "1200" << -1LL;
        QTest::newRow("speed as letters") << "speed"
                                          << "abc" << -1LL;
        // The window's reader takes "$7F"; a value typed or in a values file is decimal.
        QTest::newRow("address in hex") << "address"
                                        << "$7F" << -1LL;
        QTest::newRow("address with a sign") << "address"
                                             << "+11" << 11LL;
        QTest::newRow("address with a space") << "address"
                                              << " 11" << -1LL;
        QTest::newRow("address 300") << "address"
                                     << "300" << -1LL;
        QTest::newRow("run one-digit parts") << "run"
                                             << "5:3:0" << -1LL;
        QTest::newRow("run 200 hours") << "run"
                                       << "200:00:01" << qlonglong(packInterval(200, 0, 1));
        QTest::newRow("run minutes 75") << "run"
                                        << "00:75:00" << -1LL;
        // Words are matched without regard to case; "timer" is stored as 0.
        QTest::newRow("mode any case") << "sleep-mode"
                                       << "Timer" << 0LL;
        QTest::newRow("threshold 40000") << "threshold"
                                         << "40000" << 40000LL;
        QTest::newRow("threshold 50000") << "threshold"
                                         << "50000" << -1LL;
        QTest::newRow("flag on") << "wake-lamp"
                                 << "on" << 1LL;
        // Without the "wake-" prefix the key means the output itself; the wake flag of the same
        // relay is "wake-relay".
        QTest::newRow("flag 0") << "relay"
                                << "0" << 0LL;
        QTest::newRow("flag yes") << "lamp"
                                  << "yes" << -1LL;
    }

    void commandLineValues() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(qlonglong, value);
        const FieldInfo* info = nullptr;
        for (const FieldInfo& candidate : settingsFields())
            if (key == QLatin1String(candidate.setKey))
                info = &candidate;
        // Guards the uses of info below: a row with a key that is not in the table stops here
        // instead of dereferencing null.
        QVERIFY(info);
        if (value < 0) {
            // A typed value has no file or key to report, so the error is FieldValueError and not
            // ProfileError.
            QVERIFY_THROWS_EXCEPTION(FieldValueError, fieldFromText(info->field, text));
        } else {
            QCOMPARE(fieldFromText(info->field, text), value);
        }
    }

    // Equal keys in different objects are no repetition: "relay" is both a wake flag and an
    // output.
    void sameKeyInTwoGroups() {
        const SettingsValues v = parseProfile(
            edited("\n  }\n}", "\n  },\n  \"outputs\": {\"relay\": true, \"lamp\": false}\n}"),
            QStringLiteral("p.json"));
        QCOMPARE(v.get(SettingsField::WakeRelay), std::optional<int64_t>(1));
        QCOMPARE(v.get(SettingsField::Relay), std::optional<int64_t>(1));
    }

    // A module may hold what a profile may not: such values are never written into a file that
    // would then be refused, and the file already there stays as it was.
    void savesOnlyWhatApplyAccepts_data() {
        // The enum travels as an int, which Qt Test can store without a metatype declared for it;
        // the test casts it back.
        QTest::addColumn<int>("field");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("speed 0") << int(SettingsField::Speed) << 0LL
                                 << QStringLiteral("settings.speed: скорость 0 не из списка");
        QTest::newRow("address 200") << int(SettingsField::Address) << 200LL
                                     << QStringLiteral("settings.address: 200 больше 127");
        // Packing does not carry minutes into hours: 75 stays 75 and does not become 02:15:00, so
        // the bad value a module holds remains visible in the refusal.
        QTest::newRow("minutes 75")
            << int(SettingsField::RunInterval) << qlonglong(packInterval(1, 75, 0))
            << QStringLiteral("settings.run: минут 75 больше 59");
        QTest::newRow("sleep mode 5") << int(SettingsField::SleepMode) << 5LL
                                      << QStringLiteral("settings.sleep-mode: 5 не «modbus»");
        QTest::newRow("wake flag 2")
            << int(SettingsField::Wake24V) << 2LL << QStringLiteral("wake.24v: 2 не true");
    }

    void savesOnlyWhatApplyAccepts() {
        QFETCH(int, field);
        QFETCH(qlonglong, value);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("line.json"));
        const SettingsValues good = SettingsValues::fromStatus(sampleStatus());
        // A good file goes first, so that there is something the refused save below could damage.
        writeProfileFile(path, good, false);
        SettingsValues bad = good;
        // Setting a value checks no range, since values read from a module must be representable
        // as they are; the check belongs to the writing.
        bad.set(SettingsField(field), value);
        QVERIFY2(valuesOutsideProfile(bad).contains(reason), qPrintable(valuesOutsideProfile(bad)));
        try {
            writeProfileFile(path, bad, false);
            QFAIL("written");
        } catch (const ProfileError& error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
        // The refusal has to come without truncating or replacing the file that was there.
        QVERIFY(differences(readProfileFile(path), good).empty());
        // What is written reads back, outputs included.
        QVERIFY(valuesOutsideProfile(good).isEmpty());
        // The path only names the source for error messages here; the text parsed comes from
        // memory.
        QVERIFY(differences(good, parseProfile(profileToJson(good, true), path)).empty());
    }

    // Only what differs is sent: the block whole (the module's own with the change over it) when
    // any of its fields differs, one command for each flag or output that differs.
    void commandsForAChange_data() {
        QTest::addColumn<QByteArray>("change"); // set-style key=value pairs
        QTest::addColumn<QList<int>>("codes");
        // All three values equal those of sampleStatus, so there is nothing to send, although
        // values were asked for.
        QTest::newRow("nothing differs")
            << QByteArray("address=17 wake-relay=on lamp=off") << QList<int>{};
        // The speed is the one the module already has; the address alone brings the block, and the
        // block carries all its fields anyway.
        QTest::newRow("one block field")
            << QByteArray("address=5 speed=19200") << QList<int>{CmdSettings};
        QTest::newRow("two block fields, one block")
            << QByteArray("address=5 sleep=00:45:30") << QList<int>{CmdSettings};
        // "wake-relay" is already on in the sample and drops out, leaving two of the three.
        QTest::newRow("flags only") << QByteArray("wake-lamp=on relay=off wake-relay=on")
                                    << QList<int>{CmdWakeLamp, CmdRelay};
        // The pairs are given in another order on purpose: the block must come first, and the
        // flags follow the field table, not the request.
        QTest::newRow("block, then flags in table order")
            << QByteArray("lamp=on threshold=9000 wake-24v=on")
            << QList<int>{CmdSettings, CmdWake24V, CmdLamp};
    }

    void commandsForAChange() {
        QFETCH(QByteArray, change);
        QFETCH(QList<int>, codes);
        SettingsValues values;
        // Each pair is matched to a field by its command-line key, so the keys in the rows must be
        // spelt exactly as setKey has them.
        for (const QByteArray& pair : change.split(' ')) {
            const QList<QByteArray> kv = pair.split('=');
            for (const FieldInfo& info : settingsFields())
                if (kv[0] == info.setKey)
                    values.set(info.field, fieldFromText(info.field, QString::fromLatin1(kv[1])));
        }
        const TStatusReport module = sampleStatus();
        const std::vector<ModuleCommand> commands = commandsFor(values, module);
        QList<int> sent;
        for (const ModuleCommand& c : commands) {
            sent << c.code;
            if (c.code == CmdSettings) {
                QCOMPARE(c.payload.size(), size_t(TSettingsBlock::Size));
                // The expected bytes are the module's own block with the asked values over it. A
                // block made from the change alone would overwrite the settings nobody asked to
                // change.
                const auto expected = values.overBlock(settingsBlockOf(module)).toBytes();
                QVERIFY(std::equal(expected.begin(), expected.end(), c.payload.begin()));
            } else {
                // The commands other than the block are traced back to their field by code, which
                // works because each flag and output has a command of its own.
                const FieldInfo* flag = nullptr;
                for (const FieldInfo& info : settingsFields())
                    if (info.command == c.code)
                        flag = &info;
                QVERIFY(flag);
                // The payload is a single byte with the wanted state. The value is present,
                // because a command is made only for a field that was asked for.
                QCOMPARE(c.payload, std::vector<uint8_t>{uint8_t(*values.get(flag->field))});
            }
        }
        QCOMPARE(sent, codes);
        // Carried out, the commands leave the module holding what read-back expects.
        QVERIFY(differences(values, expectedAfter(values, module)).empty());
    }

    // The block as the status report holds it, field by field, both ways.
    void blockOfTheStatusReport() {
        // Minutes and seconds are zero in the sample; giving them different values makes a swap of
        // the two visible.
        TStatusReport r = sampleStatus();
        r.SleepMinutes = 7;
        r.SleepSeconds = 9;
        r.SleepMode = 0;
        const TSettingsBlock b = settingsBlockOf(r);
        QCOMPARE(b.BaudRate, r.BaudRate);
        QCOMPARE(b.ModbusAddress, r.ModbusAddress);
        QCOMPARE(b.RunHours, r.RunHours);
        QCOMPARE(b.RunMinutes, r.RunMinutes);
        QCOMPARE(b.RunSeconds, r.RunSeconds);
        QCOMPARE(b.SleepHours, r.SleepHours);
        QCOMPARE(b.SleepMinutes, r.SleepMinutes);
        QCOMPARE(b.SleepSeconds, r.SleepSeconds);
        QCOMPARE(b.SleepMode, r.SleepMode);
        QCOMPARE(b.VoltageThreshold, r.VoltageThreshold);
        QVERIFY(differences(SettingsValues::fromBlock(b), SettingsValues::fromStatus(r)).empty());
    }

    // Raw module values outside a profile's words still compare and show as numbers.
    void differencesNameFieldAndBothValues() {
        // The profile sets ten fields, six settings and four wake flags, and the relay output
        // added next makes eleven. The lamp and 24 V outputs stay unset and are not compared.
        SettingsValues wanted = parseProfile(GoodProfile, QStringLiteral("p.json"));
        wanted.set(SettingsField::Relay, 0);
        TStatusReport module = sampleStatus();
        module.ModbusAddress = 18;
        module.SleepMode = 5;
        module.RunMinutes = 75;
        const auto diff = differences(wanted, SettingsValues::fromStatus(module));
        // Address 17 against 18, run 01:02:03 against 01:75:03, sleep mode 1 against 5, and relay
        // 0 against 1. The differences come in table order, which the indexes below rely on.
        QCOMPARE(diff.size(), size_t(4));
        QCOMPARE(fieldPath(diff[0].field), QStringLiteral("settings.address"));
        QCOMPARE(valueText(diff[1].field, *diff[1].actual), QStringLiteral("01:75:03"));
        QCOMPARE(valueText(diff[2].field, diff[2].wanted), QStringLiteral("modbus"));
        // 5 has no word in a profile, so the bare number is shown rather than an error.
        QCOMPARE(valueText(diff[2].field, *diff[2].actual), QStringLiteral("5"));
        QCOMPARE(fieldPath(diff[3].field), QStringLiteral("outputs.relay"));
        // Against an empty set each of the eleven wanted values counts as different: a value that
        // was not read is never taken for a match.
        QVERIFY(differences(wanted, SettingsValues()).size() == 11);
    }

    // An interval is one field: 00:45:30 replaces the whole of 120:00:00, so the hours become 0
    // and are not kept from the module. Speed, threshold and sleep mode were not set in the change
    // and come through from the module's block.
    void laysChangesOverTheModulesBlock() {
        SettingsValues change;
        change.set(SettingsField::Address, 5);
        change.set(SettingsField::SleepInterval, packInterval(0, 45, 30));
        const TSettingsBlock b = change.overBlock(settingsBlockOf(sampleStatus()));
        QCOMPARE(b.ModbusAddress, uint8_t(5));
        QCOMPARE(b.SleepMinutes, uint8_t(45));
        QCOMPARE(b.SleepSeconds, uint8_t(30));
        QCOMPARE(b.SleepHours, uint8_t(0));
        QCOMPARE(b.BaudRate, 19200);
        QCOMPARE(b.VoltageThreshold, 11500);
        QCOMPARE(b.SleepMode, uint8_t(1));
    }
};

// Runs with a core application only, so no display is needed. The generated file included next
// holds the meta-object code of the class above, which is needed because the class is declared in
// a source file and not in a header.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
