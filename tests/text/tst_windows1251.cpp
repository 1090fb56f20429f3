// Windows-1251 by our own table: every byte, against the code page as Qt's ICU codec knows it
// where the build has one, and the letters a Russian values file holds in any build.
#include "Windows1251.h"

#include <QStringDecoder>
#include <QTest>

class TestWindows1251 : public QObject {
    Q_OBJECT

private slots:
    void lettersAndSigns() {
        QCOMPARE(fromWindows1251("serial;\xCA\xD0-1\r\n"), QStringLiteral("serial;КР-1\r\n"));
        QCOMPARE(fromWindows1251("\xC0\xDF\xE0\xFF\xA8\xB8\xB9\xAB\xBB\x96\x97"),
                 QStringLiteral("АЯаяЁё№«»–—"));
        QCOMPARE(fromWindows1251(QByteArray("\0\x7F", 2)), QString::fromLatin1("\0\x7F", 2));
    }

    void everyByteAsTheCodePage() {
        QStringDecoder icu("windows-1251");
        if (!icu.isValid())
            QSKIP("this Qt has no Windows-1251 of its own to compare with");
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += char(b);
        const QString ours = fromWindows1251(all);
        const QString theirs = icu.decode(all);
        QCOMPARE(ours.size(), 256);
        for (int b = 0; b < 256; ++b)
            QVERIFY2(ours.at(b) == theirs.at(b), qPrintable(QString::number(b, 16)));
    }
};

QTEST_GUILESS_MAIN(TestWindows1251)
#include "tst_windows1251.moc"
