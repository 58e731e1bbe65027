/*
 * Turns the operator's actions into serial commands and keeps what is known of the motor up to
 * date with them. Commands go out through one sending method, are echoed whether or not they left,
 * and are reported again when they did not. The outcomes that matter to the motor's state go to
 * the shared record, from which the running flag is derived; that flag decides whether a change of
 * speed or angle is sent at once. Free functions beside the class recognise the motor's model and
 * clean, bound and split typed text.
 */
#include "controleur.h"

#include "serial_comm.h"
#include "texte.h"

#include <QThread>

namespace {

struct Modele
{
    // In capitals, since config_moteur upper-cases the name before searching it for the key.
    const char *cle;
    int vitesse_max;
    const char *icon;
};

// Searched in this order: the first key contained in the name wins.
constexpr Modele config_moteurs[] = {
    {"KVR-30", 250, "app_icon_kvr30.ico"},
    {"KVR-30-XERA", 250, "app_icon_kvr30.ico"},
    {"KVR-20", 380, "app_icon_kvr20.ico"},
    {"KVR-75", 250, "app_icon_kvr75.ico"},
};
// When no key occurs in the name.
constexpr int vitesse_max_par_defaut = 250;
constexpr char icon_par_defaut[] = "app_icon_kvr30.ico";

} // namespace

// "ECU: KVR-20" gives "KVR-20". A line with nothing after its colon gives an empty name, which is
// not the same as no identification.
std::optional<QString> modele_identifie(const QString &ligne)
{
    // Nearly no line has a colon: the plain search rules them out before the
    // one that ignores case, and no other character folds to a colon.
    if (!ligne.contains(u':') || !ligne.contains(QLatin1String("ECU:"), Qt::CaseInsensitive))
        return std::nullopt;
    return retirer_blancs(ligne.mid(ligne.indexOf(u':') + 1));
}

ConfigMoteur config_moteur(const QString &nom)
{
    const QString normalise = retirer_blancs(nom.toUpper());
    for (const Modele &modele : config_moteurs) {
        if (normalise.contains(QLatin1String(modele.cle)))
            return {modele.vitesse_max, QLatin1String(modele.icon), true};
    }
    return {vitesse_max_par_defaut, QLatin1String(icon_par_defaut), false};
}

