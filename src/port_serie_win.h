#pragma once

#include "ports_serie.h"

// A COM port through the Win32 communications functions, with synchronous
// I/O: the read time-outs make a read return at once, the write time-out
// bounds a write.
class PortSerieWin : public PortSerie
{
public:
    PortSerieWin() = default;
    ~PortSerieWin() override;
    PortSerieWin(const PortSerieWin &) = delete;
    PortSerieWin &operator=(const PortSerieWin &) = delete;

    bool ouvrir(const QString &nom, qint32 bauds, int delai_ecriture_ms) override;
    bool est_ouvert() const override;
    qint64 octets_en_attente() const override;
    bool lire(qint64 maximum, QByteArray &recus) override;
    bool ecrire(const QByteArray &octets) override;
    bool fermer() override;

private:
    void _echouer(unsigned long code) const;

    // A HANDLE; null while closed.
    void *_handle = nullptr;
};

// The system's text for a Win32 error code, as FormatMessage gives it.
QString texte_erreur_windows(unsigned long code);

// What an error of CreateFile on a COM port tells the operator.
CauseEchec cause_erreur_windows(unsigned long code);

// The device path that opens a COM port: COM10 and above exist only in the
// device namespace, so every name goes there.
QString chemin_port_windows(const QString &nom);
