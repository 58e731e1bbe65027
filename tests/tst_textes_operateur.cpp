/*
 * Checks the English texts that tell the operator about a serial port: its details, why it could
 * not be opened and why its link was lost. The tests are table driven: a function ending in _data
 * fills rows, and Qt Test runs the slot of the same base name once per row. All but one fill the
 * described structures by hand, so that system messages and lock files can be chosen freely.
 * openFailureIsRecognised instead provokes real failures on a pseudo-terminal and checks that
 * SerialCommunication records what the texts are built from.
 */
#include "console_capture.h"
#include "pty_device.h"
#include "serial_comm.h"
#include "textes_operateur.h"
#include "texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

namespace {

// The link opened on the device's port.
[[nodiscard]] bool openOn(const PtyDevice &device, SerialCommunication &link)
{
    // The device is checked first, so a device that could not be set up gives false without a
    // connection attempt. connecter_port returns a pair: success in first, the message in second.
    return device.isValid() && link.connecter_port(device.portPath()).first;
}

} // namespace

// Makes the nested enum known to Qt's metatype system, through which Qt Test stores the values of
// a data column; lostLinkTooltip uses it as a column type.
Q_DECLARE_METATYPE(PanneLien::Operation)

class TestTextesOperateur : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: X_data is not a test itself but fills the table for X.
    // Renaming one of a pair without the other separates the test from its rows.
    void portDetails_data();
    void portDetails();
    void openFailureTooltip_data();
    void openFailureTooltip();
    void openFailureTooltipOnWindows_data();
    void openFailureTooltipOnWindows();
    void openFailureIsRecognised_data();
    void openFailureIsRecognised();
    void lostLinkTooltip_data();
    void lostLinkTooltip();
};

// Each row gives the raw port data and the one line expected from it: description, maker, serial
// number and USB ids in that order, joined by " · ", with no separator left behind by a part that
// is absent.
void TestTextesOperateur::portDetails_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("serialNumber");
    // The ids are int here although the port stores 16 bits, so that -1 stays distinct from each
    // real id, 0 included.
    QTest::addColumn<int>("vendor"); // -1: not known
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("details");

    // Ids are printed as four lower-case hexadecimal digits with leading zeros: 0x0403 becomes
    // 0403, not 403.
    QTest::newRow("USB adapter") << "FT232R USB UART"
                                 << "FTDI"
                                 << "A10K3X" << 0x0403 << 0x6001
                                 << "FT232R USB UART · FTDI · S/N A10K3X · USB 0403:6001";
    // The maker is left out when the description already holds it. The two spellings differ in
    // case here, so the comparison must ignore case.
    QTest::newRow("maker already in the description")
        << "Silicon Labs CP210x UART Bridge"
        << "silicon labs"
        << "0001" << 0x10c4 << 0xea60 << "Silicon Labs CP210x UART Bridge · S/N 0001 · USB 10c4:ea60";
    QTest::newRow("USB ids only") << ""
                                  << ""
                                  << "" << 0x1a86 << 0x7523 << "USB 1a86:7523";
    // Without a product id the colon goes too: "USB 0403", not "USB 0403:".
    QTest::newRow("vendor id only") << ""
                                    << ""
                                    << "" << 0x0403 << -1 << "USB 0403";
    // The maker is trimmed, and as the only part it stands without a separator on either side.
    QTest::newRow("maker only, padded") << ""
                                        << "  Prolific  "
                                        << "" << -1 << -1 << "Prolific";
    QTest::newRow("built-in port: nothing known") << ""
                                                  << ""
                                                  << "" << -1 << -1 << "";
    // Parts made of white space alone, a tab included, count as absent; otherwise this row would
    // yield bare separators.
    QTest::newRow("blanks only") << "  "
                                 << " "
                                 << "\t" << -1 << -1 << "";
    // Control characters become their visible control pictures, at 0x2400 plus the code: ESC 0x1b
    // gives U+241B and BEL 0x07 gives U+2407. The right-to-left override has no such picture and
    // is spelled out as <U+202E>, so it cannot reorder the text around it.
    QTest::newRow("an adapter that names itself with controls")
        << QStringLiteral("UART\x1b]0;OWNED\x07") << QStringLiteral("Evil\u202e Corp") << "" << -1 << -1
        << QStringLiteral("UART\u241b]0;OWNED\u2407 · Evil<U+202E> Corp");
    QTest::newRow("the demo's simulated drive") << "Simulated KVR-30 drive (demo)"
                                                << ""
                                                << "" << -1 << -1 << "Simulated KVR-30 drive (demo)";
}

