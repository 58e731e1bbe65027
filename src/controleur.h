#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class SerialCommunication;
class TerminalSerie;

// The one reply of the device that the panel reads: a line whose upper-case
// form contains "ECU:" names the motor model, which is the text after the
// line's first colon, trimmed of white space (possibly empty). Any other
// line names nothing.
std::optional<QString> modele_identifie(const QString &ligne);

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

// Turns the run controls into command sequences for the drive and echoes
// each sequence in the serial monitor.
class ControleurMoteur
{
public:
    static constexpr unsigned long pause_ms = 100;
    static constexpr int vitesse_index_par_defaut = 50;

    explicit ControleurMoteur(SerialCommunication &serial);

    void demarrer(const QString &mode, int vitesse, int angle);
    void arreter();
    void changer_rotation(bool sens);
    void changer_vitesse(int vitesse);
    void changer_angle(int angle);
    void envoyer_index(int vitesse);

    SerialCommunication &serial;
    int start = 0;
    TerminalSerie *text_donnees_serie = nullptr;

private:
    // A speed or angle change: sent at once while running, with its console
    // line and echo; nothing at all otherwise.
    void _changer_en_marche(QChar lettre, const QString &grandeur, int valeur);
    void _envoyer(const QString &commande);
    void _envoyer_puis_pause(const QString &commande, QStringList &envoyees);
    void _echo(const QString &texte);
};
