// The Win32 port layer, and the link over it, against devices that
// pty_com_device.py plays on COM ports of a Wine prefix; the port names come
// in the environment.

#include "liste_ports_win.h"
#include "port_serie_win.h"
#include "serial_comm.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <windows.h>

namespace {

// Handed to ouvrir by the tests that use PortSerieWin directly; the link tests leave the speed to
// SerialCommunication.
constexpr qint32 bauds = 115200;
// Write deadline in milliseconds, handed to ouvrir at each direct open.
// stuckDeviceTimesTheWriteOut measures against it, and it has to stay well below the 3000 ms for
// which that test holds the device.
constexpr int delaiEcritureMs = 500;
// Upper bound of a wait for the device; the device answers within a tick.
constexpr int patienceMs = 10000;

// An unset variable gives an empty string, which initTestCase turns into a failure.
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
        // A negative count means that the port failed. The loop then ends early and the caller
        // gets what had arrived so far, so a failure shows up as a mismatch in its comparison.
        const qint64 waiting = port.octets_en_attente();
        if (waiting < 0)
            break;
        if (waiting > 0) {
            // The loop counts on lire adding to `got` rather than replacing it, since a long reply
            // may take several rounds.
            if (!port.lire(waiting, got))
                break;
            // Both conditions must hold. With an empty needle the size alone decides, and with
            // atLeast at 0 the first needle ends the wait. A round takes all that is waiting, so
            // the result may run past the needle.
            if (got.size() >= atLeast && (needle.isEmpty() || got.contains(needle)))
                break;
        } else {
            QThread::msleep(5);
        }
    }
    return got;
}

// A steering frame is the byte 0x10, a kind letter, the argument and LF. The LF ends the frame, so
// arbitrary bytes travel as hex: 'S' with "ABC\r\n" becomes 0x10, S, 4142430d0a, LF.
QByteArray command(char kind, const QByteArray &argument = {})
{
    return QByteArray(1, '\x10') + kind + argument + '\n';
}

// Sends a steering frame and waits for the device's answer line.
QByteArray ask(PortSerie &port, char kind, const QByteArray &argument = {})
{
    // A failed write gives an empty answer, which differs from each answer the tests expect, so
    // the caller's comparison reports it.
    if (!port.ecrire(command(kind, argument)))
        return {};
    return readUntil(port, "\n").trimmed();
}

// The 256 bytes 0x00 to 0xFF in rising order; values from 128 up keep their bit pattern in the
// conversion to char.
QByteArray everyByteValue()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    return all;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. Many tests share one COM port
// and return with it still open, so each relies on the destructor of the previous test's port or
// link having released it.
class TestPortSerieWin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name, before the others.
    void initTestCase();

    // Qt Test pairs a slot with the one of the same name plus _data: the latter fills a table, and
    // the test then runs once for each row. Renaming one of the two breaks the pair.
    void namesGoToTheDeviceNamespace_data();
    void namesGoToTheDeviceNamespace();
    void errorsAreClassified_data();
    void errorsAreClassified();

    void describesTheDeviceManagersPorts_data();
    void describesTheDeviceManagersPorts();
    void identifiesUsbAdapters_data();
    void identifiesUsbAdapters();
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
    void vanishedDeviceFailsTheNextUse();

    // The link over this layer, as the panel uses it.
    void linkListsAndOpensTheComPort();
    void linkCutsWhatArrivesIntoLines_data();
    void linkCutsWhatArrivesIntoLines();
    void linkSendsExactlyTheText();
    void linkOpenOfMissingPortFailsAsGone();
    void linkEndsOnAStuckDevice();
    void linkIsLostWhenTheDeviceVanishes();

private:
    // Shared by the tests that leave their device alive.
    QString m_port;
    // Has a device of its own, because vanishedDeviceFailsTheNextUse makes it go away and m_port
    // must outlive that.
    QString m_vanishing;
    // A second port to lose, for linkIsLostWhenTheDeviceVanishes; the device behind m_vanishing
    // has been sent away by then.
    QString m_vanishingForLink;
};

