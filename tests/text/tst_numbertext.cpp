// The number-text library: conversions with their exact messages on a comma and a point
// locale, the general float format, the interval splitter, the calibration arithmetic and the
// error box's full stop.
#include "CalibrationMath.h"
#include "ConversionError.h"
#include "DecimalText.h"
#include "ErrorMessage.h"
#include "FloatFormat.h"
#include "IntegerText.h"
#include "IntervalText.h"
#include "LocaleSeparator.h"

#include <QLocale>
#include <QTest>

#include <cfloat>
#include <cstring>

namespace {

// Runs `call` and returns the ConversionError's message, or "<no error>".
template <typename Call> QString errorOf(Call call) {
    // Just ConversionError is caught. An exception of another type leaves errorOf and is never
    // mistaken for an expected refusal.
    try {
        call();
    } catch (const ConversionError& error) {
        return error.message();
    }
    // The marker stands in for a message when nothing was thrown, so a conversion that wrongly
    // succeeds shows up in the QCOMPARE output as "<no error>" against the expected text.
    return QStringLiteral("<no error>");
}

// Copies the in-memory bytes of the float, low byte first, so that a conversion can be compared
// bit for bit. 1.5f is 0x3FC00000 and comes out as 00 00 C0 3F.
QByteArray singleBytes(float value) {
    QByteArray bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value); // the test host is little-endian like the wire
    return bytes;
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs each test with the slot of the
// same name plus _data, running the test once for each row. Renaming one of the pair without the
// other breaks that link.
class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and before each data row. It undoes the locale set by the previous row
    // and gives a comma as decimal separator to the tests that set no locale of their own, such as
    // singleConversion with its "1,5".
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    // The default locale belongs to the whole process, so it is put back to the C locale once all
    // tests have run.
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void strToIntAccepts_data();
    void strToIntAccepts();
    void strToIntRefuses_data();
    void strToIntRefuses();

    void strToFloatAccepts_data();
    void strToFloatAccepts();
    void strToFloatRefuses_data();
    void strToFloatRefuses();
    void strToFloatIgnoresProcessCLocale();

    void generalFormat_data();
    void generalFormat();
    void generalFormatRoundTripsSingles();

    void twoDigitFormat_data();
    void twoDigitFormat();

    void splitInterval_data();
    void splitInterval();
    void intervalItemErrors();

    void correctedCoefficient_data();
    void correctedCoefficient();
    void quotientFaults_data();
    void quotientFaults();
    void truncateOutOfRange();

    void singleConversion_data();
    void singleConversion();
    void singleOverflow_data();
    void singleOverflow();

    void errorBoxText_data();
    void errorBoxText();
};

void TestNumberText::strToIntAccepts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "19200" << 19200;
    // Leading spaces are skipped, but a trailing one is refused in the table of refusals, so
    // callers cannot count on the text being trimmed.
    QTest::newRow("leading spaces") << "   42" << 42;
    QTest::newRow("plus") << "+7" << 7;
    QTest::newRow("minus") << "-300" << -300;
    QTest::newRow("leading zeros") << "05" << 5;
    QTest::newRow("int max") << "2147483647" << 2147483647;
    // The lowest int is written as a subtraction because 2147483648 is too big for an int literal
    // and the minus sign is applied after the literal is read.
    QTest::newRow("int min") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("many leading zeros") << "000000000000000012" << 12;
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("0x hex") << "0xff" << 255;
    // The prefix and the digits may be in either case: A is 10 and B is 11, so 10 * 16 + 11 = 171.
    QTest::newRow("0X hex") << "0XaB" << 171;
    // The sign comes before the hex prefix and applies to the finished number: $10 is 16, then
    // negated to -16.
    QTest::newRow("negative hex") << "-$10" << -16;
    // Hex text is taken as a 32-bit pattern, so values above the int maximum wrap to negative
    // ones. Decimal text gets no such treatment: 2147483648 is refused below, although 0x80000000,
    // the same number, is accepted here.
    QTest::newRow("hex all ones wraps") << "$FFFFFFFF" << -1;
    QTest::newRow("hex sign bit") << "0x80000000" << int(-2147483647 - 1);
    // The limit for hex is on the value and not on the number of digits: leading zeros beyond
    // eight digits do no harm.
    QTest::newRow("hex leading zeros") << "$000000000001" << 1;
}

