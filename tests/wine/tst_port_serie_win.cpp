// The Win32 port layer against devices that pty_com_device.py plays on COM
// ports of a Wine prefix; the port names come in the environment.

#include "liste_ports_win.h"
#include "port_serie_win.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <windows.h>

namespace {

constexpr qint32 bauds = 115200;
constexpr int delaiEcritureMs = 500;
// Upper bound of a wait for the device; the device answers within a tick.
constexpr int patienceMs = 10000;

QString portFromEnvironment(const char *variable)
{
    return qEnvironmentVariable(variable);
}

// Everything the port receives until `needle` has arrived, or until the
// patience runs out.
QByteArray readUntil(PortSerie &port, const QByteArray &needle, qsizetype atLeast = 0)
{
    QByteArray got;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < patienceMs) {
        const qint64 waiting = port.octets_en_attente();
        if (waiting < 0)
            break;
        if (waiting > 0) {
            if (!port.lire(waiting, got))
                break;
            if (got.size() >= atLeast && (needle.isEmpty() || got.contains(needle)))
                break;
        } else {
            QThread::msleep(5);
        }
    }
    return got;
}

QByteArray command(char kind, const QByteArray &argument = {})
{
    return QByteArray(1, '\x10') + kind + argument + '\n';
}

// Sends a steering frame and waits for the device's answer line.
QByteArray ask(PortSerie &port, char kind, const QByteArray &argument = {})
{
    if (!port.ecrire(command(kind, argument)))
        return {};
    return readUntil(port, "\n").trimmed();
}

QByteArray everyByteValue()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    return all;
}

} // namespace

class TestPortSerieWin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void namesGoToTheDeviceNamespace_data();
    void namesGoToTheDeviceNamespace();
    void errorsAreClassified_data();
    void errorsAreClassified();

    void listsTheMappedPorts();
    void opensClosesAndOpensAgain();
    void bytesFromTheDeviceArriveUnchanged_data();
    void bytesFromTheDeviceArriveUnchanged();
    void readReturnsAtOnceWithNothingWaiting();
    void writesReachTheDeviceUnchanged_data();
    void writesReachTheDeviceUnchanged();
    void stuckDeviceTimesTheWriteOut();
    void missingPortIsGone_data();
    void missingPortIsGone();
    void vanishedDeviceFailsTheNextWrite();

private:
    QString m_port;
    QString m_vanishing;
};

void TestPortSerieWin::initTestCase()
{
    m_port = portFromEnvironment("KVR_WINE_PORT");
    m_vanishing = portFromEnvironment("KVR_WINE_PORT_VANISHING");
    if (m_port.isEmpty() || m_vanishing.isEmpty())
        QFAIL("no devices: run through pty_com_device.py");
}

void TestPortSerieWin::namesGoToTheDeviceNamespace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("low port") << "COM3"
                              << "\\\\.\\COM3";
    QTest::newRow("port past 9") << "COM12"
                                 << "\\\\.\\COM12";
    QTest::newRow("already a device path") << "\\\\.\\COM3"
                                           << "\\\\.\\COM3";
}

void TestPortSerieWin::namesGoToTheDeviceNamespace()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(chemin_port_windows(name), path);
}

void TestPortSerieWin::errorsAreClassified_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<CauseEchec>("cause");
    QTest::newRow("no port of that name") << quint32(ERROR_FILE_NOT_FOUND) << CauseEchec::Disparu;
    QTest::newRow("no such path") << quint32(ERROR_PATH_NOT_FOUND) << CauseEchec::Disparu;
    QTest::newRow("adapter unplugged") << quint32(ERROR_DEVICE_NOT_CONNECTED) << CauseEchec::Disparu;
    QTest::newRow("device removed") << quint32(ERROR_DEVICE_REMOVED) << CauseEchec::Disparu;
    QTest::newRow("held by another program") << quint32(ERROR_ACCESS_DENIED) << CauseEchec::Occupe;
    QTest::newRow("shared with another program") << quint32(ERROR_SHARING_VIOLATION) << CauseEchec::Occupe;
    QTest::newRow("something else") << quint32(ERROR_GEN_FAILURE) << CauseEchec::Autre;
    QTest::newRow("no failure") << quint32(ERROR_SUCCESS) << CauseEchec::Aucune;
}

void TestPortSerieWin::errorsAreClassified()
{
    QFETCH(quint32, code);
    QFETCH(CauseEchec, cause);
    QCOMPARE(cause_erreur_windows(code), cause);
    // The system's words, trimmed of the line end that FormatMessage adds.
    const QString text = texte_erreur_windows(code);
    QVERIFY(!text.isEmpty());
    QCOMPARE(text, text.trimmed());
}

void TestPortSerieWin::listsTheMappedPorts()
{
    const QList<DescriptionPort> ports = lister_ports();
    QStringList names;
    for (const DescriptionPort &port : ports)
        names << port.nom;
    QVERIFY2(contient_port(ports, m_port), qPrintable(names.join(u' ')));
    QVERIFY2(contient_port(ports, m_vanishing), qPrintable(names.join(u' ')));
    // Each port once, though two sources may know it.
    for (const QString &name : names)
        QCOMPARE(names.count(name), 1);
    // Wine's ports are in the system's map of serial devices.
    QVERIFY(contient_port(ports_du_registre(), m_port));
}

