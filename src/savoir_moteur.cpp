/*
 * Keeps, port by port, whether a motor may be running and the setpoint its drive was last sent,
 * and derives from that what the run controls and the alarm show. The events write to the entry of
 * `_port`, so lien_ouvert has to name the port before the others are reported. An entry outlives
 * its link: only a Stop that went out while its port is the current one marks it stopped.
 * vue_commandes and vitesse_a_renvoyer just read this state and can be called at any time.
 */
#include "savoir_moteur.h"

#include "texte.h"

#include <QRegularExpression>

#include <algorithm>

const QString texte_moteur_arrete = QStringLiteral("Motor stopped");
const QString texte_moteur_en_marche = QStringLiteral("Motor running");
const QString texte_moteur_peut_tourner = QStringLiteral("Motor may be running");
const QString texte_alerte_lien_perdu =
    QStringLiteral("Link lost: the motor may still be running. Choose its port again, then press Stop.");
const QString texte_alerte_stop_manque =
    QStringLiteral("Stop did not reach the drive: the motor may still be running. Choose its port again, then press "
                   "Stop.");
const QString texte_alerte_reconnecte = QStringLiteral("The motor may still be running: press Stop.");
const QString texte_stop_du =
    QStringLiteral("No connection: the motor may still be running. Pick its port again, then press Stop.");

QString texte_alerte_port(const QString &port)
{
    return QStringLiteral("The motor on %1 may still be running: choose its port again, then press Stop.")
        .arg(texte_visible(port));
}

// Merges into what is known instead of replacing it: after a speed of 1200, a start in angle mode
// with only an angle of 90 leaves mode "angle", speed 1200 and angle 90.
void SavoirMoteur::depart(const Consigne &envoyee, bool entiere, bool rien)
{
    // Nothing reached the drive: it does what it did before.
    if (rien)
        return;
    Port &p = _ports[_port];
    p.consigne.mode = envoyee.mode;
    if (envoyee.vitesse)
        p.consigne.vitesse = envoyee.vitesse;
    if (envoyee.angle)
        p.consigne.angle = envoyee.angle;
    // A sequence cut short may have started the motor all the same.
    if (entiere)
        _demarrer(Marche::EnMarche, Raison::Aucune);
    else
        _demarrer(Marche::Incertaine, Raison::DepartCoupe);
}

void SavoirMoteur::_demarrer(Marche marche, Raison raison)
{
    // The rank orders ports_a_arreter. Ports A then B get 1 and 2; a second Start on A while it
    // counts as running keeps 1, but after a Stop it gets 3.
    Port &p = _ports[_port];
    // Counted from its first start since it was last stopped.
    if (p.marche == Marche::Arrete)
        p.depart = ++_departs;
    p.marche = marche;
    p.raison = raison;
}

void SavoirMoteur::arret(bool envoye)
{
    // Cleared even when the Stop did not go out; the motor then counts as possibly running, and
    // vue_commandes enables Stop for that reason on an open link.
    _stop_actif = false;
    if (envoye) {
        // find, not [], so that a Stop on a port never driven adds no entry. The setpoint is kept,
        // as the drive may still hold it.
        const auto p = _ports.find(_port);
        if (p != _ports.end()) {
            p->marche = Marche::Arrete;
            p->raison = Raison::Aucune;
        }
        return;
    }
    // Whoever pressed Stop had a reason: a motor that the panel believed
    // stopped may be running all the same.
    _demarrer(Marche::Incertaine, Raison::StopManque);
}

void SavoirMoteur::vitesse_envoyee(int vitesse, bool envoyee)
{
    // A new entry made here starts as stopped: sending a speed or an angle does not count as
    // starting the motor.
    if (envoyee)
        _ports[_port].consigne.vitesse = vitesse;
}

void SavoirMoteur::angle_envoye(int angle, bool envoye)
{
    if (envoye)
        _ports[_port].consigne.angle = angle;
}