void TestPortSerieWin::initTestCase()
{
    m_port = portFromEnvironment("KVR_WINE_PORT");
    m_vanishing = portFromEnvironment("KVR_WINE_PORT_VANISHING");
    m_vanishingForLink = portFromEnvironment("KVR_WINE_PORT_VANISHING_LINK");
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs with
    // an empty port name.
    if (m_port.isEmpty() || m_vanishing.isEmpty() || m_vanishingForLink.isEmpty())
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
    // The prefix must not be added twice.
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
    // The casts are needed: Qt Test checks that a value has the exact type of its column, and the
    // Windows constants are plain long literals.
    QTest::newRow("no port of that name") << quint32(ERROR_FILE_NOT_FOUND) << CauseEchec::Disparu;
    QTest::newRow("no such path") << quint32(ERROR_PATH_NOT_FOUND) << CauseEchec::Disparu;
    QTest::newRow("adapter unplugged") << quint32(ERROR_DEVICE_NOT_CONNECTED) << CauseEchec::Disparu;
    QTest::newRow("device removed") << quint32(ERROR_DEVICE_REMOVED) << CauseEchec::Disparu;
    QTest::newRow("held by another program") << quint32(ERROR_ACCESS_DENIED) << CauseEchec::Occupe;
    QTest::newRow("shared with another program") << quint32(ERROR_SHARING_VIOLATION) << CauseEchec::Occupe;
    QTest::newRow("something else") << quint32(ERROR_GEN_FAILURE) << CauseEchec::Autre;
    // Code 0 must give the cause that stands for no failure, and it still needs a text, since the
    // test asks for one in each row.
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
    // Comparing the text with its own trimmed form catches white space left at either end.
    QCOMPARE(text, text.trimmed());
}

void TestPortSerieWin::describesTheDeviceManagersPorts_data()
{
    QTest::addColumn<QString>("friendlyName");
    QTest::addColumn<QString>("deviceDescription");
    QTest::addColumn<QString>("description");
    QTest::newRow("friendly name without the port's name") << "USB Serial Port (COM3)"
                                                           << "USB Serial Port"
                                                           << "USB Serial Port";
    // The suffix is matched without regard to case. The friendly name also wins over the device
    // description, which here is the shorter "CP210x" and must not appear.
    QTest::newRow("port's name in another case") << "Silicon Labs CP210x USB to UART Bridge (com3)"
                                                 << "CP210x"
                                                 << "Silicon Labs CP210x USB to UART Bridge";
    // The test describes COM3, so "(COM4)" is not this port's suffix and remains part of the text.
    QTest::newRow("another port's name stays") << "Bridge (COM4)"
                                               << "Bridge"
                                               << "Bridge (COM4)";
    // With an empty friendly name the device description takes its place.
    QTest::newRow("no friendly name") << ""
                                      << "Communications Port"
                                      << "Communications Port";
    QTest::newRow("nothing known") << ""
                                   << ""
                                   << "";
}

void TestPortSerieWin::describesTheDeviceManagersPorts()
{
    QFETCH(QString, friendlyName);
    QFETCH(QString, deviceDescription);
    QFETCH(QString, description);
    const DescriptionPort port = decrire_port(QStringLiteral("COM3"), friendlyName, deviceDescription);
    QCOMPARE(port.nom, QStringLiteral("COM3"));
    QCOMPARE(port.description, description);
}

