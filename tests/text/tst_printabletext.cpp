// Outside text made safe to show: everything that could hide, reorder or break the text around
// it becomes U+FFFD, one per character; ordinary text, Cyrillic and emoji pass untouched.
#include "PrintableText.h"

#include <QTest>

namespace {
const QChar R = QChar::ReplacementCharacter;

// Goes through UTF-8-free code points so a row can hold any character: one above U+FFFF, such as
// 0x1F600, becomes a surrogate pair, two QChars in the string.
QString fromUcs4(std::initializer_list<char32_t> codes) {
    QString s;
    for (char32_t c : codes)
        s += QString::fromUcs4(&c, 1);
    return s;
}
} // namespace

class TestPrintableText : public QObject {
    Q_OBJECT

private slots:
    void replaced_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The mark as a string, so that rows can join it to plain literals with +.
        const QString r(R);
        QTest::newRow("plain and Cyrillic") << "КОРЛ-7 serial 12"
                                            << "КОРЛ-7 serial 12";
        QTest::newRow("printable ASCII alone")
            << " /dev/hidraw3 ~!\"#$%&'()*+,-.09:;<=>?@AZ[\\]^_`az{|}"
            << " /dev/hidraw3 ~!\"#$%&'()*+,-.09:;<=>?@AZ[\\]^_`az{|}";
        QTest::newRow("emoji pair kept")
            << fromUcs4({'a', 0x1F600, 'b'}) << fromUcs4({'a', 0x1F600, 'b'});
        // Built from a QChar, since a literal starting with a zero byte would convert to an empty
        // string.
        QTest::newRow("NUL") << QString(QChar(0)) + "x" << r + "x";
        QTest::newRow("escape sequence") << "evil\x1b[31m"
                                         << "evil" + r + "[31m";
        QTest::newRow("tab, newline, CR") << "a\tb\nc\rd"
                                          << "a" + r + "b" + r + "c" + r + "d";
        QTest::newRow("DEL and C1") << fromUcs4({0x7F, 0x85, 0x9B, 0x9F}) << QString(4, R);
        QTest::newRow("line and paragraph separators")
            << fromUcs4({'a', 0x2028, 'b', 0x2029}) << "a" + r + "b" + r;
        QTest::newRow("LRM, RLM, ALM") << fromUcs4({0x200E, 0x200F, 0x061C}) << QString(3, R);
        QTest::newRow("embeddings and overrides")
            << fromUcs4({0x202A, 0x202B, 0x202C, 0x202D, 0x202E}) << QString(5, R);
        QTest::newRow("isolates") << fromUcs4({0x2066, 0x2067, 0x2068, 0x2069}) << QString(4, R);
        // Each tag character is a surrogate pair, so the three are six QChars in the input, yet
        // three marks are expected, not six.
        QTest::newRow("tags, one mark per character")
            << fromUcs4({'f', 0xE0001, 0xE0041, 0xE007F, '.', 'j'}) << "f" + QString(3, R) + ".j";
        // The code points just before U+E0000 and just after U+E007F, which catch a range check
        // that is off by one.
        QTest::newRow("neighbours of the tag block kept")
            << fromUcs4({0xDFFFF, 0xE0080}) << fromUcs4({0xDFFFF, 0xE0080});
        QTest::newRow("lone high surrogate at the end") << "a" + QString(QChar(0xD83D)) << "a" + r;
        QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) + "b" << r + "b";
        // Both halves are present but low comes first, so they form no pair and give two marks.
        QTest::newRow("reversed pair") << QString(QChar(0xDE00)) + QChar(0xD83D) << QString(2, R);
        QTest::newRow("empty") << QString() << QString();
    }
    void replaced() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // QCOMPARE takes a null and an empty QString as equal, so the "empty" row, whose input is
        // null, needs the separate check below.
        QCOMPARE(printable(in), out);
        // Never null: a null text is NULL in the ledger, an empty one is not.
        QVERIFY(!printable(in).isNull());
    }
};

QTEST_GUILESS_MAIN(TestPrintableText)
#include "tst_printabletext.moc"
