#pragma once

#include <QString>
#include <QStringList>

class SerialCommunication;
class TerminalSerie;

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
    void _envoyer(const QString &commande);
    void _envoyer_puis_pause(const QString &commande, QStringList &envoyees);
    void _echo(const QString &texte);
};
