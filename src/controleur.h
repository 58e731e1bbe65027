#pragma once

#include "savoir_moteur.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class SerialCommunication;

// The one reply of the device that the panel reads: a line whose upper-case
// form contains "ECU:" names the motor model, which is the text after the
// line's first colon, trimmed of white space (possibly empty). Any other
// line names nothing.
std::optional<QString> modele_identifie(const QString &ligne);

// Whether `c` ends a command: every character that the monitor draws as a
// line break (CR, LF, VT, FF, NEL, the line and paragraph separators), and
// NUL.
bool termine_commande(QChar c);

// The commands that the command line's text holds, in order: a pasted text
// gives one command per line. The characters that end a command never travel
// inside one; each command is trimmed of white space, and blank lines give
// none. A text of one line gives that line, trimmed.
QStringList decouper_commandes(const QString &texte);

// What the command line takes of a new text, and where its cursor goes.
struct SaisieAdmise
{
    QString texte;
    qsizetype curseur = 0;
    // Commands past the last one that ends within the line's length, left
    // out whole.
    qsizetype commandes_omises = 0;
    // Not even the first command fits: the line keeps what it held.
    bool refusee = false;
};

// The command line holds only what the operator sees and hears, and what is
// sent from it: each run of characters that end commands becomes one LF,
// other control characters, the default-ignorable characters (the
// bidirectional controls among them) and half characters (lone surrogates)
// are left out; tabs stay. A text longer than `longueur_max` is cut after its last
// command that ends within it, never inside one; the "$" that the line puts
// back in front counts. `curseur` is the cursor's place in `texte`.
SaisieAdmise admettre_saisie(const QString &texte, qsizetype curseur, qsizetype longueur_max);

// What the panel knows of a motor model.
struct ConfigMoteur
{
    int vitesse_max;
    // File name of the window icon, relative to the data directory.
    QString icon;
    // False when no known model matched and the default applies.
    bool reconnu;
};

// The model table: the first known model whose name occurs in `nom`,
// ignoring case and the white space at its ends; the default otherwise.
ConfigMoteur config_moteur(const QString &nom);

// Turns the run controls into command sequences for the drive. Each sequence
// is echoed through `echo`, which the window shows in its monitor.
class ControleurMoteur : public QObject
{
    Q_OBJECT

public:
    // The pause after each command of a sequence, unless the window chooses
    // another (its tests do, to run quickly).
    static constexpr unsigned long pause_par_defaut_ms = 100;
    static constexpr int vitesse_index_par_defaut = 50;

    explicit ControleurMoteur(SerialCommunication &serial, unsigned long pause_ms = pause_par_defaut_ms);

    void demarrer(const QString &mode, int vitesse, int angle);
    void arreter();
    void changer_rotation(bool sens);
    void changer_vitesse(int vitesse);
    void changer_angle(int angle);
    void envoyer_index(int vitesse);

    // What the window tells of the link and of the command line; the
    // controller's own operations tell the rest.
    void lien_ouvert(const QString &port);
    void lien_perdu();
    void lien_quitte();
    void commande_tapee(const QString &commande, bool envoyee);

    const SavoirMoteur &savoir() const
    {
        return _savoir;
    }
    const SerialCommunication &serial() const
    {
        return _serial;
    }
    // 1 while the motor that the link reaches counts as running, as the
    // panel's knowledge of the motor has it.
    int start() const
    {
        return _start;
    }

    // Blocks the calling thread: nothing else of the window runs meanwhile.
    const unsigned long pause_ms;

signals:
    // The text of a TX entry: one command, or a sequence joined by " | ".
    void echo(const QString &texte);
    // Follows the TX entry whose commands did not all go out: those that
    // did not, joined the same way.
    void non_envoye(const QString &texte);

private:
    // A speed or angle change: sent at once while running, with its console
    // line and echo; nothing at all otherwise.
    void _changer_en_marche(QChar lettre, const QString &grandeur, int valeur);
    // Whether the command went out whole.
    bool _envoyer(const QString &commande);
    // Whether it went out.
    bool _envoyer_puis_pause(const QString &commande, QStringList &envoyees, QStringList &perdues);
    void _suivre();

    SerialCommunication &_serial;
    int _start = 0;
    SavoirMoteur _savoir;
};