void TestNumberText::strToIntAccepts() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(StrToInt(text), value);
}

void TestNumberText::strToIntRefuses_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces only") << "   ";
    QTest::newRow("letters") << "abc";
    // Spaces are allowed before the number but not after it, nor between the sign and the digits.
    QTest::newRow("trailing space") << "12 ";
    QTest::newRow("inner space") << "1 2";
    QTest::newRow("sign only") << "-";
    QTest::newRow("space after sign") << "- 1";
    QTest::newRow("double sign") << "+-1";
    QTest::newRow("decimal point") << "1.5";
    // One above the int maximum and, in the next row, one below the minimum: the range check must
    // be exact at both ends and must not wrap.
    QTest::newRow("decimal above max") << "2147483648";
    QTest::newRow("decimal below min") << "-2147483649";
    QTest::newRow("huge") << "99999999999999999999999";
    // Nine hex digits with a leading 1 need 33 bits, one more than the pattern can hold, so this
    // is refused and not cut to zero.
    QTest::newRow("hex beyond 32 bits") << "$100000000";
    // A prefix with no digit after it is no number, just as a sign alone is none.
    QTest::newRow("dollar only") << "$";
    QTest::newRow("0x only") << "0x";
    QTest::newRow("hex digit in decimal") << "12A";
    QTest::newRow("bad hex digit") << "$1G";
    // The skipping of leading blanks covers the space character and not the tab.
    QTest::newRow("tab before") << "\t1";
    // Unicode counts this character and the full-width one in the next row as digits, so a check
    // built on QChar::isDigit would let them through. The reader takes ASCII digits.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0661"); // ARABIC-INDIC ONE
    QTest::newRow("full-width digit") << QString::fromUtf8("\uff11");
}

void TestNumberText::strToIntRefuses() {
    QFETCH(QString, text);
    // The message must quote the text exactly as it was given, with its spaces: "12 " is reported
    // as '12 ' and the empty text as ''.
    QCOMPARE(errorOf([&] { StrToInt(text); }),
             QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// Each row carries its locale, because the decimal separator depends on it. The expected values
// are long double literals, so the table needs a compiler whose long double has the extended range
// and a 64-bit mantissa.
void TestNumberText::strToFloatAccepts_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<long double>("value");
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale c = QLocale::c();
    QTest::newRow("ru integer") << ru << "75" << 75.0L;
    QTest::newRow("ru comma") << ru << "0,001" << 0.001L;
    QTest::newRow("ru spaces around") << ru << "  -1,5  " << -1.5L;
    QTest::newRow("ru plus") << ru << "+2,25" << 2.25L;
    QTest::newRow("ru leading comma") << ru << ",5" << 0.5L;
    QTest::newRow("ru trailing comma") << ru << "5," << 5.0L;
    // A separator with no digits on either side reads as zero, with or without a sign. Without the
    // separator, a lone sign is refused.
    QTest::newRow("ru comma alone") << ru << "," << 0.0L;
    QTest::newRow("ru minus comma") << ru << "-," << 0.0L;
    QTest::newRow("ru exponent") << ru << "1,5E3" << 1500.0L;
    QTest::newRow("ru small exponent") << ru << "25e-3" << 0.025L;
    QTest::newRow("ru exponent plus") << ru << "1e+2" << 100.0L;
    // The largest extended value is about 1.19e4932, so this still fits, while 1e4933 in the table
    // of refusals does not.
    QTest::newRow("ru near extended max") << ru << "1e4932" << 1e4932L;
    // The smallest extended value is near 3.6e-4951. Anything far below it becomes zero without an
    // error, unlike overflow, which is refused.
    QTest::newRow("ru underflow reads zero") << ru << "1e-5000" << 0.0L;
    // The same underflow reached through digits: 5000 zeros after the comma and then a 1 make
    // 1e-5001, with no exponent in the text.
    QTest::newRow("ru underflow by zeros") << ru << "0," + QString(5000, u'0') + "1" << 0.0L;
    // Zero times any power of ten is zero, so a huge exponent must not be refused before the
    // digits have been looked at.
    QTest::newRow("ru zero huge exponent") << ru << "0e99999" << 0.0L;
    QTest::newRow("c point") << c << "0.001" << 0.001L;
    QTest::newRow("c exponent") << c << "-2.5E-7" << -2.5e-7L;
    // Exact rounding of a long mantissa to the 64-bit mantissa.
    QTest::newRow("c long mantissa")
        << c << "3.14159265358979323846264338327950288" << 3.14159265358979323846264338327950288L;
}

void TestNumberText::strToFloatAccepts() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(long double, value);
    // Set before the call because the reader takes its separator from the default locale. init()
    // restores the Russian one before the next row.
    QLocale::setDefault(locale);
    const long double read = StrToFloat(text);
    // Exact: the same decimal text goes through the compiler's correctly rounded conversion.
    QVERIFY2(read == value, qPrintable(QString::number(double(read), 'g', 20)));
}

