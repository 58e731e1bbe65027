/*
 * Lists the serial ports that can be offered and explains an open that failed. lister_ports copies
 * what QSerialPortInfo reports into DescriptionPort values. constater_echec starts from the error
 * and texts it is given and, outside Windows, goes on to the device file and then to the lock file
 * that chemin_verrou points to, to tell who holds the port. Between calls it keeps nothing but the
 * constant list of lock directories.
 */
#include "ports_serie.h"

#include "texte.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>

namespace {

#ifndef Q_OS_WIN
// Where the serial port facility keeps the lock file of a device: in the
// first of its lock directories that it may use.
QString chemin_verrou(const QString &emplacement)
{
    static const QStringList repertoires = {QStringLiteral("/var/lock"),
                                            QStringLiteral("/etc/locks"),
                                            QStringLiteral("/var/spool/locks"),
                                            QStringLiteral("/var/spool/uucp"),
                                            QStringLiteral("/tmp"),
                                            QStringLiteral("/var/tmp"),
                                            QStringLiteral("/var/lock/lockdev"),
                                            QStringLiteral("/run/lock"),
                                            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    // "/dev/ttyUSB0" gives "LCK..ttyUSB0" and "/dev/pts/3" gives "LCK..pts_3": a slash left in the
    // name would point into a subdirectory.
    QString nom = emplacement.startsWith(QStringLiteral("/dev/")) ? emplacement.mid(5) : emplacement;
    nom.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString fichier = QStringLiteral("/LCK..") + nom;
    for (const QString &repertoire : repertoires) {
        const QFileInfo info(repertoire);
        // A lock already there counts even in a directory that this user cannot write to; without
        // one, the directory must be writable to be chosen.
        if (info.isReadable() && (QFile::exists(repertoire + fichier) || info.isWritable()))
            return repertoire + fichier;
    }
    return {};
}
#endif

} // namespace

QList<DescriptionPort> lister_ports()
{
    QList<DescriptionPort> liste;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
#ifdef Q_OS_WIN
        DescriptionPort port(info.portName(), info.description());
#else
        DescriptionPort port(info.systemLocation(), info.description());
#endif
        port.fabricant = info.manufacturer();
        port.numero_serie = info.serialNumber();
        // Left unset when the system knows none, since 0 would pass for a real identifier.
        if (info.hasVendorIdentifier())
            port.id_vendeur = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.id_produit = info.productIdentifier();
        liste.append(port);
    }
    return liste;
}

EchecOuverture constater_echec([[maybe_unused]] const QString &port, QSerialPort::SerialPortError erreur,
                               const QString &message, const QString &description)
{
    EchecOuverture echec;
    echec.erreur = erreur;
    echec.message = message;
    echec.description = description;
#ifndef Q_OS_WIN
    // Other errors keep the defaults: file accessible, no lock, process 0.
    if (erreur != QSerialPort::PermissionError)
        return echec;
    const QString emplacement = port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
    const QFileInfo fichier(emplacement);
    echec.fichier_accessible = fichier.isReadable() && fichier.isWritable();
    const QString verrou = chemin_verrou(emplacement);
    // The path may be that of a lock not created yet, so its existence is tested here.
    if (verrou.isEmpty() || !QFile::exists(verrou))
        return echec;
    echec.verrou = verrou;
    // The process id on the first line (Qt, and the older plain form of
    // other programs), the program's name on the second (Qt only).
    QFile lu(verrou);
    if (lu.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lignes = lu.read(256).split('\n');
        // Text that is no number reads as 0 and a negative number is raised to 0, the value for no
        // process named.
        echec.pid_verrou = qMax<qint64>(0, lignes.value(0).trimmed().toLongLong());
        echec.programme_verrou = texte_visible(QString::fromUtf8(lignes.value(1).trimmed()));
    }
#endif
    return echec;
}
