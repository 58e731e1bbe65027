#include "serial_comm.h"

#include "texte.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr qint32 vitesse_bauds = 115200;
constexpr int delai_ecriture_ms = 500;
constexpr qint64 taille_tampon_lecture = 64 * 1024;

bool est_separateur(char c)
{
    return c == '\r' || c == '\n';
}

bool est_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length that a sequence beginning with this byte announces: 1 for ASCII, 0
// for a byte that cannot begin one.
int longueur_annoncee(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0 when the byte there
// does not begin one.
int longueur_sequence(const unsigned char *octets, qsizetype i, qsizetype fin)
{
    const unsigned char c = octets[i];
    const int longueur = longueur_annoncee(c);
    if (longueur <= 1)
        return longueur;
    if (i + longueur > fin)
        return 0;
    // Second bytes that would make an overlong form, a surrogate or a code
    // point past U+10FFFF.
    const unsigned char min2 = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const unsigned char max2 = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (octets[i + 1] < min2 || octets[i + 1] > max2)
        return 0;
    for (int k = 2; k < longueur; ++k) {
        if (!est_continuation(octets[i + k]))
            return 0;
    }
    return longueur;
}

// Decodes UTF-8, leaving out every byte that is not part of a well-formed
// sequence instead of replacing it, so a stray byte never shows as a glyph.
QString decoder_utf8_strict(const QByteArray &octets)
{
    const auto *p = reinterpret_cast<const unsigned char *>(octets.constData());
    const qsizetype fin = octets.size();
    QByteArray propre;
    propre.reserve(fin);
    for (qsizetype i = 0; i < fin;) {
        const int n = longueur_sequence(p, i, fin);
        if (n == 0) {
            ++i;
            continue;
        }
        propre.append(octets.constData() + i, n);
        i += n;
    }
    // A byte order mark is a character like any other here: a line may
    // begin with one.
    QStringDecoder decodeur(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decodeur(propre);
}

// The link trims only these; tabs and the rest of white space are left for
// the monitor.
bool est_espace_cr_lf(QChar c)
{
    return c == u' ' || c == u'\r' || c == u'\n';
}

// One cut at the front of the buffer: the text of its first complete line,
// empty when nothing is left of it, or none when no line is complete yet.
std::optional<QString> couper_en_tete(QByteArray &tampon)
{
    const char *debut = tampon.constData();
    const char *fin = debut + tampon.size();
    const char *sep = std::find_if(debut, fin, est_separateur);
    qsizetype longueur = sep - debut;
    qsizetype consommes = longueur;

    if (longueur > SerialCommunication::taille_max_ligne ||
        (sep == fin && tampon.size() >= SerialCommunication::taille_max_ligne)) {
        // A run without separator this long is handed out as it stands; the
        // cut goes before a character that would straddle it.
        longueur = SerialCommunication::taille_max_ligne;
        qsizetype tete = longueur - 1;
        while (tete > 0 && longueur - tete < 4 && est_continuation(static_cast<unsigned char>(debut[tete])))
            --tete;
        const int attendu = qMax(1, longueur_annoncee(static_cast<unsigned char>(debut[tete])));
        if (tete + attendu > longueur)
            longueur = tete;
        consommes = longueur;
    } else if (sep == fin) {
        return std::nullopt;
    } else {
        const char *apres = std::find_if_not(sep, fin, est_separateur);
        consommes = apres - debut;
    }

    QString texte = retirer_aux_bouts(decoder_utf8_strict(QByteArray(debut, longueur)), est_espace_cr_lf);
    tampon.remove(0, consommes);
    return texte;
}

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
        if (info.hasVendorIdentifier())
            port.id_vendeur = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.id_produit = info.productIdentifier();
        liste.append(port);
    }
    return liste;
}

QString hexa4(quint16 valeur)
{
    return QStringLiteral("%1").arg(valeur, 4, 16, QLatin1Char('0'));
}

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
#endif

// The facility reports a port held by another program as a refused
// permission, like a device file closed to this user: the device file and
// the lock file tell the two apart. On Windows a refused open is a port in
// use.
EchecOuverture constater_echec([[maybe_unused]] const QString &port, QSerialPort::SerialPortError erreur,
                               const QString &message, const QString &description)
{
    EchecOuverture echec;
    echec.erreur = erreur;
    echec.message = message;
    echec.description = description;
#ifndef Q_OS_WIN
    if (erreur != QSerialPort::PermissionError)
        return echec;
    const QString emplacement = port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
    const QFileInfo fichier(emplacement);
    echec.fichier_accessible = fichier.isReadable() && fichier.isWritable();
    const QString verrou = chemin_verrou(emplacement);
    if (verrou.isEmpty() || !QFile::exists(verrou))
        return echec;
    echec.verrou = verrou;
    // The process id on the first line (Qt, and the older plain form of
    // other programs), the program's name on the second (Qt only).
    QFile lu(verrou);
    if (lu.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lignes = lu.read(256).split('\n');
        echec.pid_verrou = qMax<qint64>(0, lignes.value(0).trimmed().toLongLong());
        echec.programme_verrou = texte_visible(QString::fromUtf8(lignes.value(1).trimmed()));
    }
#endif
    return echec;
}

} // namespace

