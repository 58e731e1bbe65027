#pragma once

#include "ports_serie.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// The read or write failure that closed the link.
struct PanneLien
{
    enum class Operation { Aucune, Lecture, Envoi };
    Operation operation = Operation::Aucune;
    // The facility's own text for the failure.
    QString description;
    // The console line that reported it.
    QString ligne;
};

// The panel's only path to the device: one port at a time, line framing of
// what comes back, and failures turned into a console line and a closed link.
class SerialCommunication : public QObject
{
    Q_OBJECT

public:
    // `ports_supplementaires`: ports that the system does not list but that
    // this process offers all the same, such as the demo's simulated drive on
    // a pseudo-terminal. The panel offers none.
    explicit SerialCommunication(QList<DescriptionPort> ports_supplementaires = {});
    ~SerialCommunication() override;

    // The system's ports, then the supplementary ones.
    QStringList maj_ports_com() const;
    // The same ports, in the same order, with what the system tells of them.
    QList<DescriptionPort> details_ports_com() const;
    std::pair<bool, QString> connecter_port(const QString &port);
    void deconnecter_port();
    bool est_connecte() const;
    // Whether the whole text went out; a failed write closes the link.
    bool envoyer_commande(const QString &message);
    QStringList lire_toutes_les_lignes();

    // Drops what came before and is not handed out yet, so that the next
    // lines are answers to what is sent next.
    void vider_reception();
    // Bytes received and not handed out yet: those the port holds and those
    // of an unfinished line.
    qint64 octets_en_attente() const;
    // The bytes held for the framing: an unfinished line, or complete lines
    // that the next drain hands out.
    const QByteArray &reception_retenue() const
    {
        return _rx_buf;
    }
    // Bytes handed to the framing as if the port had just given them.
    void recevoir(const QByteArray &octets);

    // Why the last open that was tried failed.
    const EchecOuverture &derniere_erreur_ouverture() const
    {
        return _echec_ouverture;
    }
    // The console line of the read or write failure that closed the link
    // since the last open tried; empty when there was none.
    const QString &derniere_panne() const
    {
        return _panne.ligne;
    }
    // The same failure, part by part.
    const PanneLien &panne_lien() const
    {
        return _panne;
    }

signals:
    // The link closed itself on a read or write failure, after its console
    // line; panne_lien() tells which.
    void lien_perdu();

private:
    void _read_into_buffer();
    std::optional<QString> _pop_one_line();
    void _sur_panne_port(PortSerie *port, const QString &description);
    void _echec_lecture(const QString &description);
    void _signaler_panne(PanneLien::Operation operation, const QString &debut_ligne, const QString &description);

    // A port closed from inside one of its own signals cannot be deleted
    // there; it waits here until the next open or the link's end.
    std::unique_ptr<PortSerie> _port_retire;
    // The port failed between two drains and is closed already: the next
    // drain still hands out the complete lines received before.
    bool _lignes_apres_echec = false;
    EchecOuverture _echec_ouverture;
    PanneLien _panne;

    const QList<DescriptionPort> _ports_supplementaires;
    std::unique_ptr<PortSerie> serial_conn;
    QByteArray _rx_buf;
};
