#include "port_serie_win.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <limits>

namespace {

constexpr qint64 taille_max_lecture = 1024 * 1024;

HANDLE handle_de(void *h)
{
    return static_cast<HANDLE>(h);
}

} // namespace

QString texte_erreur_windows(unsigned long code)
{
    wchar_t *tampon = nullptr;
    const DWORD longueur = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&tampon), 0, nullptr);
    QString texte;
    if (longueur > 0 && tampon)
        texte = QString::fromWCharArray(tampon, int(longueur)).trimmed();
    if (tampon)
        LocalFree(tampon);
    // Some codes have no text on some systems: the code still tells a
    // support engineer what happened.
    if (texte.isEmpty())
        texte = QStringLiteral("Windows error %1").arg(code);
    return texte;
}

CauseEchec cause_erreur_windows(unsigned long code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return CauseEchec::Aucune;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return CauseEchec::Disparu;
    // A COM port opens for one program at a time: a refused open is a port
    // in use, not a right this user lacks.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return CauseEchec::Occupe;
    default:
        return CauseEchec::Autre;
    }
}

QString chemin_port_windows(const QString &nom)
{
    if (nom.startsWith(QStringLiteral("\\\\.\\")) || nom.startsWith(QStringLiteral("\\\\?\\")))
        return nom;
    return QStringLiteral("\\\\.\\") + nom;
}

std::unique_ptr<PortSerie> creer_port_serie()
{
    return std::make_unique<PortSerieWin>();
}

PortSerieWin::~PortSerieWin()
{
    if (_handle)
        CloseHandle(handle_de(_handle));
}

void PortSerieWin::_echouer(unsigned long code) const
{
    _echec = {cause_erreur_windows(code), texte_erreur_windows(code)};
    // A failure past the open is never the operator's choice of port.
    if (_handle && _echec.cause != CauseEchec::Disparu)
        _echec.cause = CauseEchec::Autre;
}

bool PortSerieWin::ouvrir(const QString &nom, qint32 bauds, int delai_ecriture_ms)
{
    fermer();
    _echec = {};
    const std::wstring chemin = chemin_port_windows(nom).toStdWString();
    const HANDLE h = CreateFileW(chemin.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        _echouer(GetLastError());
        return false;
    }

    // Each step that the port refuses closes it again with that step's text.
    auto refuser = [this, h] {
        const DWORD code = GetLastError();
        CloseHandle(h);
        _echec = {CauseEchec::Autre, texte_erreur_windows(code)};
        return false;
    };

    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(h, &dcb))
        return refuser();
    dcb.BaudRate = DWORD(bauds);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // The lines that tell the device a program is there, as terminal
    // programs leave them.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // A line error must not stop the port until someone clears it.
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcb))
        return refuser();

    // MAXDWORD between bytes and no total: a read returns at once with what
    // has arrived. The write's whole budget in the constant: one write, one
    // deadline, whatever its length.
    COMMTIMEOUTS delais{};
    delais.ReadIntervalTimeout = MAXDWORD;
    delais.ReadTotalTimeoutMultiplier = 0;
    delais.ReadTotalTimeoutConstant = 0;
    delais.WriteTotalTimeoutMultiplier = 0;
    delais.WriteTotalTimeoutConstant = DWORD(delai_ecriture_ms);
    if (!SetCommTimeouts(h, &delais))
        return refuser();

    _handle = h;
    return true;
}

bool PortSerieWin::est_ouvert() const
{
    return _handle != nullptr;
}

qint64 PortSerieWin::octets_en_attente() const
{
    if (!_handle)
        return 0;
    DWORD erreurs = 0;
    COMSTAT etat{};
    // Also clears a line error (framing, overrun), which the drain has no
    // use for: the bytes that did arrive still count.
    if (!ClearCommError(handle_de(_handle), &erreurs, &etat)) {
        _echouer(GetLastError());
        return -1;
    }
    return qint64(etat.cbInQue);
}

bool PortSerieWin::lire(qint64 maximum, QByteArray &recus)
{
    if (!_handle) {
        _echouer(ERROR_INVALID_HANDLE);
        return false;
    }
    if (maximum <= 0)
        return true;
    // The driver's queue may be large: no read asks for more than a bound.
    const DWORD demande = DWORD(qMin<qint64>(maximum, taille_max_lecture));
    const qsizetype avant = recus.size();
    recus.resize(avant + qsizetype(demande));
    DWORD lus = 0;
    const BOOL ok = ReadFile(handle_de(_handle), recus.data() + avant, demande, &lus, nullptr);
    const DWORD code = ok ? ERROR_SUCCESS : GetLastError();
    recus.resize(avant + qsizetype(lus));
    if (!ok) {
        _echouer(code);
        return false;
    }
    return true;
}

bool PortSerieWin::ecrire(const QByteArray &octets)
{
    if (!_handle) {
        _echouer(ERROR_INVALID_HANDLE);
        return false;
    }
    const char *debut = octets.constData();
    qint64 reste = octets.size();
    // One call for any command; a longer text goes in pieces of what a
    // DWORD counts.
    while (reste > 0) {
        const DWORD demande = DWORD(qMin<qint64>(reste, std::numeric_limits<DWORD>::max()));
        DWORD ecrits = 0;
        if (!WriteFile(handle_de(_handle), debut, demande, &ecrits, nullptr)) {
            _echouer(GetLastError());
            return false;
        }
        // The write time-out ends the call successfully, short of the end.
        if (ecrits < demande) {
            _echouer(ERROR_TIMEOUT);
            return false;
        }
        debut += ecrits;
        reste -= ecrits;
    }
    return true;
}

bool PortSerieWin::fermer()
{
    if (!_handle)
        return true;
    const HANDLE h = handle_de(_handle);
    _handle = nullptr;
    if (!CloseHandle(h)) {
        const DWORD code = GetLastError();
        _echec = {CauseEchec::Autre, texte_erreur_windows(code)};
        return false;
    }
    return true;
}
