// The text rules that every unit shares: what counts as white space at the
// ends of a text.
#include "texte.h"

#include <QTest>

class TestTexte : public QObject
{
    Q_OBJECT

private slots:
    void trimming_data();
    void trimming();
};

void TestTexte::trimming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    const QString sep = QString(QChar(28)) + QChar(29) + QChar(30) + QChar(31);
    const QString nbsp = QStringLiteral("\u00a0");
    const QString zwsp = QStringLiteral("\u200b");
    QTest::newRow("tabs") << "\t\tECU: KVR-30\t"
                          << "ECU: KVR-30";
    QTest::newRow("CR LF and spaces") << " \r\nKVR-20 \r\n"
                                      << "KVR-20";
    QTest::newRow("no-break space") << nbsp + "KVR-75" + nbsp << "KVR-75";
    QTest::newRow("line and paragraph separators") << QStringLiteral("\u2028KVR-75\u2029") << "KVR-75";
    QTest::newRow("ideographic space") << QStringLiteral("\u3000KVR-75\u3000") << "KVR-75";
    QTest::newRow("next line") << QStringLiteral("\u0085KVR-75\u0085") << "KVR-75";
    QTest::newRow("information separators") << sep + "KVR-75" + sep << "KVR-75";
    QTest::newRow("inner white space kept") << " a \t" + nbsp + sep + "b "
                                            << "a \t" + nbsp + sep + "b";
    QTest::newRow("escape is not white space") << "\x1b"
                                                  "KVR\x1b"
                                               << "\x1b"
                                                  "KVR\x1b";
    QTest::newRow("zero-width space is not white space") << zwsp + "KVR" + zwsp << zwsp + "KVR" + zwsp;
    QTest::newRow("only white space") << "\t " + nbsp + sep + QStringLiteral("\u3000") << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTexte::trimming()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(retirer_blancs(text), trimmed);
}

QTEST_APPLESS_MAIN(TestTexte)
#include "tst_texte.moc"