void TestTextesOperateur::portDetails()
{
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(QString, serialNumber);
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QString, details);

    // The port name is fixed because no row expects it in the details.
    DescriptionPort port(QStringLiteral("/dev/ttyUSB0"), description);
    port.fabricant = manufacturer;
    port.numero_serie = serialNumber;
    // An unknown id is left unassigned rather than set to 0, so the port keeps its own default for
    // "not known". The cast is reached only for values from 0 up, and the rows stay within 16
    // bits.
    if (vendor >= 0)
        port.id_vendeur = quint16(vendor);
    if (product >= 0)
        port.id_produit = quint16(product);
    QCOMPARE(details_port(port), details);
}

// The expected tooltip is built up in the order the operator reads it: couldNotOpen with the
// system's description, then the advice for the cause, then, for a busy port with a known lock
// file, what that file says.
void TestTextesOperateur::openFailureTooltip_data()
{
    QTest::addColumn<CauseEchec>("cause");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("fileAccessible");
    QTest::addColumn<QString>("lock");
    // A process id of 0 means that none could be read. The rows write 0LL and 4242LL because Qt
    // Test requires a value of exactly the column's type, and a plain 0 would be an int.
    QTest::addColumn<qint64>("lockPid");
    QTest::addColumn<QString>("lockProgram");
    QTest::addColumn<QString>("tooltip");

    const QString denied = QStringLiteral("Permission denied");
    const QString locked = QStringLiteral("Permission error while locking the device");
    const QString busy = QStringLiteral("Device or resource busy");
    const QString gone = QStringLiteral("No such file or directory");
    const QString lock = QStringLiteral("/var/lock/LCK..ttyUSB0");
    // Each advice begins with its own line break, since the first line belongs to the description.
    // openFailureIsRecognised relies on this when it looks for the advice in the second line.
    const QString permissionAdvice =
        QStringLiteral("\nYou may not use this port: serial ports belong to the dialout group.\n"
                       "Add yourself with \"sudo usermod -aG dialout $USER\",\n"
                       "then log out and in again, and pick the port.");
    const QString busyAdvice = QStringLiteral("\nAnother program is using this port (a terminal program, a second\n"
                                              "panel, ModemManager). Close it, then pick another entry first and\n"
                                              "this port again.");

    QTest::newRow("permission: device file closed to the user")
        << CauseEchec::Permission << denied << false << QString() << 0LL << QString()
        << couldNotOpen + denied + permissionAdvice;
    // With both a process id and a program name, the name follows the number in brackets.
    QTest::newRow("busy: lock file of a Qt program")
        << CauseEchec::Occupe << locked << true << lock << 4242LL << "minicom"
        << couldNotOpen + locked + busyAdvice +
               "\nIts lock file /var/lock/LCK..ttyUSB0 names process 4242 (minicom)."
               "\nIf no program holds the port any more, delete that file.";
    // Without a program name the brackets disappear as well, leaving "process 4242."
    QTest::newRow("busy: plain lock file, process id only")
        << CauseEchec::Occupe << locked << true << lock << 4242LL << QString()
        << couldNotOpen + locked + busyAdvice +
               "\nIts lock file /var/lock/LCK..ttyUSB0 names process 4242."
               "\nIf no program holds the port any more, delete that file.";
    // With process id 0 the sentence changes from "names process" to "Its lock file is", so no
    // process 0 is ever shown.
    QTest::newRow("busy: unreadable lock file") << CauseEchec::Occupe << locked << true << lock << 0LL << QString()
                                                << couldNotOpen + locked + busyAdvice +
                                                       "\nIts lock file is /var/lock/LCK..ttyUSB0."
                                                       "\nIf no program holds the port any more, delete that file.";
    // The lock is checked first: the facility stops at it before it touches
    // the device file.
    QTest::newRow("busy: locked, and the device file closed to the user")
        << CauseEchec::Occupe << locked << false << lock << 4242LL << "kvr-hmi"
        << couldNotOpen + locked + busyAdvice +
               "\nIts lock file /var/lock/LCK..ttyUSB0 names process 4242 (kvr-hmi)."
               "\nIf no program holds the port any more, delete that file.";
    // The lock file is named after the port, whose name anyone may choose.
    QTest::newRow("busy: a lock file named with a right-to-left override")
        << CauseEchec::Occupe << locked << true << QStringLiteral("/var/lock/LCK..ttyS\u202e0") << 4242LL << "minicom"
        << couldNotOpen + locked + busyAdvice +
               "\nIts lock file /var/lock/LCK..ttyS<U+202E>0 names process 4242 (minicom)."
               "\nIf no program holds the port any more, delete that file.";
    // The line break in the name turns into U+240A, 0x2400 plus 0x0a, and so adds no line to the
    // tooltip. ESC and BEL are replaced in the same way, while the printable "[2J" stays.
    QTest::newRow("busy: a lock file named with a line break, ESC and BEL")
        << CauseEchec::Occupe << locked << true << QStringLiteral("/var/lock/LCK..ttyS0\n\x1b[2J\x07") << 0LL
        << QString()
        << couldNotOpen + locked + busyAdvice +
               "\nIts lock file is /var/lock/LCK..ttyS0\u240a\u241b[2J\u2407."
               "\nIf no program holds the port any more, delete that file.";
    // An empty lock path drops both lock file lines: there is nothing to delete.
    QTest::newRow("busy: held exclusively, no lock file")
        << CauseEchec::Occupe << busy << true << QString() << 0LL << QString() << couldNotOpen + busy + busyAdvice;
    QTest::newRow("gone: adapter unplugged")
        << CauseEchec::Disparu << gone << true << QString() << 0LL << QString()
        << couldNotOpen + gone +
               "\nThe port is gone: its adapter was unplugged or switched off.\nPlug it in, then pick its port again.";
    // A cause without advice shows the description alone, with no line break after it.
    QTest::newRow("other: the description alone") << CauseEchec::Autre << "Input/output error" << true << QString()
                                                  << 0LL << QString() << couldNotOpen + "Input/output error";
    QTest::newRow("unknown: the description alone") << CauseEchec::Autre << "Unknown error" << true << QString() << 0LL
                                                    << QString() << couldNotOpen + "Unknown error";
    // Without a failure the whole tooltip is empty, couldNotOpen included, so a caller can set it
    // without a check of its own.
    QTest::newRow("no failure: nothing") << CauseEchec::Aucune << QString() << true << QString() << 0LL << QString()
                                         << QString();
}