void TestNumberText::strToFloatRefuses_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale c = QLocale::c();
    QTest::newRow("ru empty") << ru << "";
    QTest::newRow("ru blanks") << ru << "   ";
    // The point is not accepted as a second choice: under a comma locale it is an error, and under
    // the point locale the comma is one too.
    QTest::newRow("ru point") << ru << "0.001";
    QTest::newRow("ru two commas") << ru << "1,2,3";
    // The no-break space is a digit group separator in Russian number formatting. Groups are
    // refused on input under both locales, as the last row shows for "1,000.5".
    QTest::newRow("ru group separator") << ru << QString::fromUtf8("1\u00a0000");
    QTest::newRow("ru letter") << ru << "12a";
    QTest::newRow("ru sign only") << ru << "-";
    // An exponent needs digits before it, and the two rows that follow show that it needs digits
    // after it as well.
    QTest::newRow("ru exponent only") << ru << "E5";
    QTest::newRow("ru exponent without digits") << ru << "1E";
    QTest::newRow("ru exponent sign only") << ru << "1e-";
    QTest::newRow("ru space inside") << ru << "1 5";
    QTest::newRow("ru tab") << ru << "\t1";
    QTest::newRow("ru beyond extended") << ru << "1e4933";
    // A 1 followed by 5000 zeros is 1e5000, so overflow must be noticed even when the text has no
    // exponent.
    QTest::newRow("ru beyond by digits") << ru << "1" + QString(5000, u'0');
    // The C function strtold reads "inf", "NaN" and hex floats as numbers. These three rows fail
    // if text reaches such a function without its characters being checked first.
    QTest::newRow("ru inf word") << ru << "inf";
    QTest::newRow("ru nan word") << ru << "NaN";
    QTest::newRow("ru hex float") << ru << "0x1p3";
    QTest::newRow("c comma") << c << "0,001";
    QTest::newRow("c group separator") << c << "1,000.5";
}

