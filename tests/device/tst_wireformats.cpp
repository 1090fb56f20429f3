// The records exchanged with the module, byte by byte at their packed offsets.
#include "PayloadBlocks.h"
#include "StatusReport.h"

#include <QTest>

// Checks the packed byte layouts of three records against hand-written bytes, with no device or
// window involved. Each test fixes the layout in one direction, then converts back, so reading and
// writing cannot drift apart unnoticed. The tests share no state and can run in any order.
class TestWireFormats : public QObject {
    Q_OBJECT

private slots:
    // Fields at unaligned offsets, little-endian, with the top bit set where it matters.
    void statusReportFields() {
        std::array<uint8_t, 64> d{};
        const uint8_t baud[] = {0x00, 0x4B, 0x00, 0x00};      // 19200
        const uint8_t counter[] = {0xFF, 0xFF};               // 65535 at 21
        const uint8_t voltage[] = {0xFE, 0xFF, 0xFF, 0xFF};   // -2 at 23
        const uint8_t threshold[] = {0xD4, 0x30, 0x00, 0x00}; // 12500 at 27
        const uint8_t shunt[] = {0x00, 0x00, 0xC0, 0x3F};     // 1.5f at 40
        std::copy(std::begin(baud), std::end(baud), d.begin());
        std::copy(std::begin(counter), std::end(counter), d.begin() + 21);
        std::copy(std::begin(voltage), std::end(voltage), d.begin() + 23);
        std::copy(std::begin(threshold), std::end(threshold), d.begin() + 27);
        std::copy(std::begin(shunt), std::end(shunt), d.begin() + 40);
        // Low byte first: 0x84, 0x03 is 0x0384 = 900 for Current, and 0xD2, 0x04 is 0x04D2 = 1234
        // for CurrentCoef.
        d[16] = 7, d[17] = 1, d[31] = 1, d[36] = 0x84, d[37] = 0x03, d[38] = 0xD2, d[39] = 0x04;
        d[62] = 13, d[63] = 13;
        const TStatusReport r = TStatusReport::fromBytes(d.data());
        QCOMPARE(r.BaudRate, 19200);
        QCOMPARE(r.PortCounter, uint16_t(65535));
        QCOMPARE(r.Voltage, -2);
        QCOMPARE(r.VoltageThreshold, 12500);
        QCOMPARE(r.ShuntCurrentMax, 1.5f);
        QCOMPARE(r.ModbusAddress, uint8_t(7));
        QCOMPARE(r.SleepMode, uint8_t(1));
        QCOMPARE(r.WakeLamp, uint8_t(1));
        QCOMPARE(r.Current, uint16_t(900));
        QCOMPARE(r.CurrentCoef, uint16_t(1234));
        QCOMPARE(r.EndMark, uint8_t(13));
        QCOMPARE(r.StatusMark, uint8_t(13));
        // Bytes not set above stay zero, so a field written back at a wrong offset or width shows
        // up here too.
        QCOMPARE(r.toBytes(), d);
    }

    void settingsBlockBytes() {
        // Four bytes of -1, eight single bytes, then 40000 = 0x9C40 in four bytes fill all 16.
        TSettingsBlock b{-1, 5, 30, 0, 120, 0, 9, 44, 1, 40000};
        const std::array<uint8_t, 16> expected{0xFF, 0xFF, 0xFF, 0xFF, 5,    30,   0, 120,
                                               0,    9,    44,   1,    0x40, 0x9C, 0, 0};
        QCOMPARE(b.toBytes(), expected);
        // A round trip alone would miss the same mistake made in both directions; the comparison
        // before it rules that out.
        QCOMPARE(TSettingsBlock::fromBytes(expected.data()).toBytes(), expected);
    }

    void shuntBlockBytes() {
        // The two-byte 1234 puts the floats at offsets 2 and 6, unaligned: 75.0f is 0x42960000,
        // 0.001f is 0x3A83126F.
        TShuntBlock b{1234, 75.0f, 0.001f};
        const std::array<uint8_t, 10> expected{0xD2, 0x04, 0x00, 0x00, 0x96,
                                               0x42, 0x6F, 0x12, 0x83, 0x3A};
        QCOMPARE(b.toBytes(), expected);
        QCOMPARE(TShuntBlock::fromBytes(expected.data()).toBytes(), expected);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestWireFormats)
#include "tst_wireformats.moc"