void SavoirMoteur::commande_tapee(const QString &commande, bool envoyee)
{
    // Nine digits at most, so 999999999 is the largest value and toInt cannot overflow. "$C1200"
    // is a speed of 1200, "$A90" an angle of 90.
    static const QRegularExpression valeur(QStringLiteral("^\\$([CA])([0-9]{1,9})$"));
    // Before the test of `envoyee`, because a Stop that failed changes the state too, while other
    // commands that failed change nothing.
    if (commande == QLatin1String("$O0")) {
        arret(envoyee);
        return;
    }
    if (!envoyee)
        return;
    if (commande == QLatin1String("$O1")) {
        // With whatever setpoint the drive holds from before.
        _ports[_port];
        _demarrer(Marche::EnMarche, Raison::Aucune);
        return;
    }
    const QRegularExpressionMatch m = valeur.match(commande);
    if (!m.hasMatch())
        return;
    const int nombre = m.captured(2).toInt();
    if (m.captured(1) == QLatin1String("C"))
        vitesse_envoyee(nombre, true);
    else
        angle_envoye(nombre, true);
}

void SavoirMoteur::lien_ouvert(const QString &port)
{
    // The entry of this port is left as it was: a motor that was uncertain stays so after
    // reconnecting, until a Stop goes out or a new start is sent.
    _port = port;
    _ouvert = true;
    _stop_actif = true;
}

void SavoirMoteur::lien_perdu()
{
    if (_ouvert)
        _hors_de_portee(Raison::LienPerdu);
}

void SavoirMoteur::lien_quitte()
{
    // After a lost link `_ouvert` is already false, so choosing another port does not overwrite
    // the reason LienPerdu with PortQuitte.
    if (_ouvert)
        _hors_de_portee(Raison::PortQuitte);
}

void SavoirMoteur::_hors_de_portee(Raison raison)
{
    // `_port` is kept, for the view and the alarm still single out the port last held.
    _ouvert = false;
    auto p = _ports.find(_port);
    if (p == _ports.end() || p->marche == Marche::Arrete)
        return;
    p->marche = Marche::Incertaine;
    // A Stop that did not go out is what the operator must know first.
    if (p->raison != Raison::StopManque)
        p->raison = raison;
}

SavoirMoteur::Marche SavoirMoteur::marche(const QString &port) const
{
    const auto p = _ports.find(port);
    return p == _ports.end() ? Marche::Arrete : p->marche;
}

SavoirMoteur::Raison SavoirMoteur::raison(const QString &port) const
{
    const auto p = _ports.find(port);
    return p == _ports.end() ? Raison::Aucune : p->raison;
}

Consigne SavoirMoteur::consigne(const QString &port) const
{
    // A port without an entry gives the default setpoint: mode "vitesse", no speed, no angle.
    return _ports.value(port).consigne;
}

QStringList SavoirMoteur::ports_a_arreter() const
{
    // The map runs in order of names, so the start rank goes first in each pair to sort by it.
    // Ranks are unique, and the name never has to decide.
    QList<std::pair<quint64, QString>> ports;
    for (auto p = _ports.cbegin(); p != _ports.cend(); ++p) {
        if (p->marche != Marche::Arrete)
            ports.append({p->depart, p.key()});
    }
    std::sort(ports.begin(), ports.end());
    QStringList noms;
    for (const auto &[depart, nom] : ports)
        noms.append(nom);
    return noms;
}