void TestNumberText::strToFloatRefuses() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(errorOf([&] { StrToFloat(text); }),
             QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

void TestNumberText::strToFloatIgnoresProcessCLocale() {
    // Qt applications run with LC_NUMERIC from the environment; a comma locale there must not
    // change how the normalised text is read.
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // Copied into a QByteArray because a later setlocale call may overwrite the string that the
    // first one returned.
    const QByteArray saved = previous ? QByteArray(previous) : QByteArray("C");
    // A failed setlocale returns null and changes nothing, so the names are tried in turn until
    // one is installed. If none is, the test is skipped with the C locale still as it was.
    if (!setlocale(LC_NUMERIC, "ru_RU.UTF-8") && !setlocale(LC_NUMERIC, "de_DE.UTF-8") &&
        !setlocale(LC_NUMERIC, "Russian_Russia.1251")) // the name on Windows
        QSKIP("no comma locale installed for the C library");
    // Both results are collected while the comma locale is active and checked later. Qt's default
    // locale is Russian here through init(), so the text itself uses a comma too.
    const long double read = StrToFloat(QStringLiteral("1,5"));
    const QString shown = FloatToStrGeneral(2.5L);
    // Restored before the checks, because a failing QVERIFY or QCOMPARE returns from the function
    // at once and would leave the changed locale to the tests that follow.
    setlocale(LC_NUMERIC, saved.constData());
    QVERIFY(read == 1.5L);
    QCOMPARE(shown, QStringLiteral("2,5"));
}

// The rows fix one rule: round to 15 significant digits, then use plain notation from 1e-5 up to
// but not including 1e15 and an exponent outside that range. Trailing zeros are dropped, and the
// exponent has neither a plus sign nor padding.
void TestNumberText::generalFormat_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<long double>("value");
    QTest::addColumn<QString>("text");
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale c = QLocale::c();
    QTest::newRow("75") << c << 75.0L << "75";
    QTest::newRow("zero") << c << 0.0L << "0";
    // The sign of a negative zero is dropped, so the user never sees "-0".
    QTest::newRow("negative zero") << c << -0.0L << "0";
    // The float nearest to 0.1 is 0.10000000149011611..., and widening it to long double keeps
    // that error. Fifteen digits are enough to show it, so the text is not "0.1".
    QTest::newRow("single 0.1") << c << static_cast<long double>(0.1f) << "0.100000001490116";
    QTest::newRow("single 0.1 ru") << ru << static_cast<long double>(0.1f) << "0,100000001490116";
    // Zeros before the first significant digit do not count toward the 15, which is why this text
    // is longer than the one for 0.1.
    QTest::newRow("single 0.001") << c << static_cast<long double>(0.001f) << "0.00100000004749745";
    QTest::newRow("negative fraction") << ru << -1.5L << "-1,5";
    // The lower border of plain notation: 1e-5 is still written out, and 1e-6 in the next row gets
    // an exponent.
    QTest::newRow("1e-5 fixed") << c << 1e-5L << "0.00001";
    QTest::newRow("1e-6 scientific") << c << 1e-6L << "1E-6";
    QTest::newRow("-2.5e-7") << ru << -2.5e-7L << "-2,5E-7";
    QTest::newRow("1e20") << c << 1e20L << "1E20";
    QTest::newRow("1.5e20") << ru << 1.5e20L << "1,5E20";
    QTest::newRow("15 digits fixed") << c << 123456789012345.0L << "123456789012345";
    QTest::newRow("1e15 scientific") << c << 1e15L << "1E15";
    // The notation is chosen after rounding. The value is below 1e15, but at 15 digits it rounds
    // up to 1e15 and so needs the exponent form. Choosing by the unrounded value would print 16
    // digits.
    QTest::newRow("rounds up to 1e15") << c << 999999999999999.9L << "1E15";
    // The sixteenth digit, 6, rounds the fifteenth up from 5 to 6.
    QTest::newRow("rounds to 15 digits") << c << 1234567890123456.0L << "1.23456789012346E15";
    // The same order matters at the lower border: the value is a little under 1e-5, rounds up to
    // it, and is then written in plain notation.
    QTest::newRow("rounds up to 1e-5") << c << 0.0000099999999999999999L << "0.00001";
    // Russian number formatting would normally group the digits. The output must have no groups,
    // since StrToFloat refuses them.
    QTest::newRow("no group separator") << ru << 1234567.0L << "1234567";
    QTest::newRow("big exponent") << c << 1e4000L << "1E4000";
    // Infinities and NaN have fixed names. They are for display: StrToFloat refuses such words.
    QTest::newRow("inf") << c << static_cast<long double>(INFINITY) << "INF";
    QTest::newRow("-inf") << c << -static_cast<long double>(INFINITY) << "-INF";
    QTest::newRow("nan") << c << static_cast<long double>(NAN) << "NAN";
}

void TestNumberText::generalFormat() {
    QFETCH(QLocale, locale);
    QFETCH(long double, value);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(FloatToStrGeneral(value), text);
}