void TestPortSerieWin::identifiesUsbAdapters_data()
{
    // Several ids are separated by line feeds, as in the first row below.
    QTest::addColumn<QString>("hardwareIds");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("vendor"); // -1: unknown
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("serialNumber");

    // The ids are read as hexadecimal, and the serial number is what follows the last backslash of
    // the instance: "0001".
    QTest::newRow("USB device with a serial number") << "USB\\VID_10C4&PID_EA60&REV_0100\nUSB\\VID_10C4&PID_EA60"
                                                     << "USB\\VID_10C4&PID_EA60\\0001"
                                                     << "USB\\ROOT_HUB30\\4&1B2C3D4&0&0" << 0x10C4 << 0xEA60 << "0001";
    // An instance that ends in "5&2C3F3C5&0&1" carries an id that Windows generated from the place
    // of connection. It changes with the socket, so the serial number must stay empty.
    QTest::newRow("USB device without one: Windows's made-up id")
        << "USB\\VID_1A86&PID_7523&REV_0264"
        << "USB\\VID_1A86&PID_7523\\5&2C3F3C5&0&1"
        << "USB\\ROOT_HUB30\\4&1B2C3D4&0&0" << 0x1A86 << 0x7523 << "";
    // The instance holds "A12345BCA", the serial number with a letter appended, and ends in
    // "0000". The number expected is the one in the parent's path, "A12345BC".
    QTest::newRow("FTDI: the driver's own port below the USB device")
        << "FTDIBUS\\COMPORT&VID_0403&PID_6001"
        << "FTDIBUS\\VID_0403+PID_6001+A12345BCA\\0000"
        << "USB\\VID_0403&PID_6001\\A12345BC" << 0x0403 << 0x6001 << "A12345BC";
    // The interface's own instance ends in a generated id, "7&1C2F3A&0&0000", so the serial number
    // comes from the parent, the whole device: "HIDPC".
    QTest::newRow("one interface of a composite device")
        << "USB\\VID_2341&PID_8036&REV_0100&MI_00"
        << "USB\\VID_2341&PID_8036&MI_00\\7&1C2F3A&0&0000"
        << "USB\\VID_2341&PID_8036\\HIDPC" << 0x2341 << 0x8036 << "HIDPC";
    // Without a vendor and product id nothing may be filled in, not even a serial number from the
    // "1" that ends the instance.
    QTest::newRow("built-in port: nothing of USB") << "ACPI\\PNP0501\n*PNP0501"
                                                   << "ACPI\\PNP0501\\1"
                                                   << "ACPI\\PNP0A08\\0" << -1 << -1 << "";
}

void TestPortSerieWin::identifiesUsbAdapters()
{
    QFETCH(QString, hardwareIds);
    QFETCH(QString, instance);
    QFETCH(QString, parent);
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QString, serialNumber);
    DescriptionPort port(QStringLiteral("COM3"));
    identifier_usb(port, hardwareIds, instance, parent);
    // An id that is not set is compared as -1, which no USB id can equal, as those run from 0 to
    // 0xFFFF.
    QCOMPARE(port.id_vendeur ? int(*port.id_vendeur) : -1, vendor);
    QCOMPARE(port.id_produit ? int(*port.id_produit) : -1, product);
    QCOMPARE(port.numero_serie, serialNumber);
}

void TestPortSerieWin::listsTheMappedPorts()
{
    const QList<DescriptionPort> ports = lister_ports();
    QStringList names;
    for (const DescriptionPort &port : ports)
        names << port.nom;
    // The names found serve as the failure message, so a missing port can be told from an empty
    // list.
    QVERIFY2(contient_port(ports, m_port), qPrintable(names.join(u' ')));
    QVERIFY2(contient_port(ports, m_vanishing), qPrintable(names.join(u' ')));
    // Each port once, though two sources may know it.
    for (const QString &name : names)
        QCOMPARE(names.count(name), 1);
    // Wine's ports are in the system's map of serial devices.
    QVERIFY(contient_port(ports_du_registre(), m_port));
    // The device manager's count is logged but not checked; the lines above require the port from
    // the registry's list alone.
    qInfo("ports: %s; %d of them known to the device manager", qPrintable(names.join(u' ')),
          int(ports_de_setupapi().size()));
}