// Fills a failure as the link would and compares the complete text, so that wording, order and
// line breaks all count.
void TestTextesOperateur::openFailureTooltip()
{
    QFETCH(CauseEchec, cause);
    QFETCH(QString, description);
    QFETCH(bool, fileAccessible);
    QFETCH(QString, lock);
    QFETCH(qint64, lockPid);
    QFETCH(QString, lockProgram);
    QFETCH(QString, tooltip);

    // The port field stays unset: the Linux texts say "this port" and name no port.
    EchecOuverture failure;
    failure.cause = cause;
    // As the link fills it: the console's French is not the operator's.
    failure.message = openFailure + description;
    // The tooltip must be built from this field and not from message, which carries another
    // opening.
    failure.description = description;
    failure.fichier_accessible = fileAccessible;
    failure.verrou = lock;
    failure.pid_verrou = lockPid;
    failure.programme_verrou = lockProgram;
    // The system is passed explicitly, so these rows give the same result on whichever platform
    // the test runs.
    QCOMPARE(infobulle_echec_ouverture(failure, Systeme::Linux), tooltip);
}

// No group rights or lock files there; a refused open is a port in use, and
// the port has a name the operator knows.
void TestTextesOperateur::openFailureTooltipOnWindows_data()
{
    QTest::addColumn<CauseEchec>("cause");
    // The port is a column here because the text for a busy port names it.
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("tooltip");

    const QString denied = QStringLiteral("Access is denied.");
    const QString gone = QStringLiteral("The system cannot find the file specified.");
    // The same system description serves for busy and for permission rows, so the advice must
    // follow from the cause and not from the wording.
    QTest::newRow("busy: another program has the port")
        << CauseEchec::Occupe << "COM3" << denied
        << couldNotOpen + denied +
               "\nAnother program is using COM3 (a terminal program, a second panel)."
               "\nClose it, then pick another entry first and this port again.";
    // The port name goes through the same spelling-out of U+202E as the lock file path on Linux.
    QTest::newRow("busy: a port named with a right-to-left override")
        << CauseEchec::Occupe << QStringLiteral("COM\u202e3") << denied
        << couldNotOpen + denied +
               "\nAnother program is using COM<U+202E>3 (a terminal program, a second panel)."
               "\nClose it, then pick another entry first and this port again.";
    // An empty name falls back to "this port" instead of leaving a gap in the sentence.
    QTest::newRow("busy: no port name") << CauseEchec::Occupe << QString() << denied
                                        << couldNotOpen + denied +
                                               "\nAnother program is using this port (a terminal program, a second "
                                               "panel).\nClose it, then pick another entry first and this port again.";
    // The port is known in this row, yet the text does not repeat it, since the adapter may return
    // under another number.
    QTest::newRow("gone: adapter unplugged") << CauseEchec::Disparu << "COM7" << gone
                                             << couldNotOpen + gone +
                                                    "\nThe port is gone: its adapter was unplugged or switched off."
                                                    "\nPlug it in, then pick its port again; in another USB socket"
                                                    "\nit may come back under another COM number.";
    QTest::newRow("permission: the administrator's")
        << CauseEchec::Permission << "COM3" << denied
        << couldNotOpen + denied +
               "\nWindows does not let this user open the port."
               "\nAsk the PC's administrator for it, then pick the port again.";
    QTest::newRow("other: the description alone")
        << CauseEchec::Autre << "COM3"
        << "The parameter is incorrect." << couldNotOpen + "The parameter is incorrect.";
    // A port name alone does not make a tooltip: with cause Aucune the result is empty.
    QTest::newRow("no failure: nothing") << CauseEchec::Aucune << "COM3" << QString() << QString();
}

