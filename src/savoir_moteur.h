#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A setpoint as it went out to a drive: the mode of its last start, and the
// speed and angle that reached it, when known.
struct Consigne
{
    QString mode = QStringLiteral("vitesse");
    std::optional<int> vitesse;
    std::optional<int> angle;

    bool operator==(const Consigne &autre) const
    {
        return mode == autre.mode && vitesse == autre.vitesse && angle == autre.angle;
    }
};

// What the panel knows of the motor on each port it has driven, and of the
// link. Nothing else decides whether a motor counts as running: it changes
// only through the events below, each named after what happened on the line.
class SavoirMoteur
{
public:
    enum class Marche {
        Arrete,
        EnMarche,
        // Started, and since then out of reach or not told for sure: a Stop
        // is owed all the same.
        Incertaine,
    };
    // Why a motor may run without the panel knowing it.
    enum class Raison {
        Aucune,
        DepartCoupe,
        LienPerdu,
        StopManque,
        PortQuitte,
    };

    // A start sequence: `envoyee` holds what of it reached the drive (its
    // mode, the speed and angle that went out); `entiere` when every command
    // went out, `rien` when none did.
    void depart(const Consigne &envoyee, bool entiere, bool rien);
    // A "$O0", from Stop, Escape or the command line. One that did not go
    // out leaves the motor counted as possibly running, whatever was known.
    void arret(bool envoye);
    void vitesse_envoyee(int vitesse, bool envoyee);
    void angle_envoye(int angle, bool envoye);
    // A command typed in the command line, trimmed, as it was handed to the
    // link.
    void commande_tapee(const QString &commande, bool envoyee);
    void lien_ouvert(const QString &port);
    // The link closed itself on a failure.
    void lien_perdu();
    // The operator closed the port: another choice in the port box.
    void lien_quitte();

    bool ouvert() const
    {
        return _ouvert;
    }
    // Stop, hidden while the motor is stopped, is enabled from a port's
    // opening until the next Stop.
    bool stop_actif() const
    {
        return _stop_actif;
    }
    // The port that the link is on, or was on last.
    const QString &port() const
    {
        return _port;
    }
    Marche marche(const QString &port) const;
    // The motor of the link's port: the one that the run controls reach.
    Marche marche_du_lien() const
    {
        return marche(_port);
    }
    Raison raison(const QString &port) const;
    // What the drive on `port` was last sent.
    Consigne consigne(const QString &port) const;
    // Ports whose motor may run, in the order their motors were started.
    QStringList ports_a_arreter() const;

private:
    struct Port
    {
        Consigne consigne;
        Marche marche = Marche::Arrete;
        Raison raison = Raison::Aucune;
        quint64 depart = 0;
    };
    void _hors_de_portee(Raison raison);
    void _demarrer(Marche marche, Raison raison);

    QMap<QString, Port> _ports;
    QString _port;
    bool _ouvert = false;
    bool _stop_actif = false;
    quint64 _departs = 0;
};

// One control as the window shows it.
struct EtatControle
{
    bool visible = true;
    bool actif = false;

    bool operator==(const EtatControle &autre) const
    {
        return visible == autre.visible && actif == autre.actif;
    }
};

// The run state beside the status, each with a look of its own.
enum class EtatMarche {
    Aucun, // not shown: no link, nothing to stop
    Arrete,
    EnMarche,
    PeutTourner,
};

// What the run controls and the notices show, for one state of the panel's
// knowledge.
struct VueCommandes
{
    EtatControle start, stop, index, rotation, vitesse, angle, mode_vitesse, mode_angle, envoyer, ligne;
    // The speed, angle and mode buttons show the setpoint of a motor that a
    // Stop is owed to, in their held look, and take no change.
    bool reglages_tenus = false;
    // The setpoint that they show then.
    std::optional<Consigne> consigne_tenue;
    EtatMarche etat_marche = EtatMarche::Aucun;
    QString texte_marche;
    // Empty: no alarm.
    QString alarme;
    QString infobulle_stop;
    // The port box takes no change by the wheel or the arrow keys.
    bool port_verrouille = false;
};

// What the window shows. `mode_choisi` is the mode button checked, which
// shows or hides the angle box while no setpoint is held.
VueCommandes vue_commandes(const SavoirMoteur &savoir, const QString &mode_choisi);

// The speed to send again: the motor of an open link counts as running and
// went out at another speed than the window's box holds.
std::optional<int> vitesse_a_renvoyer(const SavoirMoteur &savoir, int vitesse_fenetre);

// The texts of the run state and of the alarm.
extern const QString texte_moteur_arrete;
extern const QString texte_moteur_en_marche;
extern const QString texte_moteur_peut_tourner;
extern const QString texte_alerte_lien_perdu;
extern const QString texte_alerte_stop_manque;
extern const QString texte_alerte_reconnecte;
extern const QString texte_stop_du;
// The alarm of a motor left on a port that the panel no longer holds.
QString texte_alerte_port(const QString &port);