void TestPortSerieWin::opensClosesAndOpensAgain()
{
    PortSerieWin port;
    QVERIFY(!port.est_ouvert());
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QVERIFY(port.est_ouvert());
    QCOMPARE(port.echec().cause, CauseEchec::Aucune);
    // The answer shows that bytes pass in both directions, which a successful open alone does not.
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    QVERIFY(port.fermer());
    QVERIFY(!port.est_ouvert());
    // Closed, it has nothing and takes nothing.
    QCOMPARE(port.octets_en_attente(), qint64(0));
    // A closed port refuses the write, while its waiting count above is 0 and not the negative
    // value that marks a failure.
    QVERIFY(!port.ecrire("x"));
    // The close let the port go: it opens again, here or in another object.
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    QVERIFY(port.fermer());
    // This object is still open when the test returns, so its destruction has to free the port for
    // the next test.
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
    // The explicit length keeps the NUL in the middle, where a plain C string would end after two
    // bytes.
    QTest::newRow("XON XOFF and NUL") << QByteArray("\x11\x13\x00\x1a\x10", 5);
    QByteArray many;
    // Whole lines of 27 bytes are added until the size reaches 20000, which gives 741 lines or
    // 20007 bytes.
    while (many.size() < 20000)
        many += "ECU:KVR-75 speed 1234 rpm\r\n";
    QTest::newRow("more than a read's worth") << many;
}

void TestPortSerieWin::bytesFromTheDeviceArriveUnchanged()
{
    QFETCH(QByteArray, bytes);
    PortSerieWin port;
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    // Reading the "ok" first empties the line, so that what arrives next belongs to this row.
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    // Hex doubles the size: the longest row goes out as 40014 digits in a frame of 40017 bytes,
    // which must be written within the write deadline.
    QVERIFY(port.ecrire(command('S', bytes.toHex())));
    // The rows contain line ends of their own, so the wait goes by size and not by a needle.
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
    // Reading nothing counts as success: the call returns true, leaves the buffer empty and keeps
    // the port open.
    QVERIFY(port.lire(4096, read));
    QCOMPARE(read, QByteArray());
    QVERIFY(port.est_ouvert());
}

// These rows go out raw, not as hex, so none of them may contain 0x10, the byte that starts a
// steering frame.
void TestPortSerieWin::writesReachTheDeviceUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("identification request") << QByteArray("$DM\r\n");
    QTest::newRow("a start sequence") << QByteArray("$L1\r\n$C1500\r\n$A90\r\n$O1\r\n");
    QTest::newRow("UTF-8 and controls") << QByteArray("caf\xc3\xa9\t\x00\x11\x13\x1a\xff\r\n", 14);
    QByteArray long_(4000, 'x');
    // This row has no line end, so the 'R' frame that follows comes directly behind the last 'x'.
    QTest::newRow("longer than a line holds at once") << long_;
}

void TestPortSerieWin::writesReachTheDeviceUnchanged()
{
    QFETCH(QByteArray, bytes);
    PortSerieWin port;
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    QVERIFY2(port.ecrire(bytes), qPrintable(port.echec().description));
    // 'R' answers in hex with what the device received. The comparison is exact, so the 'Z' at the
    // start must have cleared what earlier tests sent over the same port.
    QCOMPARE(QByteArray::fromHex(ask(port, 'R')), bytes);
}

void TestPortSerieWin::stuckDeviceTimesTheWriteOut()
{
    PortSerieWin port;
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(ask(port, 'Z'), QByteArray("ok"));
    // The "held" answer must be in before the flood starts, or the device might still be reading.
    // It holds for 3000 ms, so the 500 ms deadline falls within that time.
    QCOMPARE(ask(port, 'H', "3000"), QByteArray("held"));
    // Far more than the line holds while nobody reads it.
    const QByteArray flood(4 * 1024 * 1024, 'x');
    QElapsedTimer took;
    took.start();
    QVERIFY(!port.ecrire(flood));
    const qint64 elapsed = took.elapsed();
    QCOMPARE(port.echec().description, texte_erreur_windows(ERROR_TIMEOUT));
    // A timeout is neither a missing port nor one in use, so it falls under the remaining cause.
    QCOMPARE(port.echec().cause, CauseEchec::Autre);
    // Not before its deadline.
    QVERIFY2(elapsed >= delaiEcritureMs - 20, qPrintable(QString::number(elapsed)));
    qInfo("stuck device: the write failed after %lld ms: %s", elapsed, qPrintable(port.echec().description));
    // A failed write does not close the port; that is left to the caller. The link behaves
    // differently, see linkEndsOnAStuckDevice.
    QVERIFY(port.est_ouvert());
    QVERIFY(port.fermer());
    // Once the device reads again, the port serves anew.
    PortSerieWin again;
    QVERIFY2(again.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(again.echec().description));
    // The device may still be holding at this point; the wait of up to 10 s for the answer
    // outlasts the 3 s hold.
    QCOMPARE(ask(again, 'Z'), QByteArray("ok"));
}