void TestTextesOperateur::openFailureTooltipOnWindows()
{
    QFETCH(CauseEchec, cause);
    QFETCH(QString, port);
    QFETCH(QString, description);
    QFETCH(QString, tooltip);

    EchecOuverture failure;
    failure.cause = cause;
    failure.port = port;
    failure.message = openFailure + description;
    failure.description = description;
    const QString shown = infobulle_echec_ouverture(failure, Systeme::Windows);
    QCOMPARE(shown, tooltip);
    // Repeats, for each row, that no Linux advice slips in, even if a row's expected text were
    // itself edited wrongly. The offending word doubles as the failure message.
    for (const char *linuxOnly : {"dialout", "lock file", "sudo", "ModemManager"})
        QVERIFY2(!shown.contains(QLatin1String(linuxOnly)), linuxOnly);
}

// The first column selects which obstacle the test sets up; it is not a text that the code under
// test sees.
void TestTextesOperateur::openFailureIsRecognised_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<CauseEchec>("error");
    QTest::addColumn<QString>("advice"); // the tooltip's second line begins so

    QTest::newRow("missing device") << "missing" << CauseEchec::Disparu << "The port is gone";
    QTest::newRow("held by another program") << "held" << CauseEchec::Occupe << "Another program is using this port";
    QTest::newRow("device file closed to the user")
        << "closed" << CauseEchec::Permission << "You may not use this port";
}

