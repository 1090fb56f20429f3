// Per-unit values: consecutive addresses and the values file, what each unit gets and every
// refusal of a file before any unit is touched.
#include "UnitValues.h"

#include <QSet>
#include <QTest>

#include <thread>

using Reported = QMap<QString, QString>;

// Both sources of values are driven through the same calls: keys() names the settings they supply,
// and assign() answers for one serial, either with overrides or with a refusal and its reason.
// reported() gives those overrides as text by key, and is empty for a refused unit.
class TestUnitValues : public QObject {
    Q_OBJECT

private slots:
    // Units get the addresses in the order they ask; one asking again keeps its own.
    void consecutiveAddressesFollowTheOrderUnitsAsk() {
        const auto values = UnitValues::consecutiveAddresses(5);
        QCOMPARE(values->keys(), QStringList{QStringLiteral("address")});
        // The parentheses around Reported are needed: braces do not shield commas from the
        // preprocessor, which would split the macro's arguments there.
        QCOMPARE(values->assign(QStringLiteral("B")).reported(), (Reported{{"address", "5"}}));
        QCOMPARE(values->assign(QStringLiteral("A")).reported(), (Reported{{"address", "6"}}));
        QCOMPARE(values->assign(QStringLiteral("B")).reported(), (Reported{{"address", "5"}}));
        // Without a serial the unit cannot be told from another: a new address each time.
        QCOMPARE(values->assign(QString()).reported(), (Reported{{"address", "7"}}));
        // Two units without a serial use up 7 and 8, so the next named unit, C, gets 9. The
        // repeated request from B in between used up nothing.
        QCOMPARE(values->assign(QString()).reported(), (Reported{{"address", "8"}}));
        QCOMPARE(values->assign(QStringLiteral("C")).overrides.get(SettingsField::Address),
                 std::optional<int64_t>(9));
    }

    // Past the last address a unit is refused, never set up with a wrong one; the units that
    // got one keep it.
    void unitsPastTheLastAddressAreRefused() {
        // Starting one below the limit leaves two addresses, 126 for A and 127 for B.
        const auto values = UnitValues::consecutiveAddresses(MaxModbusAddress - 1);
        QVERIFY(!values->assign(QStringLiteral("A")).refused);
        QCOMPARE(values->assign(QStringLiteral("B")).reported(),
                 (Reported{{"address", QString::number(MaxModbusAddress)}}));
        // Two units are refused in a row to show that a refusal does not move the count on: the
        // reason for D must still name 128, as the one for C does.
        for (const char* serial : {"C", "D"}) {
            const UnitAssignment refused = values->assign(QLatin1String(serial));
            QVERIFY(refused.refused);
            QVERIFY2(refused.reason.contains(QString::number(MaxModbusAddress + 1)),
                     qPrintable(refused.reason));
            QVERIFY(refused.reported().isEmpty());
        }
        // A asks again after the range has run out and still gets its 126, so a known serial is
        // looked up before the limit is considered.
        QCOMPARE(values->assign(QStringLiteral("A")).reported(),
                 (Reported{{"address", QString::number(MaxModbusAddress - 1)}}));
    }

    // Addresses another unit holds are passed by; once the rest are held too, the unit is
    // refused and told why.
    void addressesOthersHoldArePassedBy() {
        // Counting starts at 124. With 124, 126 and 127 held, A passes 124 and gets 125; B then
        // finds 126 and 127 held and runs out of range.
        const auto values = UnitValues::consecutiveAddresses(MaxModbusAddress - 3);
        const QSet<int64_t> held{MaxModbusAddress - 3, MaxModbusAddress - 1, MaxModbusAddress};
        // Asked about a candidate address, it answers whether another unit holds it. It refers to
        // the set above, which must outlive the assign calls.
        const auto taken = [&](int64_t address) { return held.contains(address); };
        QCOMPARE(values->assign(QStringLiteral("A"), taken).reported(),
                 (Reported{{"address", QString::number(MaxModbusAddress - 2)}}));
        const UnitAssignment refused = values->assign(QStringLiteral("B"), taken);
        QVERIFY(refused.refused);
        // The reason must mention the occupied addresses, so that the operator can tell this
        // refusal from a range that was simply used up.
        QVERIFY2(refused.reason.contains(QStringLiteral("занятые")), qPrintable(refused.reason));
    }