void TestPortSerieWin::missingPortIsGone_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no such COM port") << "COM199";
    QTest::newRow("no such device path") << "\\\\.\\COM198";
    // Any text may be passed as a name; one that is no port at all must give the same cause as an
    // absent port.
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
    qInfo("%s: %s", qPrintable(name), qPrintable(port.echec().description));
    // A later good open clears the failure.
    QVERIFY2(port.ouvrir(m_port, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(port.echec().cause, CauseEchec::Aucune);
}

// What a vanished device looks like depends on the system and its driver:
// the first use that fails is told, and the port stays the caller's to close.
void TestPortSerieWin::vanishedDeviceFailsTheNextUse()
{
    PortSerieWin port;
    QVERIFY2(port.ouvrir(m_vanishing, bauds, delaiEcritureMs), qPrintable(port.echec().description));
    QCOMPARE(ask(port, 'X'), QByteArray("bye"));
    // Serves both as the loop's end condition and as the name of the failed call in the messages.
    const char *failedAt = nullptr;
    QElapsedTimer waited;
    waited.start();
    // Each round makes one use of the port after the count: a read if bytes wait, otherwise a
    // write. The write matters because the count may go on returning 0 for a device that is gone.
    while (!failedAt && waited.elapsed() < patienceMs) {
        QByteArray got;
        const qint64 waiting = port.octets_en_attente();
        if (waiting < 0)
            failedAt = "waiting count";
        else if (waiting > 0 && !port.lire(waiting, got))
            failedAt = "read";
        else if (waiting == 0 && !port.ecrire("$DM\r\n"))
            failedAt = "write";
        else
            QThread::msleep(20);
    }
    QVERIFY2(failedAt, "the port went on as if the device were there");
    QVERIFY(!port.echec().description.isEmpty());
    // Never taken for a port that another program holds.
    QVERIFY(port.echec().cause == CauseEchec::Autre || port.echec().cause == CauseEchec::Disparu);
    qInfo("vanished device: the %s failed: %s", failedAt, qPrintable(port.echec().description));
    QVERIFY(port.est_ouvert());
    // The result is not checked, since closing a vanished device may itself report an error; what
    // counts is that the port is closed afterwards.
    port.fermer();
    QVERIFY(!port.est_ouvert());
}

void TestPortSerieWin::linkListsAndOpensTheComPort()
{
    SerialCommunication link;
    const QStringList ports = link.maj_ports_com();
    QVERIFY2(ports.contains(m_port, Qt::CaseInsensitive), qPrintable(ports.join(u' ')));
    const auto result = link.connecter_port(m_port);
    // The pair holds the success flag and the text for the user, both compared in full, so a
    // change of wording has to be made here too.
    QCOMPARE(result, std::make_pair(true, QStringLiteral("Connecté au port ") + m_port));
    QVERIFY(link.est_connecte());
    QCOMPARE(link.derniere_erreur_ouverture().cause, CauseEchec::Aucune);
    link.deconnecter_port();
    QVERIFY(!link.est_connecte());
    // Closed, the port is free again.
    QVERIFY(link.connecter_port(m_port).first);
}

void TestPortSerieWin::linkCutsWhatArrivesIntoLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << QByteArray("ABC\r\nDEF\r\n") << QStringList{"ABC", "DEF"};
    // The empty piece between LF and CR yields no line, so the cut works for either order of the
    // pair.
    QTest::newRow("LF CR") << QByteArray("ABC\n\rDEF\n") << QStringList{"ABC", "DEF"};
    QTest::newRow("empty lines between") << QByteArray("ABC\r\n\r\n\r\nDEF\r") << QStringList{"ABC", "DEF"};
    QTest::newRow("spaces trimmed, tab kept") << QByteArray("  ABC  \r\tDEF\r") << QStringList{"ABC", "\tDEF"};
    // 0xC3 opens a two-byte character, but B cannot continue it, so it is dropped and "AB"
    // remains; the lone 0xFF leaves no text and thus no line. The literal is split because B is a
    // hex digit and would otherwise be read as part of the \xc3 escape.
    QTest::newRow("UTF-8, stray bytes dropped") << QByteArray("caf\xc3\xa9\rA\xc3"
                                                              "B\r\xff\r")
                                                << QStringList{QStringLiteral("café"), "AB"};
    QTest::newRow("an identification reply") << QByteArray("ECU:KVR-75\r\n") << QStringList{"ECU:KVR-75"};
    // "DE" has no line end yet and must not be handed out.
    QTest::newRow("unfinished line waits") << QByteArray("ABC\r\nDE") << QStringList{"ABC"};
}