void TestNumberText::generalFormatRoundTripsSingles() {
    // What the dialog shows of a module's float reads back to the same float.
    for (float f : {0.1f, 0.001f, 75.0f, 3.4e38f, 1.17549435e-38f, 1e-45f, 123456.789f}) {
        // Writing, reading and narrowing are chained under the Russian locale from init(), so the
        // two directions must agree on the comma. The list includes the smallest normal float, the
        // smallest subnormal (1e-45f) and a value near the top of the range, and none of them may
        // raise an overflow.
        const float back = ToSingleChecked(StrToFloat(FloatToStrGeneral(f)));
        QCOMPARE(back, f);
    }
}

void TestNumberText::twoDigitFormat_data() {
    QTest::addColumn<unsigned>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0u << "00";
    QTest::newRow("5") << 5u << "05";
    QTest::newRow("30") << 30u << "30";
    // Two digits is the least width, not the greatest: 5 is padded to "05", but 200 keeps all its
    // digits.
    QTest::newRow("200") << 200u << "200";
}

void TestNumberText::twoDigitFormat() {
    QFETCH(unsigned, value);
    QFETCH(QString, text);
    QCOMPARE(FormatTwoDigits(value), text);
}

// Colons and blanks both separate items, but differently. Blanks around a colon add nothing, while
// each colon closes an item even if it is empty. The rows pin the cases where the two meet.
void TestNumberText::splitInterval_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("leading blank") << " 05:30:00" << QStringList{"05", "30", "00"};
    QTest::newRow("three hour digits") << "120:00:00" << QStringList{"120", "00", "00"};
    // A blank between digits splits them, so this text gives four items and the minutes move one
    // place along: item 1 is "2" and not "30".
    QTest::newRow("blank inside hours") << "1 2:30:00" << QStringList{"1", "2", "30", "00"};
    // A colon as the very last character opens one more, empty item. With a blank after it, as in
    // "12: " below, that item does not appear.
    QTest::newRow("colon last") << "12:" << QStringList{"12", ""};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << "  \t" << QStringList{};
    QTest::newRow("colon first") << ":5" << QStringList{"", "5"};
    QTest::newRow("empty middle") << "1::2" << QStringList{"1", "", "2"};
    QTest::newRow("colon then blank at end") << "12: " << QStringList{"12"};
    // Blanks between two colons leave a single empty item, not one for each blank.
    QTest::newRow("blank minutes") << "  5:  :00" << QStringList{"5", "", "00"};
    // Characters below the space count as blanks. The string is built from pieces because the
    // character with code 1 has no readable form.
    QTest::newRow("control chars separate")
        << QStringLiteral("1") + QChar(1) + QStringLiteral("2") << QStringList{"1", "2"};
}

void TestNumberText::splitInterval() {
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(SplitIntervalText(text), items);
}

void TestNumberText::intervalItemErrors() {
    const QStringList items = SplitIntervalText(QStringLiteral("12:"));
    // Items are "12" and "", so the three calls here meet a number, an empty item and a missing
    // one. The last two must give different messages.
    QCOMPARE(IntervalItem(items, 0), 12);
    // An item that exists but is empty goes through the integer conversion and gets its message,
    // with nothing between the quotes.
    QCOMPARE(errorOf([&] { IntervalItem(items, 1); }),
             QStringLiteral("'' is not a valid integer value"));
    QCOMPARE(errorOf([&] { IntervalItem(items, 2); }),
             QStringLiteral("List index out of bounds (2)"));
    // With an empty list even index 0 is out of bounds, so blank text leads to this message and
    // not to the integer one.
    QCOMPARE(errorOf([] { IntervalItem(QStringList{}, 0); }),
             QStringLiteral("List index out of bounds (0)"));
    // IntervalItem sets no limit on the value: 300 is returned whole, and the mask applied here
    // keeps its low byte, 300 - 256 = 44.
    QCOMPARE(IntervalItem(SplitIntervalText(QStringLiteral("300:75:00")), 0) & 0xFF, 44);
}

