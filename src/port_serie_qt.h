#pragma once

#include "ports_serie.h"

#include <QSerialPort>

// A port through Qt SerialPort: the port of the systems other than Windows.
class PortSerieQt : public PortSerie
{
public:
    PortSerieQt() = default;
    ~PortSerieQt() override;
    PortSerieQt(const PortSerieQt &) = delete;
    PortSerieQt &operator=(const PortSerieQt &) = delete;

    bool ouvrir(const QString &nom, qint32 bauds, int delai_ecriture_ms) override;
    bool est_ouvert() const override;
    qint64 octets_en_attente() const override;
    bool lire(qint64 maximum, QByteArray &recus) override;
    bool ecrire(const QByteArray &octets) override;
    bool fermer() override;

private:
    void _sur_erreur(QSerialPort::SerialPortError erreur);
    bool _echec_signale(const QString &description) const;

    // Kept until this object's end: the port may be closed from inside one
    // of its own signals.
    std::unique_ptr<QSerialPort> _port;
    int _delai_ecriture_ms = 0;
    // Taken off the port while a write waited: Qt stops a write's wait
    // when its bounded read buffer is full.
    mutable QByteArray _retenus;
    // A failure that the port signals while a read or write is using it is
    // that operation's to report.
    mutable std::optional<QString> _erreur_lecture;
    mutable bool _lecture_en_cours = false;
    bool _ecriture_en_cours = false;
};

// Why an open that Qt refused failed, in the terms the operator can act on:
// Qt tells a port held by another program as a refused permission, like a
// device file closed to this user, so the lock file and the device file
// tell the two apart.
EchecPort constater_echec_ouverture(const QString &port, QSerialPort::SerialPortError erreur,
                                    const QString &description);