// Shared by the splitting and the admission of typed text, so that both agree on where a command
// ends.
bool termine_commande(QChar c)
{
    switch (c.unicode()) {
    case 0x00:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QStringList decouper_commandes(const QString &texte)
{
    QStringList commandes;
    qsizetype debut = 0;
    // The loop goes one past the last character so that the end of the text closes the last
    // command. In "$L1\r\n$O1", the CR closes "$L1", the LF closes an empty piece that is dropped,
    // and i = 8 closes "$O1".
    for (qsizetype i = 0; i <= texte.size(); ++i) {
        if (i < texte.size() && !termine_commande(texte.at(i)))
            continue;
        const QString commande = retirer_blancs(texte.mid(debut, i - debut));
        if (!commande.isEmpty())
            commandes.append(commande);
        debut = i + 1;
    }
    return commandes;
}

namespace {

// Characters that neither end a command nor show: a NUL cuts what assistive
// technology reads, the other controls show as a blank or nothing at all, the
// default-ignorable ones as nothing ("$C3", a zero width space, "00" reads
// "$C300"), and the bidirectional ones among them reorder the line, so that
// it reads otherwise than what is sent.
bool invisible(char32_t u)
{
    return (u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F) || est_ignorable_par_defaut(u);
}

} // namespace

// Copies the text without its invisible characters and lone surrogates, with line ends as "\n",
// then cuts it to whole commands if it is too long. The cursor is carried over into the copy.
SaisieAdmise admettre_saisie(const QString &texte, qsizetype curseur, qsizetype longueur_max)
{
    SaisieAdmise admise;
    QString &sortie = admise.texte;
    sortie.reserve(texte.size());
    qsizetype curseur_sortie = -1;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        // The cursor is counted in characters kept: with a zero width space between "a" and "b", a
        // cursor at 2 becomes 1.
        if (i == curseur)
            curseur_sortie = sortie.size();
        const QChar c = texte.at(i);
        if (termine_commande(c)) {
            // Testing the output, not the input, merges a run of line ends into one even when
            // dropped characters stood between them; "\r\n" gives a single "\n".
            if (!sortie.endsWith(u'\n'))
                sortie += u'\n';
        } else if (c.isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate()) {
            const QChar bas = texte.at(++i);
            if (!invisible(QChar::surrogateToUcs4(c, bas))) {
                sortie += c;
                sortie += bas;
            }
        } else if (!c.isSurrogate() && !invisible(c.unicode())) {
            sortie += c;
        }
    }
    // A cursor at the end of the text is not met in the loop.
    if (curseur_sortie < 0)
        curseur_sortie = sortie.size();

    // Text without a leading "$" gets one character less, which leaves room for the "$" to be put
    // before it.
    const qsizetype place = sortie.startsWith(u'$') ? longueur_max : longueur_max - 1;
    if (sortie.size() > place) {
        // Cuts at a command's end, never inside one, as half a command could be a valid other one.
        // With room for 8, "$L1\n$C300\n$O1" is cut at index 3: "$L1" stays and two commands are
        // counted as omitted.
        const qsizetype coupure = sortie.lastIndexOf(u'\n', place);
        if (coupure < 0) {
            admise.refusee = true;
            admise.commandes_omises = decouper_commandes(sortie).size();
            return admise;
        }
        admise.commandes_omises = decouper_commandes(sortie.mid(coupure)).size();
        sortie.truncate(coupure);
    }
    // The cut may have removed the text that the cursor was in.
    admise.curseur = qMin(curseur_sortie, sortie.size());
    return admise;
}

ControleurMoteur::ControleurMoteur(SerialCommunication &serial, unsigned long pause_ms)
    : pause_ms(pause_ms), _serial(serial)
{
}

// Sends $L1, the speed, the angle in angle mode only, and $O1 last, so that the settings precede
// the start. A failed command does not stop the following ones. The calling thread sleeps after
// each, so the call lasts at least three pauses, or four in angle mode.
void ControleurMoteur::demarrer(const QString &mode, int vitesse, int angle)
{
    QStringList envoyees;
    QStringList perdues;
    // Holds only the values whose command was sent; a lost one stays unset.
    Consigne partie;
    partie.mode = mode == QStringLiteral("angle") ? mode : QStringLiteral("vitesse");
    _envoyer_puis_pause(QStringLiteral("$L1"), envoyees, perdues);
    if (_envoyer_puis_pause(QStringLiteral("$C%1").arg(vitesse), envoyees, perdues))
        partie.vitesse = vitesse;
    if (mode == QStringLiteral("angle") && _envoyer_puis_pause(QStringLiteral("$A%1").arg(angle), envoyees, perdues))
        partie.angle = angle;
    _envoyer_puis_pause(QStringLiteral("$O1"), envoyees, perdues);
    emit echo(envoyees.join(QStringLiteral(" | ")));
    if (!perdues.isEmpty())
        emit non_envoye(perdues.join(QStringLiteral(" | ")));
    // The two flags tell a complete start from one wholly lost; with one command of three lost,
    // both are false.
    _savoir.depart(partie, perdues.isEmpty(), perdues.size() == envoyees.size());
    _suivre();
}

void ControleurMoteur::arreter()
{
    // Only a stop that reached the device stops the motor; until one does,
    // the motor counts as running, whatever was known of it before.
    const bool envoye = _envoyer(QStringLiteral("$O0"));
    emit echo(QStringLiteral("$O0"));
    if (!envoye)
        emit non_envoye(QStringLiteral("$O0"));
    _savoir.arret(envoye);
    _suivre();
}

// Sent whether or not the motor runs, and not entered in the record.
void ControleurMoteur::changer_rotation(bool sens)
{
    const QString commande = QStringLiteral("$S%1").arg(sens ? 1 : 0);
    const bool envoye = _envoyer(commande);
    emit echo(commande);
    if (!envoye)
        emit non_envoye(commande);
}

void ControleurMoteur::changer_vitesse(int vitesse)
{
    _changer_en_marche(u'C', QStringLiteral("vitesse"), vitesse);
}

void ControleurMoteur::changer_angle(int angle)
{
    _changer_en_marche(u'A', QStringLiteral("angle"), angle);
}

void ControleurMoteur::envoyer_index(int vitesse)
{
    if (vitesse == 0)
        vitesse = vitesse_index_par_defaut;
    const QString commande = QStringLiteral("$C%1").arg(vitesse);
    const bool envoye = _envoyer(commande);
    emit echo(commande);
    if (!envoye)
        emit non_envoye(commande);
    _savoir.vitesse_envoyee(vitesse, envoye);
    emit echo(QStringLiteral("$I"));
    QThread::msleep(pause_ms);
    if (!_envoyer(QStringLiteral("$I")))
        emit non_envoye(QStringLiteral("$I"));
}

void ControleurMoteur::lien_ouvert(const QString &port)
{
    _savoir.lien_ouvert(port);
    _suivre();
}

void ControleurMoteur::lien_perdu()
{
    _savoir.lien_perdu();
    _suivre();
}

void ControleurMoteur::lien_quitte()
{
    _savoir.lien_quitte();
    _suivre();
}

// The command has already been tried by the caller; only its outcome is recorded here. It may
// alter the run state, hence the update of the flag.
void ControleurMoteur::commande_tapee(const QString &commande, bool envoyee)
{
    _savoir.commande_tapee(commande, envoyee);
    _suivre();
}

void ControleurMoteur::_suivre()
{
    // Anything but a known stop counts as running, so changes still go to a motor whose state is
    // in doubt. Call this after a change of the record that can alter the run state.
    _start = _savoir.marche_du_lien() == SavoirMoteur::Marche::Arrete ? 0 : 1;
}

void ControleurMoteur::_changer_en_marche(QChar lettre, const QString &grandeur, int valeur)
{
    // A stopped motor gets the value with its next start.
    if (_start != 1)
        return;
    const QString commande = QStringLiteral("$%1%2").arg(lettre).arg(valeur);
    ecrire_console(QStringLiteral("Envoi commande %1: %2 (valeur: %3)").arg(grandeur, commande).arg(valeur));
    const bool envoye = _envoyer(commande);
    emit echo(commande);
    if (!envoye)
        emit non_envoye(commande);
    // The record learns of a failed sending too, under the quantity that the letter stands for.
    if (lettre == u'C')
        _savoir.vitesse_envoyee(valeur, envoye);
    else
        _savoir.angle_envoye(valeur, envoye);
}

bool ControleurMoteur::_envoyer(const QString &commande)
{
    // The line ending is added here alone; callers pass the bare command, which is also what they
    // echo.
    return _serial.envoyer_commande(commande + QStringLiteral("\r\n"));
}

// Lists the command as sent even when it failed, since that list feeds the echo; `perdues` holds
// the failures as well. The pause follows in both cases.
bool ControleurMoteur::_envoyer_puis_pause(const QString &commande, QStringList &envoyees, QStringList &perdues)
{
    const bool envoye = _envoyer(commande);
    envoyees.append(commande);
    if (!envoye)
        perdues.append(commande);
    QThread::msleep(pause_ms);
    return envoye;
}
