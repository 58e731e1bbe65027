#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The system's serial ports: what it tells of them, one port as the link
// uses it, and why one would not open. Each system has its implementation
// (Qt SerialPort on Linux, the Win32 communications functions on Windows);
// nothing above this interface knows which one it talks to.

// A port as the system describes it, beside the name by which it is opened.
struct DescriptionPort
{
    // Not explicit: a port known by its name alone, like a pseudo-terminal,
    // is written as that name.
    DescriptionPort(const QString &nom_port = {}, const QString &description_port = {})
        : nom(nom_port), description(description_port)
    {
    }

    QString nom;
    QString description;
    QString fabricant;
    QString numero_serie;
    std::optional<quint16> id_vendeur;
    std::optional<quint16> id_produit;
};

// Why a port could not be used, as far as the operator can act on it.
enum class CauseEchec {
    Aucune,
    // No such port: its adapter is unplugged or switched off, or the name is wrong.
    Disparu,
    // Another program holds the port.
    Occupe,
    // This user may not use the port.
    Permission,
    Autre,
};

// The last failure of a port: what the system says, and what it means.
struct EchecPort
{
    EchecPort() = default;
    EchecPort(CauseEchec cause_echec, const QString &texte) : cause(cause_echec), description(texte) {}

    CauseEchec cause = CauseEchec::Aucune;
    // The system's own text for the failure.
    QString description;
    // Where the system tells who holds the port (its lock file, on Linux):
    // whether this user may read and write the device file, the lock file,
    // and the process that it names (0 when it names none).
    bool fichier_accessible = true;
    QString verrou;
    qint64 pid_verrou = 0;
    QString programme_verrou;
};

// One serial port of the system, as the link uses it. The link does not
// know which system it runs on; each has its own implementation.
class PortSerie
{
public:
    virtual ~PortSerie() = default;

    // Opens the named port at `bauds`, 8 data bits, no parity, one stop bit,
    // no flow control. A read returns at once with what has arrived; a write
    // that has not completed after `delai_ecriture_ms` fails.
    virtual bool ouvrir(const QString &nom, qint32 bauds, int delai_ecriture_ms) = 0;
    virtual bool est_ouvert() const = 0;
    // Received bytes waiting to be read, or -1 when the port failed.
    virtual qint64 octets_en_attente() const = 0;
    // Appends to `recus` at most `maximum` of the bytes received, without
    // waiting for more. False when the port failed; what it did receive
    // before is appended all the same.
    virtual bool lire(qint64 maximum, QByteArray &recus) = 0;
    // Whether all of `octets` went out before the deadline.
    virtual bool ecrire(const QByteArray &octets) = 0;
    // Whether the close went well; the port is closed either way.
    virtual bool fermer() = 0;

    // What went wrong with the last operation that failed.
    const EchecPort &echec() const
    {
        return _echec;
    }

    // Called with the system's text when the port fails on its own between
    // two operations (the device vanished and the system noticed). The port
    // is still open then: closing it is the caller's business, and it may
    // not be destroyed from inside the call.
    std::function<void(const QString &)> sur_panne;

protected:
    // Mutable: a failed query of the waiting count is a failure too.
    mutable EchecPort _echec;
};

// A port of this system's kind, closed.
std::unique_ptr<PortSerie> creer_port_serie();

// The ports that the system lists, by the names they are opened with, in its
// own order.
QList<DescriptionPort> lister_ports();

// What the link saw of an open that failed, enough to tell the operator why:
// the port's failure, with the port tried and the connection result's
// message, which ends with the failure's description. Cause Aucune after a
// successful open or a refused name.
struct EchecOuverture : EchecPort
{
    QString port;
    QString message;
};