// Sets up one obstacle per row, tries to open the port and follows the failure through the return
// value, the link's record and the tooltip. Then it removes the obstacle and opens the port with
// the same link.
void TestTextesOperateur::openFailureIsRecognised()
{
    QFETCH(QString, cause);
    QFETCH(CauseEchec, error);
    QFETCH(QString, advice);

    PtyDevice device;
    QVERIFY(device.isValid());
    // Another program with the port open: another link, which locks it as
    // any program built on Qt does.
    SerialCommunication holder;
    // The missing row replaces only the name; its device stays valid and serves for the successful
    // opening at the end.
    QString name = device.portPath();
    if (cause == u"missing") {
        name = QStringLiteral("/dev/does-not-exist");
    } else if (cause == u"held") {
        // The holder lives until the end of the function, so its lock is still in place when the
        // second link tries the port.
        QVERIFY(openOn(device, holder));
    } else {
        if (!PtyDevice::permissionsApply())
            QSKIP("running as root, whom no file permission stops");
        QVERIFY(device.setAccessible(false));
    }

    SerialCommunication link;
    // The capture starts before the attempt, so that the check for an empty console below covers
    // all that the attempt prints.
    ConsoleCapture console;
    const auto result = link.connecter_port(name);
    QCOMPARE(result.first, false);
    const EchecOuverture &failure = link.derniere_erreur_ouverture();
    QCOMPARE(failure.cause, error);
    QCOMPARE(failure.port, name);
    QCOMPARE(failure.message, result.second);
    QVERIFY2(!failure.description.isEmpty(), "no description of the failure");
    // The same composition that openFailureTooltip assumes when it fills a failure by hand; if it
    // changed, those rows would no longer match what the link records.
    QCOMPARE(result.second, openFailure + failure.description);
    // No system is given, so the function's own default applies. After the split, element 0 is the
    // opening with the description and element 1 starts the advice.
    const QStringList tooltip = infobulle_echec_ouverture(failure).split(u'\n');
    QCOMPARE(tooltip.first(), couldNotOpen + failure.description);
    // value(1) yields an empty string when the tooltip has one line, so a lacking advice fails the
    // check with the whole text instead of reading past the list.
    QVERIFY2(tooltip.value(1).startsWith(advice), qPrintable(tooltip.join(u'\n')));
    if (cause == u"held") {
        // The lock file names this very process.
        QVERIFY2(QFile::exists(failure.verrou), qPrintable(failure.verrou));
        // Both links live in this process, so the lock must name this process id and this
        // application's name.
        QCOMPARE(failure.pid_verrou, QCoreApplication::applicationPid());
        QCOMPARE(failure.programme_verrou, QCoreApplication::applicationName());
    }
    if (cause == u"closed")
        QVERIFY(!failure.fichier_accessible);
    QCOMPARE(console.lines(), QStringList());

    // Once the cause is gone, the port opens and nothing is left to tell.
    holder.deconnecter_port();
    // Both undo steps run for each row, whichever obstacle was set up. They must come before the
    // next opening, which uses the device's real path.
    QVERIFY(device.setAccessible(true));
    QVERIFY(openOn(device, link));
    // The record is asked for again after the success: a successful opening must reset it, or an
    // old failure would go on showing in the tooltip.
    QCOMPARE(link.derniere_erreur_ouverture().cause, CauseEchec::Aucune);
    QCOMPARE(infobulle_echec_ouverture(link.derniere_erreur_ouverture()), QString());
}

// The console line is filled in although no expected tooltip contains it: the rows show that its
// own opening, readFailure or sendFailure, does not leak into the operator's text.
void TestTextesOperateur::lostLinkTooltip_data()
{
    QTest::addColumn<PanneLien::Operation>("operation");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("consoleLine");
    QTest::addColumn<QString>("tooltip");

    // The same advice closes both failures; only the opening tells reading from sending.
    const QString advice =
        QStringLiteral("\nThe panel closed the port. Check the device and its cable,\nthen pick its port again.");
    QTest::newRow("read failure") << PanneLien::Operation::Lecture << "Input/output error"
                                  << readFailure + "Input/output error"
                                  << lostWhileReading + "Input/output error" + advice;
    QTest::newRow("send failure") << PanneLien::Operation::Envoi << "Operation timed out"
                                  << sendFailure + "Operation timed out"
                                  << lostWhileSending + "Operation timed out" + advice;
    QTest::newRow("no failure: nothing") << PanneLien::Operation::Aucune << QString() << QString() << QString();
}

// In English, whatever the console line says.
void TestTextesOperateur::lostLinkTooltip()
{
    QFETCH(PanneLien::Operation, operation);
    QFETCH(QString, description);
    QFETCH(QString, consoleLine);
    QFETCH(QString, tooltip);
    // The members are set by position. Description and console line are both strings, so swapping
    // them would still compile and only the comparison would tell.
    QCOMPARE(infobulle_lien_perdu(PanneLien{operation, description, consoleLine}), tooltip);
}

// This main creates a QCoreApplication and needs no display. The application object also supplies
// the process id and name that the lock file check compares with.
QTEST_GUILESS_MAIN(TestTextesOperateur)
#include "tst_textes_operateur.moc"
