#include "controleur.h"

#include "serial_comm.h"
#include "widgets.h"

#include <QThread>

ControleurMoteur::ControleurMoteur(SerialCommunication &serial) : serial(serial) {}

void ControleurMoteur::demarrer(const QString &mode, int vitesse, int angle)
{
    QStringList envoyees;
    _envoyer_puis_pause(QStringLiteral("$L1"), envoyees);
    _envoyer_puis_pause(QStringLiteral("$C%1").arg(vitesse), envoyees);
    if (mode == QStringLiteral("angle"))
        _envoyer_puis_pause(QStringLiteral("$A%1").arg(angle), envoyees);
    _envoyer_puis_pause(QStringLiteral("$O1"), envoyees);
    _echo(envoyees.join(QStringLiteral(" | ")));
    start = 1;
}

void ControleurMoteur::arreter()
{
    start = 0;
    _envoyer(QStringLiteral("$O0"));
    _echo(QStringLiteral("$O0"));
}

void ControleurMoteur::changer_rotation(bool sens)
{
    const QString commande = QStringLiteral("$S%1").arg(sens ? 1 : 0);
    _envoyer(commande);
    _echo(commande);
}

void ControleurMoteur::changer_vitesse(int vitesse)
{
    if (start != 1)
        return;
    const QString commande = QStringLiteral("$C%1").arg(vitesse);
    ecrire_console(QStringLiteral("Envoi commande vitesse: %1 (valeur: %2)").arg(commande).arg(vitesse));
    _envoyer(commande);
    _echo(commande);
}

void ControleurMoteur::changer_angle(int angle)
{
    if (start != 1)
        return;
    const QString commande = QStringLiteral("$A%1").arg(angle);
    ecrire_console(QStringLiteral("Envoi commande angle: %1 (valeur: %2)").arg(commande).arg(angle));
    _envoyer(commande);
    _echo(commande);
}

void ControleurMoteur::envoyer_index(int vitesse)
{
    if (vitesse == 0)
        vitesse = vitesse_index_par_defaut;
    const QString commande = QStringLiteral("$C%1").arg(vitesse);
    _envoyer(commande);
    _echo(commande);
    _echo(QStringLiteral("$I"));
    QThread::msleep(pause_ms);
    _envoyer(QStringLiteral("$I"));
}

void ControleurMoteur::_envoyer(const QString &commande)
{
    serial.envoyer_commande(commande + QStringLiteral("\r\n"));
}

void ControleurMoteur::_envoyer_puis_pause(const QString &commande, QStringList &envoyees)
{
    _envoyer(commande);
    envoyees.append(commande);
    QThread::msleep(pause_ms);
}

void ControleurMoteur::_echo(const QString &texte)
{
    text_donnees_serie->ajouter_tx(texte);
}