void TestNumberText::correctedCoefficient_data() {
    QTest::addColumn<long double>("reference");
    QTest::addColumn<long double>("present");
    QTest::addColumn<long double>("measured");
    QTest::addColumn<qint64>("coefficient");
    QTest::newRow("1000*1000/900") << 1000.0L << 1000.0L << 900.0L << qint64(1111);
    // The formula is reference * present / measured with the fraction cut off. Feeding 1111 from
    // the first row back in gives 1000 * 1111 / 900 = 1234.4, hence 1234.
    QTest::newRow("second pass") << 1000.0L << 1111.0L << 900.0L << qint64(1234);
    QTest::newRow("100*1000/3") << 1000.0L << 100.0L << 3.0L << qint64(33333);
    // Two thirds becomes 0, so the result is truncated and not rounded to the nearest.
    QTest::newRow("2*1/3") << 1.0L << 2.0L << 3.0L << qint64(0);
    QTest::newRow("reference 0") << 0.0L << 1000.0L << 900.0L << qint64(0);
    // -2/3 goes toward zero. Rounding down would give -1.
    QTest::newRow("negative truncates to zero") << -1.0L << 2.0L << 3.0L << qint64(0);
    // The result is not cut to 16 bits at this stage: 70000 stays 70000 and does not wrap to 4464.
    QTest::newRow("beyond 16 bits") << 70000.0L << 1.0L << 1.0L << qint64(70000);
    // The product first: 27 * (7/3) in extended precision is just below 63 and truncates to 62.
    QTest::newRow("product first") << 27.0L << 7.0L << 3.0L << qint64(63);
}

void TestNumberText::correctedCoefficient() {
    QFETCH(long double, reference);
    QFETCH(long double, present);
    QFETCH(long double, measured);
    QFETCH(qint64, coefficient);
    // The quotient stays a long double until TruncateQuotient turns it into an integer, so the
    // fraction is lost once, at the end.
    QCOMPARE(TruncateQuotient(CorrectedQuotient(reference, present, measured)), coefficient);
}

// The messages depend on the order of the checks: the product is judged first, then the division.
// Rows with a zero divisor show which fault wins when two are present.
void TestNumberText::quotientFaults_data() {
    QTest::addColumn<long double>("reference");
    QTest::addColumn<long double>("present");
    QTest::addColumn<long double>("measured");
    QTest::addColumn<QString>("message");
    QTest::newRow("x/0") << 1000.0L << 1000.0L << 0.0L << "Floating point division by zero";
    // Zero divided by zero is an invalid operation and not a division by zero. The product is zero
    // here because of the reference, and in the next row because of the coefficient.
    QTest::newRow("0/0 by reference")
        << 0.0L << 1000.0L << 0.0L << "Invalid floating point operation";
    QTest::newRow("0/0 by coefficient")
        << 1000.0L << 0.0L << 0.0L << "Invalid floating point operation";
    QTest::newRow("product overflows")
        << 1e4932L << 65535.0L << 900.0L << "Floating point overflow";
    // The overflow of the product is reported although the divisor is zero as well, because the
    // multiplication comes first.
    QTest::newRow("product overflows, divisor 0")
        << 1e4932L << 65535.0L << 0.0L << "Floating point overflow";
    // The product fits here. The division pushes the result to 1e4942, past the extended range, so
    // the quotient needs its own overflow check.
    QTest::newRow("quotient overflows") << 1e4932L << 1.0L << 1e-10L << "Floating point overflow";
    QTest::newRow("NaN") << static_cast<long double>(NAN) << 1.0L << 1.0L
                         << "Invalid floating point operation";
}

void TestNumberText::quotientFaults() {
    QFETCH(long double, reference);
    QFETCH(long double, present);
    QFETCH(long double, measured);
    QFETCH(QString, message);
    QCOMPARE(errorOf([&] { CorrectedQuotient(reference, present, measured); }), message);
}

void TestNumberText::truncateOutOfRange() {
    const QString invalid = QStringLiteral("Invalid floating point operation");
    // -2^63 is the lowest int64_t and must be accepted. The highest accepted input is just under
    // 2^63, because the fraction is cut off before the result has to fit.
    QCOMPARE(TruncateQuotient(-9223372036854775808.0L), std::numeric_limits<int64_t>::min());
    // This is 2^63 - 0.5, which a 64-bit mantissa holds exactly. A double would round it to 2^63
    // and turn a valid value into a refused one.
    QCOMPARE(TruncateQuotient(9223372036854775807.5L), std::numeric_limits<int64_t>::max());
    QCOMPARE(errorOf([] { TruncateQuotient(9223372036854775808.0L); }), invalid);
    // One below the minimum is also exact in extended precision, so the limit is tested at the
    // very next integer.
    QCOMPARE(errorOf([] { TruncateQuotient(-9223372036854775809.0L); }), invalid);
    // Comparisons with NaN are false, so a check that merely asks whether the value is too small
    // or too large would let it pass.
    QCOMPARE(errorOf([] { TruncateQuotient(static_cast<long double>(NAN)); }), invalid);
}

