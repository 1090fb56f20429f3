// The report-descriptor parser on descriptors as devices send them, and on broken ones.
#include "Descriptors.h"
#include "ReportDescriptor.h"

#include <QTest>

// Feeds descriptor bytes to the parser and compares the layout it reports, using no device, file
// or shared state. Most checks are table rows that go through layoutOf, and one test calls
// parseReportDescriptor directly to see the bit counts per report. A well-formed descriptor gives
// the longest report in each direction, in bytes and with the ID byte counted. A broken one must
// give kUnknownReportLength both ways instead of a partial result.
class TestReportDescriptor : public QObject {
    Q_OBJECT

private:
    // Passes the array's own storage with its exact size, so a parser that trusts an item's length
    // beyond that size would read outside it.
    static ReportLayout layoutOf(const QByteArray& descriptor) {
        return reportLayoutFromDescriptor(reinterpret_cast<const uint8_t*>(descriptor.constData()),
                                          size_t(descriptor.size()));
    }

private slots:
    // A length is the report's bits rounded up to bytes, plus one for the ID. The mouse has 3 + 5
    // + 16 = 24 input bits, so 3 + 1 = 4. A direction without any report is 0, not 1.
    void layout_data() {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        QTest::addColumn<bool>("numbered");

        QTest::newRow("vendor page, 64 bytes each way")
            << descriptors::vendor64() << 65 << 65 << false;
        QTest::newRow("longer output report")
            << descriptors::vendorLongOutput() << 65 << 129 << false;
        // Report 1: 8 bytes in; report 2: 16 bytes in and out. The largest of each counts.
        QTest::newRow("numbered reports") << QByteArray::fromHex("0600ff0901a101"
                                                                 "85017508950809028102"
                                                                 "850295100902810209039102"
                                                                 "c0")
                                          << 17 << 17 << true;
        // A boot mouse: 3 button bits, 5 padding bits, X and Y bytes; no output report.
        QTest::newRow("bits packed into bytes, no output")
            << QByteArray::fromHex("05010902a1010901a100"
                                   "05091901290315002501950375018102950175058101"
                                   "0501093009311581257f750895028106"
                                   "c0c0")
            << 4 << 0 << false;
        // Push keeps Report Size 8, the inner items use 16; Pop brings 8 back for the output.
        QTest::newRow("push and pop")
            << QByteArray::fromHex("0600ff0901a1017508"
                                   "a4751095048102b4" // Push, Size 16, Count 4, Input, Pop
                                   "95049102c0")      // Count 4, Output
            << 9 << 5 << false;
        // Feature reports and a long item change neither length.
        QTest::newRow("feature report and long item")
            << QByteArray::fromHex("0600ff0901a10175089540810291029580b102"
                                   "fe020000ab"
                                   "c0")
            << 65 << 65 << false;
    }

    // In the push and pop row, 4 items of 16 bits give 8 + 1 = 9 bytes in, and 4 of 8 bits give 4
    // + 1 = 5 out. A parser that ignored Pop would give 9 for both.
    void layout() {
        QFETCH(QByteArray, descriptor);
        QFETCH(int, input);
        QFETCH(int, output);
        QFETCH(bool, numbered);
        const ReportLayout layout = layoutOf(descriptor);
        QCOMPARE(layout.inputLength, input);
        QCOMPARE(layout.outputLength, output);
        QCOMPARE(layout.numberedReports, numbered);
    }

    void perReportBits() {
        // Report Size and Report Count hold until they are changed: the output of report 1 sets a
        // count of 4 and keeps size 8, hence 32 bits.
        const QByteArray descriptor =
            QByteArray::fromHex("0600ff0901a101"
                                "850175089508810295049102" // report 1: 64 bits in, 32 out
                                "85027501950cb102"         // report 2: 12 bits of feature
                                "c0");
        const auto parsed = parseReportDescriptor(
            reinterpret_cast<const uint8_t*>(descriptor.constData()), size_t(descriptor.size()));
        // Parsing can fail, so the result is tested before it is dereferenced.
        QVERIFY(parsed);
        // Reports are looked up by their ID, not by position: two entries, under 1 and 2.
        QCOMPARE(parsed->reports.size(), size_t(2));
        QCOMPARE(parsed->reports.at(1).input, uint64_t(64));
        QCOMPARE(parsed->reports.at(1).output, uint64_t(32));
        // Bits are kept exact at this level: 12 is not rounded up to 16.
        QCOMPARE(parsed->reports.at(2).feature, uint64_t(12));
        // A report that exists but has no items in a direction holds 0 there.
        QCOMPARE(parsed->reports.at(2).input, uint64_t(0));
    }

    void brokenDescriptorIsUnknown_data() {
        QTest::addColumn<QByteArray>("descriptor");
        // Several rows add one defect to this valid descriptor, so the rejection must come from
        // that defect and not from the rest.
        const QByteArray good = descriptors::vendor64();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated item")
            << good + QByteArray::fromHex("26ff"); // 2 data bytes, 1 left
        QTest::newRow("cut before end collection") << good.chopped(1);
        // The collection is already closed, so the extra end item has nothing to match.
        QTest::newRow("end collection without collection") << good + QByteArray::fromHex("c0");
        QTest::newRow("pop without push") << QByteArray::fromHex("b4") + good;
        // The HID specification reserves ID 0, so a descriptor may not declare it.
        QTest::newRow("report ID 0") << QByteArray::fromHex("8500") + good;
        // Dropping the last byte keeps the collection open, so that an input under ID 2 can follow
        // the reports that have no ID. The final c0 closes it again, leaving the mixture as the
        // sole defect.
        QTest::newRow("reports with and without ID")
            << good.chopped(1) + QByteArray::fromHex("85028102c0");
        // The items are well formed and the collection is closed, but without a main data item
        // there is no length to give.
        QTest::newRow("no report at all") << QByteArray::fromHex("0600ff0901a101c0");
        QTest::newRow("0xff bytes") << QByteArray::fromHex("ffffff");
        // The type bits of 0x0c are 3, the reserved type, and its size bits announce no data, so
        // the items after it still line up.
        QTest::newRow("reserved item type") << QByteArray::fromHex("0c") + good;
        QTest::newRow("text") << QByteArray("not a descriptor at all, just text");
        // Size and count are both 0x00ffffff, about 2.8e14 bits in all. That fits in 64 bits, so
        // it has to be refused by a limit and not by noticing an overflow.
        QTest::newRow("absurd size") << QByteArray::fromHex("a101"
                                                            "77ffffff00"
                                                            "97ffffff00"
                                                            "8102"
                                                            "c0");
    }

    void brokenDescriptorIsUnknown() {
        QFETCH(QByteArray, descriptor);
        const ReportLayout layout = layoutOf(descriptor);
        QCOMPARE(layout.inputLength, kUnknownReportLength);
        QCOMPARE(layout.outputLength, kUnknownReportLength);
        // Some rows do declare an ID before or after the defect, and even then nothing of what was
        // parsed may show.
        QVERIFY(!layout.numberedReports);
    }
};

QTEST_APPLESS_MAIN(TestReportDescriptor)
#include "tst_reportdescriptor.moc"