std::optional<QString> couper_ligne(QByteArray &tampon)
{
    while (auto texte = couper_en_tete(tampon)) {
        if (!texte->isEmpty())
            return texte;
    }
    return std::nullopt;
}

QString details_port(const DescriptionPort &port)
{
    QStringList parties;
    const QString description = port.description.trimmed();
    const QString fabricant = port.fabricant.trimmed();
    if (!description.isEmpty())
        parties.append(description);
    if (!fabricant.isEmpty() && !description.contains(fabricant, Qt::CaseInsensitive))
        parties.append(fabricant);
    if (!port.numero_serie.trimmed().isEmpty())
        parties.append(QStringLiteral("S/N ") + port.numero_serie.trimmed());
    if (port.id_vendeur) {
        QString usb = QStringLiteral("USB ") + hexa4(*port.id_vendeur);
        if (port.id_produit)
            usb += QLatin1Char(':') + hexa4(*port.id_produit);
        parties.append(usb);
    }
    // An adapter names itself: its words show with their controls as marks.
    return texte_visible(parties.join(QStringLiteral(" \u00b7 ")));
}

QString infobulle_echec_ouverture(const EchecOuverture &echec)
{
    // The console and the connection result speak French; the operator reads
    // English, as does the facility.
    QStringList lignes{QStringLiteral("Could not open the port: ") + echec.description};
    switch (echec.erreur) {
    case QSerialPort::NoError:
        return {};
    case QSerialPort::DeviceNotFoundError:
        lignes << QStringLiteral("The port is gone: its adapter was unplugged or switched off.")
               << QStringLiteral("Plug it in, then pick its port again.");
        break;
    case QSerialPort::PermissionError:
        if (echec.fichier_accessible || !echec.verrou.isEmpty()) {
            lignes << QStringLiteral("Another program is using this port (a terminal program, a second")
                   << QStringLiteral("panel, ModemManager). Close it, then pick another entry first and")
                   << QStringLiteral("this port again.");
            if (echec.pid_verrou > 0 && !echec.programme_verrou.isEmpty())
                lignes << QStringLiteral("Its lock file %1 names process %2 (%3).")
                              .arg(echec.verrou, QString::number(echec.pid_verrou), echec.programme_verrou);
            else if (echec.pid_verrou > 0)
                lignes << QStringLiteral("Its lock file %1 names process %2.")
                              .arg(echec.verrou, QString::number(echec.pid_verrou));
            else if (!echec.verrou.isEmpty())
                lignes << QStringLiteral("Its lock file is %1.").arg(echec.verrou);
            // A lock left by a program that has ended stops the open too
            // when another user owns it.
            if (!echec.verrou.isEmpty())
                lignes << QStringLiteral("If no program holds the port any more, delete that file.");
        } else {
            lignes << QStringLiteral("You may not use this port: serial ports belong to the dialout group.")
                   << QStringLiteral("Add yourself with \"sudo usermod -aG dialout $USER\",")
                   << QStringLiteral("then log out and in again, and pick the port.");
        }
        break;
    default:
        break;
    }
    return lignes.join(QLatin1Char('\n'));
}

QString infobulle_lien_perdu(const PanneLien &panne)
{
    QString ligne;
    switch (panne.operation) {
    case PanneLien::Operation::Aucune:
        return {};
    case PanneLien::Operation::Lecture:
        ligne = QStringLiteral("The link was lost while reading: ");
        break;
    case PanneLien::Operation::Envoi:
        ligne = QStringLiteral("The link was lost while sending: ");
        break;
    }
    return ligne + panne.description +
           QStringLiteral("\nThe panel closed the port. Check the device and its cable,\n"
                          "then pick its port again.");
}

bool texte_encodable(const QString &texte)
{
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte.at(i);
        if (c.isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

SerialCommunication::SerialCommunication() = default;

SerialCommunication::~SerialCommunication() = default;

QList<DescriptionPort> SerialCommunication::ports_supplementaires;

QStringList SerialCommunication::maj_ports_com() const
{
    QStringList noms;
    for (const DescriptionPort &port : details_ports_com())
        noms.append(port.nom);
    return noms;
}

QList<DescriptionPort> SerialCommunication::details_ports_com() const
{
    return lister_ports() + ports_supplementaires;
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
        serial_conn.reset();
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