void TestNumberText::singleConversion_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The expected bytes are in the order of singleBytes, low byte first: 0x3FC00000 is written
    // 0000C03F.
    QTest::newRow("1.5") << "1,5" << QByteArray::fromHex("0000C03F");
    QTest::newRow("0.001") << "0,001" << QByteArray::fromHex("6F12833A");
    QTest::newRow("75") << "75" << QByteArray::fromHex("00009642");
    QTest::newRow("FLT_MAX") << "3,40282346638528859811704183484516925440e38"
                             << QByteArray::fromHex("FFFF7F7F");
    // Values a little above FLT_MAX are not an overflow as long as they round back to it. The
    // limit is the midpoint used in singleOverflow_data.
    QTest::newRow("just below the midpoint")
        << "3,4028235677973365e38" << QByteArray::fromHex("FFFF7F7F");
    // A value too small for a float becomes zero with no error, and the zero is a positive one.
    QTest::newRow("underflow to zero") << "1e-50" << QByteArray::fromHex("00000000");
}

void TestNumberText::singleConversion() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Both sides are turned into hex so that a mismatch prints readable bytes. The text passes
    // through StrToFloat and ToSingleChecked in turn, so a row also fails if the reading goes
    // wrong.
    QCOMPARE(singleBytes(ToSingleChecked(StrToFloat(text))).toHex(), bytes.toHex());
}

void TestNumberText::singleOverflow_data() {
    QTest::addColumn<long double>("value");
    // FLT_MAX is 2^128 - 2^104 and the next step up would be 2^128, so halfway between them lies
    // 2^128 - 2^103. A tie rounds to the even mantissa, which here means up to infinity, so the
    // midpoint itself must already be refused.
    const long double midpoint = std::ldexp(1.0L, 128) - std::ldexp(1.0L, 103);
    QTest::newRow("1e39") << 1e39L;
    QTest::newRow("-1e39") << -1e39L;
    QTest::newRow("midpoint rounds to infinity") << midpoint;
    QTest::newRow("extended max") << LDBL_MAX;
    // An infinity given as input is refused like any other value outside the range and is not
    // passed on as a float infinity.
    QTest::newRow("infinity") << static_cast<long double>(INFINITY);
}

void TestNumberText::singleOverflow() {
    QFETCH(long double, value);
    QCOMPARE(errorOf([&] { ToSingleChecked(value); }), QStringLiteral("Floating point overflow"));
}

// The last character's code is compared with 46, the code of the full stop: above it a full stop
// is added, otherwise the text stays as it is. This is no test for punctuation, so ")" (41) and
// "-" (45) get none, while "/" (47) and ":" (58) do.
void TestNumberText::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // Empty text has no last character to look at and must stay empty rather than become a lone
    // full stop.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "abc"
                            << "abc.";
    QTest::newRow("full stop") << "abc."
                               << "abc.";
    QTest::newRow("colon is above 46") << "x:"
                                       << "x:.";
    QTest::newRow("parenthesis is below 46") << "x)"
                                             << "x)";
    QTest::newRow("minus is 45") << "x-"
                                 << "x-";
    QTest::newRow("slash is 47") << "x/"
                                 << "x/.";
    // Cyrillic letters have codes far above 46, so they take the full stop like Latin ones.
    QTest::newRow("Cyrillic") << QString::fromUtf8("Ошибка") << QString::fromUtf8("Ошибка.");
    QTest::newRow("conversion message") << "'abc' is not a valid integer value"
                                        << "'abc' is not a valid integer value.";
}

void TestNumberText::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
