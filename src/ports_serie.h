#pragma once

#include <QList>
#include <QSerialPort>
#include <QString>

#include <optional>

// The system's serial ports: what it tells of them, and why one would not
// open.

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

// The ports that the system lists, by the names they are opened with.
QList<DescriptionPort> lister_ports();

// What the link saw of an open that failed, enough to tell the operator why.
struct EchecOuverture
{
    // NoError after a successful open or a refused name.
    QSerialPort::SerialPortError erreur = QSerialPort::NoError;
    // The connection result's message.
    QString message;
    // The facility's own text for the failure, which the message ends with.
    QString description;
    // This user may read and write the device file: a refused permission
    // then means that another program holds the port.
    bool fichier_accessible = true;
    // The port's lock file when one is there, and the process that it names
    // (0 when it names none).
    QString verrou;
    qint64 pid_verrou = 0;
    QString programme_verrou;
};

// The failure to open `port`, as the facility reported it. The facility
// reports a port held by another program as a refused permission, like a
// device file closed to this user: the device file and the lock file tell
// the two apart. On Windows a refused open is a port in use.
EchecOuverture constater_echec(const QString &port, QSerialPort::SerialPortError erreur, const QString &message,
                               const QString &description);