    // The nearest values outside the range 0 to 127, one at either end. The column is declared
    // qint64 because QFETCH requires exactly the type the column was added with.
    void firstAddressOutOfRangeIsRefused_data() {
        QTest::addColumn<qint64>("first");
        QTest::newRow("below") << qint64(-1);
        QTest::newRow("above") << qint64(MaxModbusAddress + 1);
    }
    void firstAddressOutOfRangeIsRefused() {
        QFETCH(qint64, first);
        // Caught by hand instead of with QVERIFY_THROWS_EXCEPTION, because the message is checked
        // too: it must name the refused number.
        try {
            UnitValues::consecutiveAddresses(first);
            QFAIL("accepted");
        } catch (const UnitValuesError& error) {
            QVERIFY2(error.message().contains(QString::number(first)), qPrintable(error.message()));
        }
    }

    // Several units set up at once never share an address nor skip one.
    void concurrentUnitsGetDistinctAddresses() {
        const auto values = UnitValues::consecutiveAddresses(0);
        constexpr int Threads = 8, PerThread = 16; // 128 units: exactly the whole range
        // Sized before the threads start and not resized later. Each worker appends to its own
        // inner vector, so the results need no lock and the values object is what the threads
        // contend for.
        std::vector<std::vector<int64_t>> got(Threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < PerThread; ++i) {
                    // Thread and index make the serial unique, "3-15" for instance, so every call
                    // asks for a new unit's address and none repeats an earlier one.
                    const UnitAssignment a = values->assign(QStringLiteral("%1-%2").arg(t).arg(i));
                    // A refusal is recorded as -1 instead of being checked here, since a failed
                    // QVERIFY would merely return from the lambda. The range check on the main
                    // thread then fails on it.
                    got[t].push_back(a.refused ? -1 : *a.overrides.get(SettingsField::Address));
                }
            });
        // The results may be read only after the joins, which order the workers' writes before the
        // reads below.
        for (std::thread& worker : workers)
            worker.join();
        QSet<int64_t> seen;
        for (const auto& list : got)
            for (int64_t address : list) {
                // With 128 results, all within 0 to 127 and all different, no address can have
                // been skipped; one more unit must therefore be refused.
                QVERIFY(address >= 0 && address <= MaxModbusAddress);
                QVERIFY2(!seen.contains(address), qPrintable(QString::number(address)));
                seen.insert(address);
            }
        QVERIFY(values->assign(QStringLiteral("one more")).refused);
    }

    void valuesFileGivesEachUnitItsRow_data() {
        // Raw bytes, because the encoding, the byte order mark and the line ends are part of what
        // is tested.
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("serial");
        // The alias is needed in QFETCH as well: the comma in QMap<QString, QString> would be read
        // as separating two macro arguments.
        QTest::addColumn<Reported>("expected");
        QTest::addColumn<QStringList>("keys");

        const QStringList addressSpeed{"speed", "address"}; // table order, not the file's
        // The second unit is asked for, so a reader that returned the first row for any serial
        // would fail.
        QTest::newRow("LF") << QByteArray("serial,address,speed\nA1,1,9600\nA2,2,19200\n") << "A2"
                            << Reported{{"address", "2"}, {"speed", "19200"}} << addressSpeed;
        // The last row counts although no line end closes it, and the carriage return must not
        // stick to a value such as "9600".
        QTest::newRow("CRLF, no final line end")
            << QByteArray("serial,address,speed\r\nA1,1,9600\r\nA2,2,19200") << "A2"
            << Reported{{"address", "2"}, {"speed", "19200"}} << addressSpeed;
        // A byte order mark left in place would become part of the first header cell, which would
        // then no longer read "serial".
        QTest::newRow("BOM and blank lines")
            << QByteArray("\xEF\xBB\xBFserial,address\n\nA1,3\n\n") << "A1"
            << Reported{{"address", "3"}} << QStringList{"address"};
        // Inside quotes a comma and a line break are data and a doubled quote stands for one, so
        // the first cell reads as A,"1" followed by a line break and x.
        QTest::newRow("quoted serial with comma, quote and line break")
            << QByteArray("serial,address\n\"A,\"\"1\"\"\nx\",4\nB,5\n")
            << QStringLiteral("A,\"1\"\nx") << Reported{{"address", "4"}} << QStringList{"address"};
        // The "settings." prefix is dropped from the key, and values are reported in one spelling
        // whatever the file used: MODBUS becomes modbus, on becomes true and 0 becomes false.
        QTest::newRow("quoted value, dotted key and every kind")
            << QByteArray("serial,settings.address,run,sleep-mode,wake-lamp,lamp\n"
                          "S,\"7\",01:02:03,MODBUS,on,0\n")
            << "S"
            << Reported{{"address", "7"},
                        {"run", "01:02:03"},
                        {"sleep-mode", "modbus"},
                        {"wake-lamp", "true"},
                        {"lamp", "false"}}
            << QStringList{"address", "run", "sleep-mode", "wake-lamp", "lamp"};
        // " A1" and "A1" are two units here. Trimming the cells would make the second row a
        // duplicate and the whole file would be refused.
        QTest::newRow("spaces belong to the serial")
            << QByteArray("serial,address\n A1,1\nA1,2\n") << " A1" << Reported{{"address", "1"}}
            << QStringList{"address"};
        // As a spreadsheet under a Russian locale saves "CSV": semicolons, its code page, CRLF.
        QTest::newRow("semicolons, Windows-1251, CRLF")
            << QByteArray(
                   "serial;address;run\r\n\xCA\xD0-1;3;00:30:00\r\n\xC0\xE1\xB8;4;01:00:00\r\n")
            << QStringLiteral("Абё") << Reported{{"address", "4"}, {"run", "01:00:00"}}
            << QStringList{"address", "run"};
        // The separator is taken from the header, which is the first line that is not blank and
        // not necessarily the first line of the file.
        QTest::newRow("semicolons after blank lines")
            << QByteArray("\r\n\nserial;address\nA1;8\n") << "A1" << Reported{{"address", "8"}}
            << QStringList{"address"};
        QTest::newRow("semicolons, quoted cells holding both separators")
            << QByteArray("serial;address\n\"A;1,2\";5\n") << "A;1,2" << Reported{{"address", "5"}}
            << QStringList{"address"};
        // The header has settled on commas, so a later semicolon is ordinary text and needs no
        // quotes.
        QTest::newRow("commas, a semicolon in a serial")
            << QByteArray("serial,address\nA;1,6\n") << "A;1" << Reported{{"address", "6"}}
            << QStringList{"address"};
        // Semicolons alone do not imply Windows-1251. These bytes are valid UTF-8 for two Cyrillic
        // letters; read by the code page they would turn into four characters and the serial would
        // not be found.
        QTest::newRow("UTF-8 Cyrillic stays UTF-8")
            << QByteArray("serial;address\n\xD0\x9A\xD0\xA0-2;7\n") << QStringLiteral("КР-2")
            << Reported{{"address", "7"}} << QStringList{"address"};
    }
    void valuesFileGivesEachUnitItsRow() {
        QFETCH(QByteArray, csv);
        QFETCH(QString, serial);
        QFETCH(Reported, expected);
        QFETCH(QStringList, keys);
        const auto values = UnitValues::fromCsv(csv, QStringLiteral("units.csv"));
        QCOMPARE(values->keys(), keys);
        const UnitAssignment a = values->assign(serial);
        QVERIFY2(!a.refused, qPrintable(a.reason));
        QCOMPARE(a.reported(), expected);
        // Asking does not use the row up: the same unit set up a second time gets the same values.
        QCOMPARE(values->assign(serial).reported(), expected);

        // Laid over a profile, the unit's values replace the profile's and leave the rest.
        SettingsValues profile;
        // Every row above supplies an address and none a threshold, so 100 must give way to the
        // file's value while 10500 must come through unchanged.
        profile.set(SettingsField::Address, 100);
        profile.set(SettingsField::Threshold, 10500);
        const SettingsValues unit = a.over(profile);
        QCOMPARE(unit.get(SettingsField::Threshold), std::optional<int64_t>(10500));
        // Goes through the whole settings table, so keys that a row adds later are compared
        // without a change here.
        for (const FieldInfo& info : settingsFields())
            if (a.overrides.has(info.field))
                QCOMPARE(unit.get(info.field), a.overrides.get(info.field));
    }

    // A unit not in the file is refused in its row; the others are not affected.
    void unitMissingFromTheFileIsRefused() {
        const auto values =
            UnitValues::fromCsv("serial,address\nA1,1\n", QStringLiteral("units.csv"));
        // Another number, another letter case and no serial at all: the match is exact, and "a1"
        // does not find "A1".
        for (const QString& serial : {QStringLiteral("A2"), QStringLiteral("a1"), QString()}) {
            const UnitAssignment a = values->assign(serial);
            QVERIFY2(a.refused, qPrintable(serial));
            QVERIFY2(a.reason.contains(QStringLiteral("«units.csv»")), qPrintable(a.reason));
            QVERIFY(a.reported().isEmpty());
        }
        // The three refusals before this leave the listed unit's row usable.
        QCOMPARE(values->assign(QStringLiteral("A1")).reported(), (Reported{{"address", "1"}}));
    }

    // A module's serial with a control character is kept as printable() leaves it (the ledger's
    // form): a file's row written either way finds the unit reporting either way, and a unit
    // given a consecutive address keeps it however its serial is spelled.
    void serialsAreLookedUpInTheLedgersForm_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("serial");
        const QString raw = QStringLiteral("K\x1b") + QStringLiteral("7");
        const QString kept = QStringLiteral("K\uFFFD7");
        // EF BF BD is U+FFFD in UTF-8, as in a file made by copying the serial out of the ledger.
        QTest::newRow("file as the ledger shows it, module raw") << QByteArray("K\xEF\xBF\xBD"
                                                                               "7")
                                                                 << raw;
        QTest::newRow("file raw, module raw") << QByteArray("K\x1b"
                                                            "7")
                                              << raw;
        QTest::newRow("file raw, serial as the ledger keeps it") << QByteArray("K\x1b"
                                                                               "7")
                                                                 << kept;
    }
    void serialsAreLookedUpInTheLedgersForm() {
        QFETCH(QByteArray, row);
        QFETCH(QString, serial);
        const auto values =
            UnitValues::fromCsv("serial,address\n" + row + ",5\n", QStringLiteral("units.csv"));
        // lists() must agree with assign() on the spelling, otherwise a unit could be reported as
        // absent and still get values.
        QVERIFY(values->lists(serial));
        const UnitAssignment a = values->assign(serial);
        QVERIFY2(!a.refused, qPrintable(a.reason));
        QCOMPARE(a.reported(), (Reported{{"address", "5"}}));

        const auto consecutive = UnitValues::consecutiveAddresses(10);
        // The raw spelling asks first and takes 10. The row's spelling must then find that same
        // unit; treated as a new one it would get 11.
        QCOMPARE(consecutive->assign(QStringLiteral("K\x1b") + QStringLiteral("7")).reported(),
                 (Reported{{"address", "10"}}));
        QCOMPARE(consecutive->assign(serial).reported(), (Reported{{"address", "10"}}));
    }

    void badValuesFileIsRefusedNamingTheLine_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("where"); // "строка 2", and for a cell's value its column
        QTest::addColumn<QString>("reason");

        QTest::newRow("duplicate serial")
            << QByteArray("serial,address\nA1,1\nA2,2\nA1,3\n") << QStringLiteral("строка 4")
            << QStringLiteral("«A1» уже есть в строке 2");
        // Addresses are compared as numbers, not as text, so "05" collides with "5".
        QTest::newRow("duplicate address")
            << QByteArray("serial,address,speed\nA1,5,9600\nA2,05,9600\n")
            << QStringLiteral("строка 3") << QStringLiteral("адрес 5 уже отдан в строке 2");
        QTest::newRow("duplicate address after a quoted line break")
            << QByteArray("serial,address\n\"A\n1\",5\nA2,5\n") << QStringLiteral("строка 4")
            << QStringLiteral("в строке 2");
        QTest::newRow("unknown key")
            << QByteArray("serial,adress\nA1,1\n") << QStringLiteral("строка 1")
            << QStringLiteral("неизвестный ключ «adress»");
        QTest::newRow("calibration is no setting")
            << QByteArray("serial,coef\nA1,1\n") << QStringLiteral("строка 1")
            << QStringLiteral("«coef»");
        // Both spellings mean one setting, so the check for repeats has to come after the prefix
        // is dropped.
        QTest::newRow("repeated key")
            << QByteArray("serial,address,settings.address\nA,1,1\n") << QStringLiteral("строка 1")
            << QStringLiteral("повторяется");
        // A serial column is present but not first, which is refused just like a missing one.
        QTest::newRow("no serial column")
            << QByteArray("address,serial\n1,A1\n") << QStringLiteral("строка 1")
            << QStringLiteral("«serial»");
        QTest::newRow("no keys") << QByteArray("serial\nA1\n") << QStringLiteral("строка 1")
                                 << QStringLiteral("нет ни одного ключа");
        QTest::newRow("address out of range")
            << QByteArray("serial,address\nA1,1\nA2,128\n") << QStringLiteral("строка 3, столбец 2")
            << QStringLiteral("128 больше 127");
        QTest::newRow("speed not offered")
            << QByteArray("serial,speed\nA1,9601\n") << QStringLiteral("строка 2, столбец 2")
            << QStringLiteral("скорость 9601");
        QTest::newRow("not a number")
            << QByteArray("serial,address\r\nA1,x\r\n") << QStringLiteral("строка 2, столбец 2")
            << QStringLiteral("настройка «address»: «x» не целое число");
        // Taken by the window's own reader, refused by `set`: refused here too, in its words.
        for (const char* cell : {" 11", "11 ", "0x0b", "$7F", "1.0"})
            QTest::addRow("cell \"%s\"", cell)
                << (QByteArray("serial,speed,address\nA1,9600,") + cell + "\n")
                << QStringLiteral("строка 2, столбец 3")
                << QStringLiteral("настройка «address»: «%1» не целое число")
                       .arg(QLatin1String(cell));
        QTest::newRow("dotted key, the setting named as set names it")
            << QByteArray("serial,settings.run\nA1,0:30:0\n")
            << QStringLiteral("строка 2, столбец 2")
            << QStringLiteral(
                   "настройка «run»: ожидается время «чч:мм:сс» (по две цифры), а не «0:30:0»");
        // The message may end up on a terminal, where a raw escape would be obeyed; the cell is
        // therefore quoted in its printable form.
        QTest::newRow("a control character in a cell is shown replaced")
            << QByteArray("serial,address\nA1,1\x1b[2J\n") << QStringLiteral("строка 2, столбец 2")
            << QStringLiteral("«1\uFFFD[2J» не целое число");
        // An empty cell is an error and does not mean "keep the profile's value".
        QTest::newRow("empty value")
            << QByteArray("serial,address,speed\nA1,,9600\n")
            << QStringLiteral("строка 2, столбец 2") << QStringLiteral("пустое значение");
        QTest::newRow("empty serial")
            << QByteArray("serial,address\n,1\n") << QStringLiteral("строка 2")
            << QStringLiteral("пустой серийный номер");
        QTest::newRow("too few fields")
            << QByteArray("serial,address,speed\nA1,1\n") << QStringLiteral("строка 2")
            << QStringLiteral("полей 2, а в заголовке 3");
        QTest::newRow("too many fields") << QByteArray("serial,address\nA1,1,2\n")
                                         << QStringLiteral("строка 2") << QStringLiteral("полей 3");
        // Found at the end of the file, but reported at the line where the quote opens, since that
        // is where the user has to look.
        QTest::newRow("unclosed quote")
            << QByteArray("serial,address\nA1,1\n\"A2,2\n") << QStringLiteral("строка 3")
            << QStringLiteral("не закрыта");
        QTest::newRow("text after closing quote")
            << QByteArray("serial,address\n\"A1\"x,1\n") << QStringLiteral("строка 2")
            << QStringLiteral("после закрывающей кавычки");
        QTest::newRow("quote inside a field")
            << QByteArray("serial,address\nA\"1,1\n") << QStringLiteral("строка 2")
            << QStringLiteral("кавычка внутри поля");
        // The length is given explicitly here and in the next row because the data holds zero
        // bytes, and a plain literal would be cut at the first one.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFEs\0e\0r\0i\0a\0l\0", 14)
                                << QStringLiteral("строка 1") << QStringLiteral("UTF-16");
        QTest::newRow("NUL byte") << QByteArray("serial,address\nA1,1\0\n", 22)
                                  << QStringLiteral("строка 2") << QStringLiteral("нулевой байт");
        QTest::newRow("tab-separated")
            << QByteArray("serial\taddress\nA1\t1\n") << QStringLiteral("строка 1")
            << QStringLiteral(
                   "после «serial» ожидается запятая или точка с запятой, а не табуляция");
        // The expected separator is named as the one this file uses, a semicolon and not a comma.
        QTest::newRow("text after closing quote, semicolons")
            << QByteArray("serial;address\n\"A1\"x;1\n") << QStringLiteral("строка 2")
            << QStringLiteral("после закрывающей кавычки ожидается точка с запятой");
        // Both are kept as the ledger keeps them, "K\uFFFD7": one unit.
        QTest::newRow("duplicate serial in the ledger's form")
            << QByteArray("serial,address\nK\x1b"
                          "7,1\nK\x1c"
                          "7,2\n")
            << QStringLiteral("строка 3")
            << QStringLiteral("серийный номер «K\uFFFD7» уже есть в строке 2");
    }
    void badValuesFileIsRefusedNamingTheLine() {
        QFETCH(QByteArray, csv);
        QFETCH(QString, where);
        QFETCH(QString, reason);
        try {
            UnitValues::fromCsv(csv, QStringLiteral("units.csv"));
            QFAIL("accepted");
        } catch (const UnitValuesError& error) {
            const QString& message = error.message();
            // The colon after the place makes the match exact: a row that expects just a line
            // fails if the message also names a column.
            QVERIFY2(message.startsWith(QStringLiteral("Файл «units.csv», %1: ").arg(where)),
                     qPrintable(message));
            QVERIFY2(message.contains(reason), qPrintable(message));
        }
    }

    // A file with just a byte order mark and blank lines has no header, and is refused like one of
    // zero bytes.
    void emptyValuesFileIsRefused() {
        for (const QByteArray& csv : {QByteArray(), QByteArray("\xEF\xBB\xBF\n\r\n")})
            QVERIFY_THROWS_EXCEPTION(UnitValuesError,
                                     UnitValues::fromCsv(csv, QStringLiteral("units.csv")));
    }
};

QTEST_GUILESS_MAIN(TestUnitValues)
#include "tst_unitvalues.moc"
