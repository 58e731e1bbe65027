#include "serial_comm.h"

#include "texte.h"
#include "trame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

constexpr qint32 vitesse_bauds = 115200;
constexpr int delai_ecriture_ms = 500;
constexpr qint64 taille_tampon_lecture = 64 * 1024;

} // namespace

SerialCommunication::SerialCommunication(QList<DescriptionPort> ports_supplementaires)
    : _ports_supplementaires(std::move(ports_supplementaires))
{
}

SerialCommunication::~SerialCommunication() = default;

QStringList SerialCommunication::maj_ports_com() const
{
    QStringList noms;
    for (const DescriptionPort &port : details_ports_com())
        noms.append(port.nom);
    return noms;
}

QList<DescriptionPort> SerialCommunication::details_ports_com() const
{
    return lister_ports() + _ports_supplementaires;
}

std::pair<bool, QString> SerialCommunication::connecter_port(const QString &port)
{
    _echec_ouverture = {};
    if (port.isEmpty() || port.toLower().startsWith(QStringLiteral("sélectionner")))
        return {false, QStringLiteral("Aucun port sélectionné")};

    deconnecter_port();
    _port_retire.reset();
    _erreur_lecture.reset();
    _lignes_apres_echec = false;
    _panne = {};

    auto nouveau = std::make_unique<QSerialPort>();
    nouveau->setPortName(port);
    nouveau->setBaudRate(vitesse_bauds);
    // A device that sends faster than the panel shows must not pile up in
    // memory: past this, the bytes wait in the system until the next tick.
    nouveau->setReadBufferSize(taille_tampon_lecture);
    if (!nouveau->open(QIODevice::ReadWrite)) {
        const QString description = nouveau->errorString();
        const QString message = QStringLiteral("Erreur de connexion : ") + description;
        _echec_ouverture = constater_echec(port, nouveau->error(), message, description);
        return {false, message};
    }
    QSerialPort *brut = nouveau.get();
    QObject::connect(brut, &QSerialPort::errorOccurred, brut,
                     [this, brut](QSerialPort::SerialPortError erreur) { _sur_erreur_port(brut, erreur); });
    serial_conn = std::move(nouveau);
    _rx_buf.clear();
    return {true, QStringLiteral("Connecté au port ") + port};
}

void SerialCommunication::deconnecter_port()
{
    if (!serial_conn)
        return;
    // The port may be closing from inside one of its own signals: keep the
    // object alive until it is safe to delete it.
    _port_retire = std::move(serial_conn);
    QSerialPort *port = _port_retire.get();
    if (port->isOpen()) {
        port->clearError();
        port->close();
        if (port->error() != QSerialPort::NoError)
            ecrire_console(QStringLiteral("Erreur lors de la fermeture du port : ") + port->errorString());
    }
}

bool SerialCommunication::est_connecte() const
{
    return serial_conn && serial_conn->isOpen();
}

bool SerialCommunication::envoyer_commande(const QString &message)
{
    if (!est_connecte()) {
        ecrire_console(QStringLiteral("Port série non connecté"));
        return false;
    }
    // The text is at fault, not the port: it is refused, and the link stays.
    if (!texte_encodable(message)) {
        ecrire_console(QStringLiteral("Commande refusée: texte non encodable en UTF-8"));
        return false;
    }
    const QByteArray octets = message.toUtf8();
    QSerialPort *port = serial_conn.get();
    port->clearError();
    const qint64 ecrits = port->write(octets);
    bool ok = ecrits == octets.size();
    // Qt reports progress after each chunk, so the whole write gets one
    // deadline. Any port failure while it waits is this send's failure.
    const QDeadlineTimer echeance(delai_ecriture_ms);
    QString description;
    _ecriture_en_cours = true;
    while (ok && port->bytesToWrite() > 0) {
        if (echeance.hasExpired()) {
            ok = false;
            description = QCoreApplication::translate("QSerialPort", "Operation timed out");
            break;
        }
        // Qt gives up a write wait when its bounded read buffer is full:
        // received bytes move on to the line buffer, and the wait goes on.
        _rx_buf.append(port->readAll());
        port->clearError();
        if (!port->waitForBytesWritten(int(echeance.remainingTime())) && port->error() != QSerialPort::NoError) {
            ok = false;
            description = port->errorString();
        }
    }
    _ecriture_en_cours = false;
    if (!ok) {
        if (description.isEmpty())
            description = port->errorString();
        _signaler_panne(PanneLien::Operation::Envoi, QStringLiteral("Erreur envoi commande: "), description);
        deconnecter_port();
        emit lien_perdu();
    }
    return ok;
}

void SerialCommunication::vider_reception()
{
    _rx_buf.clear();
}

qint64 SerialCommunication::octets_en_attente() const
{
    return (serial_conn ? serial_conn->bytesAvailable() : 0) + _rx_buf.size();
}

void SerialCommunication::recevoir(const QByteArray &octets)
{
    _rx_buf.append(octets);
}

void SerialCommunication::_read_into_buffer()
{
    if (!est_connecte())
        return;
    QSerialPort *port = serial_conn.get();
    _lecture_en_cours = true;
    // Takes what the system holds right now, without waiting for more.
    if (port->bytesAvailable() == 0)
        port->waitForReadyRead(0);
    _lecture_en_cours = false;

    const qint64 en_attente = port->bytesAvailable();
    if (en_attente > 0) {
        const QByteArray lus = port->read(en_attente);
        _rx_buf.append(lus);
        if (lus.size() != en_attente && !_erreur_lecture)
            _erreur_lecture = port->errorString();
    }
    if (_erreur_lecture) {
        const QString description = *_erreur_lecture;
        _erreur_lecture.reset();
        _echec_lecture(description);
    }
}

std::optional<QString> SerialCommunication::_pop_one_line()
{
    return couper_ligne(_rx_buf);
}

QStringList SerialCommunication::lire_toutes_les_lignes()
{
    QStringList lignes;
    if (est_connecte())
        _read_into_buffer();
    else if (_lignes_apres_echec)
        _lignes_apres_echec = false;
    else
        return lignes;
    while (auto ligne = _pop_one_line())
        lignes.append(*ligne);
    return lignes;
}

void SerialCommunication::_sur_erreur_port(QSerialPort *port, QSerialPort::SerialPortError erreur)
{
    if (port != serial_conn.get())
        return;
    if (erreur != QSerialPort::ReadError && erreur != QSerialPort::ResourceError)
        return;
    if (_lecture_en_cours) {
        if (!_erreur_lecture)
            _erreur_lecture = port->errorString();
        return;
    }
    // A device that vanishes under a write is that write's failure, which
    // the send reports itself.
    if (_ecriture_en_cours)
        return;
    // Qt keeps signalling a vanished device for as long as the port stays
    // open, at full CPU: the first error is the failure and closes the port
    // now. What was received before it is still handed out by the next drain.
    _rx_buf.append(port->readAll());
    _lignes_apres_echec = true;
    _echec_lecture(port->errorString());
}

void SerialCommunication::_echec_lecture(const QString &description)
{
    _signaler_panne(PanneLien::Operation::Lecture, QStringLiteral("Erreur lecture port série : "), description);
    deconnecter_port();
    emit lien_perdu();
}

void SerialCommunication::_signaler_panne(PanneLien::Operation operation, const QString &debut_ligne,
                                          const QString &description)
{
    _panne = {operation, description, debut_ligne + description};
    ecrire_console(_panne.ligne);
}