void TestPortSerieWin::linkCutsWhatArrivesIntoLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    SerialCommunication link;
    QVERIFY(link.connecter_port(m_port).first);
    // Steering frames are pure ASCII, so they pass through QString and back to bytes unchanged.
    QVERIFY(link.envoyer_commande(QString::fromLatin1(command('Z'))));
    // The device's "ok" first: what comes after it is this row's.
    QStringList got;
    QElapsedTimer waited;
    waited.start();
    while (!got.contains(u"ok") && waited.elapsed() < patienceMs)
        got += link.lire_toutes_les_lignes();
    QCOMPARE(got, QStringList{"ok"});
    QVERIFY(link.envoyer_commande(QString::fromLatin1(command('S', bytes.toHex()))));
    got.clear();
    waited.restart();
    // Stops as soon as the expected number of lines is there; if one is missing, the patience runs
    // out and the comparison below shows what did arrive.
    while (got.size() < lines.size() && waited.elapsed() < patienceMs) {
        got += link.lire_toutes_les_lignes();
        QThread::msleep(5);
    }
    // A cut that yields no text ends a drain: a few more drains hand out
    // what stands behind it, and nothing beyond the rows' lines.
    for (int i = 0; i < 5; ++i)
        got += link.lire_toutes_les_lignes();
    QCOMPARE(got, lines);
    QVERIFY(link.est_connecte());
}

void TestPortSerieWin::linkSendsExactlyTheText()
{
    SerialCommunication link;
    QVERIFY(link.connecter_port(m_port).first);
    QVERIFY(link.envoyer_commande(QString::fromLatin1(command('Z'))));
    const QString sequence = QStringLiteral("$L1\r\n$C1500\r\n$O1\r\n");
    // One command, several in one text, and a character outside ASCII: the link must neither split
    // them nor add line ends of its own.
    for (const QString &part : {QStringLiteral("$DM\r\n"), sequence, QStringLiteral("café\r\n")})
        QVERIFY(link.envoyer_commande(part));
    QVERIFY(link.envoyer_commande(QString::fromLatin1(command('R'))));
    QStringList got;
    QElapsedTimer waited;
    waited.start();
    while (got.size() < 2 && waited.elapsed() < patienceMs)
        got += link.lire_toutes_les_lignes();
    // Checked before the list is indexed, as at() may not be called beyond its end.
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0), QStringLiteral("ok"));
    // The text is expected as UTF-8, with é as C3 A9. The three parts make 5 + 18 + 7 = 30 bytes,
    // so the device answers with 60 hex digits.
    QCOMPARE(QByteArray::fromHex(got.at(1).toLatin1()),
             (QStringLiteral("$DM\r\n") + sequence + QStringLiteral("café\r\n")).toUtf8());
}