void TestPortSerieWin::opensClosesAndOpensAgain()
{
    PortSerieWin port;
    QVERIFY(!port.est_ouvert());
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QVERIFY(port.est_ouvert());
    QCOMPARE(port.echec().cause, CauseEchec::Aucune);
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    QVERIFY(port.fermer());
    QVERIFY(!port.est_ouvert());
    // Closed, it has nothing and takes nothing.
    QCOMPARE(port.octets_en_attente(), qint64(0));
    QVERIFY(!port.ecrire("x"));
    // The close let the port go: it opens again, here or in another object.
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    QVERIFY(port.fermer());
    PortSerieWin other;
    QVERIFY2(other.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(other.echec().description));
    QCOMPARE(ask(other, 'Z'), QByteArray("ok"));
}

void TestPortSerieWin::bytesFromTheDeviceArriveUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a reply line") << QByteArray("ECU:KVR-75\r\n");
    // No translation of line ends, no flow-control or end-of-file byte
    // taken by the line: every value passes.
    QTest::newRow("every byte value") << everyByteValue();
    QTest::newRow("separators in every mix") << QByteArray("A\r\n\n\rB\r\r\nC\n");
    QTest::newRow("XON XOFF and NUL") << QByteArray("\x11\x13\x00\x1a\x10", 5);
    QByteArray many;
    while (many.size() < 20000)
        many += "ECU:KVR-75 speed 1234 rpm\r\n";
    QTest::newRow("more than a read's worth") << many;
}

void TestPortSerieWin::bytesFromTheDeviceArriveUnchanged()
{
    QFETCH(QByteArray, bytes);
    PortSerieWin port;
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    QVERIFY(port.ecrire(command('S', bytes.toHex())));
    QCOMPARE(readUntil(port, {}, bytes.size()), bytes);
}

void TestPortSerieWin::readReturnsAtOnceWithNothingWaiting()
{
    PortSerieWin port;
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    QCOMPARE(port.octets_en_attente(), qint64(0));
    // A read of more than is there returns what is there, nothing, and
    // does not wait for the rest (the test would hang).
    QByteArray read;
    QVERIFY(port.lire(4096, read));
    QCOMPARE(read, QByteArray());
    QVERIFY(port.est_ouvert());
}

void TestPortSerieWin::writesReachTheDeviceUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("identification request") << QByteArray("$DM\r\n");
    QTest::newRow("a start sequence") << QByteArray("$L1\r\n$C1500\r\n$A90\r\n$O1\r\n");
    QTest::newRow("UTF-8 and controls") << QByteArray("caf\xc3\xa9\t\x00\x11\x13\x1a\xff\r\n", 14);
    QByteArray long_(4000, 'x');
    QTest::newRow("longer than a line holds at once") << long_;
}

void TestPortSerieWin::writesReachTheDeviceUnchanged()
{
    QFETCH(QByteArray, bytes);
    PortSerieWin port;
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    QVERIFY2(port.ecrire(bytes), qPrintable(port.echec().description));
    QCOMPARE(QByteArray::fromHex(ask(port, 'R')), bytes);
}

void TestPortSerieWin::stuckDeviceTimesTheWriteOut()
{
    PortSerieWin port;
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    QCOMPARE(ask(port, 'H', "3000"), QByteArray("held"));
    // Far more than the line holds while nobody reads it.
    const QByteArray flood(4 * 1024 * 1024, 'x');
    QElapsedTimer took;
    took.start();
    QVERIFY(!port.ecrire(flood));
    const qint64 elapsed = took.elapsed();
    QCOMPARE(port.echec().description, texte_erreur_windows(ERROR_TIMEOUT));
    QCOMPARE(port.echec().cause, CauseEchec::Autre);
    // Not before its deadline.
    QVERIFY2(elapsed >= delaiEcritureMs - 20, qPrintable(QString::number(elapsed)));
    QVERIFY(port.est_ouvert());
    QVERIFY(port.fermer());
    // Once the device reads again, the port serves anew.
    PortSerieWin again;
    QVERIFY2(again.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(again.echec().description));
    QCOMPARE(ask(again, 'Z'), QByteArray("ok"));
}

void TestPortSerieWin::missingPortIsGone_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no such COM port") << "COM199";
    QTest::newRow("no such device path") << "\\\\.\\COM198";
    QTest::newRow("the placeholder entry") << "Select a port";
}

void TestPortSerieWin::missingPortIsGone()
{
    QFETCH(QString, name);
    PortSerieWin port;
    QVERIFY(!port.ouvrir(name, bauds, delaiEcritureMs));
    QVERIFY(!port.est_ouvert());
    QCOMPARE(port.echec().cause, CauseEchec::Disparu);
    QVERIFY(!port.echec().description.isEmpty());
    // A later good open clears the failure.
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(port.echec().cause, CauseEchec::Aucune);
}

// Under Wine the line's hang-up shows at the next write only; the waiting
// count still reads 0.
void TestPortSerieWin::vanishedDeviceFailsTheNextWrite()
{
    PortSerieWin port;
    QVERIFY2(port.ouvrir(m_vanishing, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(ask(port, 'X'), QByteArray("bye"));
    bool failed = false;
    QElapsedTimer waited;
    waited.start();
    while (!failed && waited.elapsed() < patienceMs) {
        failed = !port.ecrire("$DM\r\n");
        if (!failed)
            QThread::msleep(20);
    }
    QVERIFY(failed);
    QVERIFY(!port.echec().description.isEmpty());
    qInfo("vanished device: %s", qPrintable(port.echec().description));
    // The layer reports; closing is its user's call.
    QVERIFY(port.est_ouvert());
    port.fermer();
    QVERIFY(!port.est_ouvert());
}

QTEST_GUILESS_MAIN(TestPortSerieWin)
#include "tst_port_serie_win.moc"
