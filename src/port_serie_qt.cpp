#include "port_serie_qt.h"

#include "texte.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>

namespace {

// A device that sends faster than the panel shows must not pile up in
// memory: past this, the bytes wait in the system until the next tick.
constexpr qint64 taille_tampon_lecture = 64 * 1024;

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
    QString nom = emplacement.startsWith(QStringLiteral("/dev/")) ? emplacement.mid(5) : emplacement;
    nom.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString fichier = QStringLiteral("/LCK..") + nom;
    for (const QString &repertoire : repertoires) {
        const QFileInfo info(repertoire);
        if (info.isReadable() && (QFile::exists(repertoire + fichier) || info.isWritable()))
            return repertoire + fichier;
    }
    return {};
}

} // namespace

EchecPort constater_echec_ouverture(const QString &port, QSerialPort::SerialPortError erreur,
                                    const QString &description)
{
    EchecPort echec;
    echec.description = description;
    switch (erreur) {
    case QSerialPort::NoError:
        return echec;
    case QSerialPort::DeviceNotFoundError:
        echec.cause = CauseEchec::Disparu;
        return echec;
    case QSerialPort::PermissionError:
        break;
    default:
        echec.cause = CauseEchec::Autre;
        return echec;
    }
    const QString emplacement = port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
    const QFileInfo fichier(emplacement);
    echec.fichier_accessible = fichier.isReadable() && fichier.isWritable();
    const QString verrou = chemin_verrou(emplacement);
    if (!verrou.isEmpty() && QFile::exists(verrou)) {
        echec.verrou = verrou;
        // The process id on the first line (Qt, and the older plain form of
        // other programs), the program's name on the second (Qt only).
        QFile lu(verrou);
        if (lu.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lignes = lu.read(256).split('\n');
            echec.pid_verrou = qMax<qint64>(0, lignes.value(0).trimmed().toLongLong());
            echec.programme_verrou = texte_visible(QString::fromUtf8(lignes.value(1).trimmed()));
        }
    }
    // A lock file stops the open before the device file is tried.
    echec.cause = echec.fichier_accessible || !echec.verrou.isEmpty() ? CauseEchec::Occupe : CauseEchec::Permission;
    return echec;
}

std::unique_ptr<PortSerie> creer_port_serie()
{
    return std::make_unique<PortSerieQt>();
}

QList<DescriptionPort> lister_ports()
{
    QList<DescriptionPort> liste;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        DescriptionPort port(info.systemLocation(), info.description());
        port.fabricant = info.manufacturer();
        port.numero_serie = info.serialNumber();
        if (info.hasVendorIdentifier())
            port.id_vendeur = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.id_produit = info.productIdentifier();
        liste.append(port);
    }
    return liste;
}

PortSerieQt::~PortSerieQt()
{
    // Qt may signal while the port closes on its way out: nobody is told.
    sur_panne = nullptr;
}

bool PortSerieQt::ouvrir(const QString &nom, qint32 bauds, int delai_ecriture_ms)
{
    fermer();
    _echec = {};
    _retenus.clear();
    _erreur_lecture.reset();
    _delai_ecriture_ms = delai_ecriture_ms;
    // A port that failed stays with its own signals until this object ends.
    if (!_port)
        _port = std::make_unique<QSerialPort>();
    QSerialPort *port = _port.get();
    port->setPortName(nom);
    port->setBaudRate(bauds);
    port->setReadBufferSize(taille_tampon_lecture);
    if (!port->open(QIODevice::ReadWrite)) {
        _echec = constater_echec_ouverture(nom, port->error(), port->errorString());
        return false;
    }
    QObject::disconnect(port, &QSerialPort::errorOccurred, nullptr, nullptr);
    QObject::connect(port, &QSerialPort::errorOccurred, port,
                     [this](QSerialPort::SerialPortError erreur) { _sur_erreur(erreur); });
    return true;
}

bool PortSerieQt::est_ouvert() const
{
    return _port && _port->isOpen();
}

bool PortSerieQt::_echec_signale(const QString &description) const
{
    _echec = {CauseEchec::Autre, description};
    return false;
}

qint64 PortSerieQt::octets_en_attente() const
{
    if (!est_ouvert())
        return 0;
    // Takes what the system holds right now, without waiting for more.
    if (_retenus.isEmpty() && _port->bytesAvailable() == 0) {
        _lecture_en_cours = true;
        _port->waitForReadyRead(0);
        _lecture_en_cours = false;
    }
    const qint64 en_attente = _retenus.size() + _port->bytesAvailable();
    // With bytes still to take, the failure is told by the read that takes them.
    if (en_attente == 0 && _erreur_lecture) {
        _echec_signale(*_erreur_lecture);
        _erreur_lecture.reset();
        return -1;
    }
    return en_attente;
}

bool PortSerieQt::lire(qint64 maximum, QByteArray &recus)
{
    if (!est_ouvert())
        return _echec_signale(QCoreApplication::translate("QSerialPort", "Device is not open"));
    const qint64 des_retenus = qMin<qint64>(maximum, _retenus.size());
    recus.append(_retenus.left(des_retenus));
    _retenus.remove(0, des_retenus);
    const qint64 demande = qMin(maximum - des_retenus, _port->bytesAvailable());
    if (demande > 0) {
        const QByteArray lus = _port->read(demande);
        recus.append(lus);
        if (lus.size() != demande && !_erreur_lecture)
            _erreur_lecture = _port->errorString();
    }
    if (_erreur_lecture) {
        _echec_signale(*_erreur_lecture);
        _erreur_lecture.reset();
        return false;
    }
    return true;
}

bool PortSerieQt::ecrire(const QByteArray &octets)
{
    if (!est_ouvert())
        return _echec_signale(QCoreApplication::translate("QSerialPort", "Device is not open"));
    QSerialPort *port = _port.get();
    port->clearError();
    const qint64 ecrits = port->write(octets);
    bool ok = ecrits == octets.size();
    // Qt reports progress after each chunk, so the whole write gets one
    // deadline. Any port failure while it waits is this write's failure.
    const QDeadlineTimer echeance(_delai_ecriture_ms);
    QString description;
    _ecriture_en_cours = true;
    while (ok && port->bytesToWrite() > 0) {
        if (echeance.hasExpired()) {
            ok = false;
            description = QCoreApplication::translate("QSerialPort", "Operation timed out");
            break;
        }
        _retenus.append(port->readAll());
        port->clearError();
        if (!port->waitForBytesWritten(int(echeance.remainingTime())) && port->error() != QSerialPort::NoError) {
            ok = false;
            description = port->errorString();
        }
    }
    _ecriture_en_cours = false;
    if (!ok)
        return _echec_signale(description.isEmpty() ? port->errorString() : description);
    return true;
}

bool PortSerieQt::fermer()
{
    if (!est_ouvert())
        return true;
    _port->clearError();
    _port->close();
    if (_port->error() != QSerialPort::NoError)
        return _echec_signale(_port->errorString());
    return true;
}

void PortSerieQt::_sur_erreur(QSerialPort::SerialPortError erreur)
{
    if (erreur != QSerialPort::ReadError && erreur != QSerialPort::ResourceError)
        return;
    if (_lecture_en_cours) {
        if (!_erreur_lecture)
            _erreur_lecture = _port->errorString();
        return;
    }
    // A device that vanishes under a write is that write's failure.
    if (_ecriture_en_cours)
        return;
    if (sur_panne)
        sur_panne(_port->errorString());
}
