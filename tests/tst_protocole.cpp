// The rules of the protocol that need neither a port nor a window: which
// received line identifies the motor, and what the panel makes of a model
// name.
#include "controleur.h"

#include <QTest>

class TestProtocole : public QObject
{
    Q_OBJECT

private slots:
    void identificationReply_data();
    void identificationReply();
    void modelTable_data();
    void modelTable();
};

void TestProtocole::identificationReply_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name"); // null: not an identification reply

    QTest::newRow("KVR-30") << "ECU: KVR-30"
                            << "KVR-30";
    QTest::newRow("KVR-30-XERA") << "ECU: KVR-30-XERA"
                                 << "KVR-30-XERA";
    QTest::newRow("KVR-20") << "ECU: KVR-20"
                            << "KVR-20";
    QTest::newRow("KVR-75") << "ECU: KVR-75"
                            << "KVR-75";
    QTest::newRow("lower case, name as received") << "ecu: kvr-20"
                                                  << "kvr-20";
    QTest::newRow("mixed case, no blank") << "eCu:X1"
                                          << "X1";
    QTest::newRow("text before the marker") << "Model ECU: X1"
                                            << "X1";
    QTest::newRow("marker inside a word") << "XECU:Y"
                                          << "Y";
    QTest::newRow("name after the first colon") << "ID: ECU: KVR-20"
                                                << "ECU: KVR-20";
    QTest::newRow("later colons stay in the name") << "ECU: KVR-20: rev 3"
                                                   << "KVR-20: rev 3";
    QTest::newRow("empty name") << "ECU:"
                                << "";
    QTest::newRow("only white space after the colon") << "ECU: \t "
                                                      << "";
    QTest::newRow("name trimmed of white space") << QStringLiteral("ECU:\t\u00a0KVR-75\u3000\x1f") << "KVR-75";
    QTest::newRow("line not trimmed yet") << "\t ECU: KVR-30 \t"
                                          << "KVR-30";
    QTest::newRow("inner white space kept") << "ECU: ZX-9  proto"
                                            << "ZX-9  proto";
    QTest::newRow("no colon: only shown") << "ECU X1" << QString();
    QTest::newRow("blank before the colon") << "ECU : KVR-20" << QString();
    QTest::newRow("model name alone") << "KVR-20" << QString();
    QTest::newRow("other reply") << "STATE run=1 speed=120" << QString();
    QTest::newRow("empty line") << "" << QString();
}

void TestProtocole::identificationReply()
{
    QFETCH(QString, line);
    QFETCH(QString, name);

    const std::optional<QString> found = modele_identifie(line);
    QCOMPARE(found.has_value(), !name.isNull());
    if (found) {
        QCOMPARE(*found, name);
        // An empty name is still a name: the window is told of it.
        QVERIFY(!found->isNull());
    }
}

void TestProtocole::modelTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("recognised");

    const QString icon30 = QStringLiteral("app_icon_kvr30.ico");
    const QString icon20 = QStringLiteral("app_icon_kvr20.ico");
    const QString icon75 = QStringLiteral("app_icon_kvr75.ico");

    QTest::newRow("KVR-30") << "KVR-30" << 250 << icon30 << true;
    // Row 1 matches first; both rows hold the same values.
    QTest::newRow("KVR-30-XERA") << "KVR-30-XERA" << 250 << icon30 << true;
    QTest::newRow("KVR-20") << "KVR-20" << 380 << icon20 << true;
    QTest::newRow("KVR-75") << "KVR-75" << 250 << icon75 << true;
    QTest::newRow("lower case") << "kvr-20" << 380 << icon20 << true;
    QTest::newRow("white space at the ends") << QStringLiteral("\t kvr-75\u00a0") << 250 << icon75 << true;
    QTest::newRow("key inside a longer name: KVR-200") << "KVR-200" << 380 << icon20 << true;
    QTest::newRow("key inside a longer name: KVR-300") << "KVR-300" << 250 << icon30 << true;
    QTest::newRow("key inside a longer name: KVR-750") << "KVR-750" << 250 << icon75 << true;
    QTest::newRow("name after the first colon") << "ECU: KVR-20" << 380 << icon20 << true;
    // The table's order decides, not the order in the name.
    QTest::newRow("two keys: the earlier row wins") << "KVR-20/KVR-30" << 250 << icon30 << true;
    QTest::newRow("two keys, other way round") << "KVR-75 KVR-20" << 380 << icon20 << true;
    QTest::newRow("unknown model") << "XYZ" << 250 << icon30 << false;
    QTest::newRow("text before the marker") << "X1" << 250 << icon30 << false;
    QTest::newRow("key broken by a blank") << "KVR 20" << 250 << icon30 << false;
    QTest::newRow("key cut short") << "KVR-2" << 250 << icon30 << false;
    QTest::newRow("empty name") << "" << 250 << icon30 << false;
}

void TestProtocole::modelTable()
{
    QFETCH(QString, name);
    QFETCH(int, limit);
    QFETCH(QString, icon);
    QFETCH(bool, recognised);

    const ConfigMoteur config = config_moteur(name);
    QCOMPARE(config.vitesse_max, limit);
    QCOMPARE(config.icon, icon);
    QCOMPARE(config.reconnu, recognised);
}

QTEST_APPLESS_MAIN(TestProtocole)
#include "tst_protocole.moc"
