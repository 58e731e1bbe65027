#include "serial_comm.h"

#include "texte.h"
#include "trame.h"

#include <limits>

namespace {

constexpr qint32 vitesse_bauds = 115200;
constexpr int delai_ecriture_ms = 500;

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
    _lignes_apres_echec = false;
    _panne = {};

    std::unique_ptr<PortSerie> nouveau = creer_port_serie();
    if (!nouveau->ouvrir(port, vitesse_bauds, delai_ecriture_ms)) {
        const QString description = nouveau->echec().description;
        const QString message = QStringLiteral("Erreur de connexion : ") + description;
        static_cast<EchecPort &>(_echec_ouverture) = nouveau->echec();
        _echec_ouverture.port = port;
        _echec_ouverture.message = message;
        return {false, message};
    }
    PortSerie *brut = nouveau.get();
    brut->sur_panne = [this, brut](const QString &description) { _sur_panne_port(brut, description); };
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
    PortSerie *port = _port_retire.get();
    if (port->est_ouvert() && !port->fermer())
        ecrire_console(QStringLiteral("Erreur lors de la fermeture du port : ") + port->echec().description);
}

bool SerialCommunication::est_connecte() const
{
    return serial_conn && serial_conn->est_ouvert();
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
    // One write, with the port's deadline; any port failure while it waits
    // is this send's failure.
    const bool ok = serial_conn->ecrire(octets);
    if (!ok) {
        _signaler_panne(PanneLien::Operation::Envoi, QStringLiteral("Erreur envoi commande: "),
                        serial_conn->echec().description);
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
    const qint64 du_port = serial_conn ? serial_conn->octets_en_attente() : 0;
    return qMax<qint64>(0, du_port) + _rx_buf.size();
}

void SerialCommunication::recevoir(const QByteArray &octets)
{
    _rx_buf.append(octets);
}

void SerialCommunication::_read_into_buffer()
{
    if (!est_connecte())
        return;
    PortSerie *port = serial_conn.get();
    // Only what the system holds right now: the read does not wait.
    const qint64 en_attente = port->octets_en_attente();
    if (en_attente == 0)
        return;
    // The bytes read before a failure stay in the buffer.
    if (en_attente < 0 || !port->lire(en_attente, _rx_buf))
        _echec_lecture(port->echec().description);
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

void SerialCommunication::_sur_panne_port(PortSerie *port, const QString &description)
{
    if (port != serial_conn.get())
        return;
    // A vanished device may keep the port signalling for as long as it stays
    // open, at full CPU: the first failure closes the port now. What was
    // received before it is still handed out by the next drain.
    port->lire(std::numeric_limits<qint64>::max(), _rx_buf);
    _lignes_apres_echec = true;
    _echec_lecture(description);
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