namespace {

// Every run control but the port box, in the same state.
void tout(VueCommandes &v, EtatControle etat)
{
    // A control added to VueCommandes has to be listed here too, or it keeps its defaults, visible
    // and disabled.
    for (EtatControle *c : {&v.start, &v.stop, &v.index, &v.rotation, &v.vitesse, &v.angle, &v.mode_vitesse,
                            &v.mode_angle, &v.envoyer, &v.ligne})
        *c = etat;
}

QString alarme(const SavoirMoteur &savoir)
{
    QStringList textes;
    for (const QString &port : savoir.ports_a_arreter()) {
        const bool sur_le_lien = port == savoir.port();
        // On an open link a motor known to run needs no alarm; only an uncertain one asks for a
        // Stop.
        if (sur_le_lien && savoir.ouvert()) {
            if (savoir.marche(port) == SavoirMoteur::Marche::Incertaine)
                textes.append(texte_alerte_reconnecte);
            continue;
        }
        // The port last held gets a text on what happened to it; one that the operator left, or
        // any other port, is named in its own line. With no port to stop the result is empty,
        // which means no alarm.
        const SavoirMoteur::Raison raison = savoir.raison(port);
        if (sur_le_lien && raison == SavoirMoteur::Raison::StopManque)
            textes.append(texte_alerte_stop_manque);
        else if (sur_le_lien &&
                 (raison == SavoirMoteur::Raison::LienPerdu || raison == SavoirMoteur::Raison::DepartCoupe))
            textes.append(texte_alerte_lien_perdu);
        else
            textes.append(texte_alerte_port(port));
    }
    return textes.join(u'\n');
}

} // namespace

VueCommandes vue_commandes(const SavoirMoteur &savoir, const QString &mode_choisi)
{
    VueCommandes v;
    v.alarme = alarme(savoir);
    const SavoirMoteur::Marche marche = savoir.marche_du_lien();
    if (savoir.ouvert()) {
        // The common state first, then the exceptions: called later, this would undo them.
        tout(v, {true, true});
        v.stop = {false, savoir.stop_actif()};
        if (marche == SavoirMoteur::Marche::Arrete) {
            v.angle.visible = mode_choisi == QLatin1String("angle");
            v.etat_marche = EtatMarche::Arrete;
            v.texte_marche = texte_moteur_arrete;
            return v;
        }
        // The motor's settings are held while it runs; Start gives way to Stop.
        v.start = {false, false};
        v.stop = {true, true};
        v.vitesse.actif = v.angle.actif = v.mode_vitesse.actif = v.mode_angle.actif = false;
        v.reglages_tenus = true;
        v.consigne_tenue = savoir.consigne(savoir.port());
        // The mode sent to the drive decides here, not the button checked in the window.
        v.angle.visible = v.consigne_tenue->mode == QLatin1String("angle");
        v.port_verrouille = true;
        if (marche == SavoirMoteur::Marche::EnMarche) {
            v.etat_marche = EtatMarche::EnMarche;
            v.texte_marche = texte_moteur_en_marche;
        } else {
            v.etat_marche = EtatMarche::PeutTourner;
            v.texte_marche = texte_moteur_peut_tourner;
        }
        return v;
    }

    tout(v, {true, false});
    v.stop.visible = false;
    // Out of reach: the motor of the port last held, else the one started
    // last, is shown as it was left, with a Stop in place for when its port
    // is back.
    const QStringList a_arreter = savoir.ports_a_arreter();
    if (a_arreter.isEmpty()) {
        v.angle = {false, true};
        return v;
    }
    // If A was started, then B, and the link last held was on C with its motor stopped, B is
    // shown. `marche` is that of the port last held even though the link is closed.
    const QString port = marche != SavoirMoteur::Marche::Arrete ? savoir.port() : a_arreter.last();
    v.start.visible = false;
    // Visible but still disabled from the call above: no Stop can go out without a link.
    v.stop.visible = true;
    v.reglages_tenus = true;
    v.consigne_tenue = savoir.consigne(port);
    v.angle.visible = v.consigne_tenue->mode == QLatin1String("angle");
    v.etat_marche = EtatMarche::PeutTourner;
    v.texte_marche = texte_moteur_peut_tourner;
    v.infobulle_stop = texte_stop_du;
    return v;
}

std::optional<int> vitesse_a_renvoyer(const SavoirMoteur &savoir, int vitesse_fenetre)
{
    if (!savoir.ouvert() || savoir.marche_du_lien() == SavoirMoteur::Marche::Arrete)
        return std::nullopt;
    // Sent 1200 with 1500 in the box gives 1500; equal speeds, or a speed never known, give
    // nothing to send.
    const std::optional<int> envoyee = savoir.consigne(savoir.port()).vitesse;
    if (!envoyee || *envoyee == vitesse_fenetre)
        return std::nullopt;
    return vitesse_fenetre;
}