void TestPortSerieWin::linkOpenOfMissingPortFailsAsGone()
{
    SerialCommunication link;
    // Starts from a working connection, to show that a failed attempt on another port ends it.
    QVERIFY(link.connecter_port(m_port).first);
    const auto result = link.connecter_port(QStringLiteral("COM199"));
    QCOMPARE(result.first, false);
    const EchecOuverture &failure = link.derniere_erreur_ouverture();
    QCOMPARE(failure.cause, CauseEchec::Disparu);
    QCOMPARE(failure.port, QStringLiteral("COM199"));
    QVERIFY(!failure.description.isEmpty());
    // The user's text is a fixed prefix followed by the system's description, and the stored
    // message must be the same text.
    QCOMPARE(result.second, QStringLiteral("Erreur de connexion : ") + failure.description);
    QCOMPARE(failure.message, result.second);
    // The port that was open before is closed.
    QVERIFY(!link.est_connecte());
}

void TestPortSerieWin::linkEndsOnAStuckDevice()
{
    SerialCommunication link;
    QVERIFY(link.connecter_port(m_port).first);
    QVERIFY(link.envoyer_commande(QString::fromLatin1(command('H', "3000"))));
    QStringList got;
    QElapsedTimer waited;
    waited.start();
    // Waits until the device has confirmed the hold; a flood sent earlier could still be read and
    // succeed.
    while (!got.contains(u"held") && waited.elapsed() < patienceMs)
        got += link.lire_toutes_les_lignes();
    QVERIFY(got.contains(u"held"));
    QVERIFY(
        !link.envoyer_commande(QLatin1Char('$') + QString(4 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("\r\n")));
    // Unlike the port layer, the link closes itself when a send fails, and keeps the operation and
    // its description for the panel to show.
    QVERIFY(!link.est_connecte());
    QCOMPARE(link.panne_lien().operation, PanneLien::Operation::Envoi);
    QCOMPARE(link.panne_lien().description, texte_erreur_windows(ERROR_TIMEOUT));
    QCOMPARE(link.derniere_panne(), QStringLiteral("Erreur envoi commande: ") + link.panne_lien().description);
}

void TestPortSerieWin::linkIsLostWhenTheDeviceVanishes()
{
    SerialCommunication link;
    QVERIFY(link.connecter_port(m_vanishingForLink).first);
    // A normal exchange first, so that the loss later on is that of a link known to work.
    QVERIFY(link.envoyer_commande(QString::fromLatin1(command('S', QByteArray("ABC\r\n").toHex()))));
    QStringList got;
    QElapsedTimer waited;
    waited.start();
    while (got.isEmpty() && waited.elapsed() < patienceMs)
        got += link.lire_toutes_les_lignes();
    QCOMPARE(got, QStringList{"ABC"});
    QVERIFY(link.envoyer_commande(QString::fromLatin1(command('X'))));
    // The drains or the next send find the device gone.
    waited.restart();
    // The drain may already end the link, so the state is checked again before the send. The
    // device's last answer, if it arrives, is discarded.
    while (link.est_connecte() && waited.elapsed() < patienceMs) {
        link.lire_toutes_les_lignes();
        if (link.est_connecte())
            link.envoyer_commande(QStringLiteral("$DM\r\n"));
        QThread::msleep(20);
    }
    QVERIFY(!link.est_connecte());
    // Whether a drain or a send notices the loss first depends on timing, so either operation is
    // accepted.
    QVERIFY(link.panne_lien().operation != PanneLien::Operation::Aucune);
    QVERIFY(!link.panne_lien().description.isEmpty());
    qInfo("lost link: %s", qPrintable(link.derniere_panne()));
    // Draining a lost link remains allowed and returns an empty list.
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
}

// Provides a main with a QCoreApplication and no GUI. The .moc file is included below because the
// Q_OBJECT class is declared in a source file rather than a header.
QTEST_GUILESS_MAIN(TestPortSerieWin)
#include "tst_port_serie_win.moc"
