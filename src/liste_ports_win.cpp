#include "liste_ports_win.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format off: setupapi.h needs windows.h first
#include <cfgmgr32.h>
#include <setupapi.h>
// clang-format on

#include <QRegularExpression>

#include <vector>

namespace {

// The serial port device interface, and the class of the ports that do not
// register it (some virtual port drivers).
const GUID interface_port_com = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};
const GUID classe_ports = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// A string value of a registry key, empty when there is none.
QString valeur_registre(HKEY cle, const wchar_t *nom)
{
    DWORD type = 0;
    DWORD taille = 0;
    if (RegQueryValueExW(cle, nom, nullptr, &type, nullptr, &taille) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    std::vector<wchar_t> tampon(taille / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(cle, nom, nullptr, &type, reinterpret_cast<BYTE *>(tampon.data()), &taille) != ERROR_SUCCESS)
        return {};
    return QString::fromWCharArray(tampon.data());
}

// A text property of a device; for a list (REG_MULTI_SZ) its entries
// joined by newlines.
QString propriete(HDEVINFO ensemble, SP_DEVINFO_DATA &appareil, DWORD code)
{
    DWORD type = 0;
    DWORD taille = 0;
    SetupDiGetDeviceRegistryPropertyW(ensemble, &appareil, code, &type, nullptr, 0, &taille);
    if (taille == 0 || (type != REG_SZ && type != REG_MULTI_SZ))
        return {};
    std::vector<wchar_t> tampon(taille / sizeof(wchar_t) + 2, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(ensemble, &appareil, code, &type, reinterpret_cast<BYTE *>(tampon.data()),
                                           taille, nullptr))
        return {};
    QStringList entrees;
    for (const wchar_t *p = tampon.data(); *p; p += wcslen(p) + 1) {
        entrees.append(QString::fromWCharArray(p));
        if (type == REG_SZ)
            break;
    }
    return entrees.join(QLatin1Char('\n'));
}

QString identifiant_instance(DEVINST instance)
{
    wchar_t tampon[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(instance, tampon, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return {};
    return QString::fromWCharArray(tampon);
}

// The port of one device, or none when it has no COM port name (a printer
// port of the same class).
std::optional<DescriptionPort> decrire(HDEVINFO ensemble, SP_DEVINFO_DATA &appareil)
{
    const HKEY cle = SetupDiOpenDevRegKey(ensemble, &appareil, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (cle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const QString nom = valeur_registre(cle, L"PortName");
    RegCloseKey(cle);
    if (nom.isEmpty() || nom.startsWith(QStringLiteral("LPT"), Qt::CaseInsensitive))
        return std::nullopt;

    QString parent;
    DEVINST dev_parent = 0;
    if (CM_Get_Parent(&dev_parent, appareil.DevInst, 0) == CR_SUCCESS)
        parent = identifiant_instance(dev_parent);
    DescriptionPort port = decrire_port(nom, propriete(ensemble, appareil, SPDRP_FRIENDLYNAME),
                                        propriete(ensemble, appareil, SPDRP_DEVICEDESC));
    port.fabricant = propriete(ensemble, appareil, SPDRP_MFG).trimmed();
    identifier_usb(port, propriete(ensemble, appareil, SPDRP_HARDWAREID), identifiant_instance(appareil.DevInst),
                   parent);
    return port;
}

void ajouter_appareils(QList<DescriptionPort> &ports, const GUID &guid, DWORD drapeaux)
{
    const HDEVINFO ensemble = SetupDiGetClassDevsW(&guid, nullptr, nullptr, drapeaux);
    if (ensemble == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA appareil{};
    appareil.cbSize = sizeof(appareil);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(ensemble, i, &appareil); ++i) {
        const std::optional<DescriptionPort> port = decrire(ensemble, appareil);
        if (port && !contient_port(ports, port->nom))
            ports.append(*port);
    }
    SetupDiDestroyDeviceInfoList(ensemble);
}

} // namespace

DescriptionPort decrire_port(const QString &nom, const QString &nom_convivial, const QString &description_appareil)
{
    // The friendly name ends with the port's name, which the list shows
    // already.
    QString description = nom_convivial.trimmed();
    const QString suffixe = QStringLiteral(" (") + nom + QLatin1Char(')');
    if (description.endsWith(suffixe, Qt::CaseInsensitive))
        description.chop(suffixe.size());
    if (description.trimmed().isEmpty())
        description = description_appareil;
    return DescriptionPort(nom, description.trimmed());
}

namespace {

std::optional<quint16> hexa_apres(const QString &texte, const QString &cle)
{
    const QRegularExpression motif(cle + QStringLiteral("_([0-9A-Fa-f]{4})"));
    const QRegularExpressionMatch trouve = motif.match(texte);
    if (!trouve.hasMatch())
        return std::nullopt;
    return quint16(trouve.captured(1).toUShort(nullptr, 16));
}

bool est_usb(const QString &instance)
{
    return instance.startsWith(QStringLiteral("USB\\"), Qt::CaseInsensitive);
}

// The serial number that ends a USB device's instance id; Windows makes up
// an id with '&' in it for a device that has none.
QString numero_serie_usb(const QString &instance)
{
    if (!est_usb(instance) || instance.count(QLatin1Char('\\')) < 2)
        return {};
    const QString dernier = instance.section(QLatin1Char('\\'), -1);
    return dernier.contains(QLatin1Char('&')) ? QString() : dernier;
}

} // namespace

void identifier_usb(DescriptionPort &port, const QString &ids_materiel, const QString &instance,
                    const QString &instance_parent)
{
    // A port of its own driver (FTDI's) or of one interface of a composite
    // device: the USB device that tells the ids and the serial number is its
    // parent.
    const bool du_parent = !est_usb(instance) || instance.contains(QStringLiteral("&MI_"), Qt::CaseInsensitive);
    const QString usb = du_parent && est_usb(instance_parent) ? instance_parent : instance;
    for (const QString &source : {ids_materiel, instance, usb}) {
        if (port.id_vendeur)
            break;
        port.id_vendeur = hexa_apres(source, QStringLiteral("VID"));
        port.id_produit = hexa_apres(source, QStringLiteral("PID"));
    }
    port.numero_serie = numero_serie_usb(usb);
}

bool contient_port(const QList<DescriptionPort> &ports, const QString &nom)
{
    for (const DescriptionPort &port : ports) {
        if (port.nom.compare(nom, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<DescriptionPort> ports_du_registre()
{
    QList<DescriptionPort> ports;
    HKEY cle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &cle) !=
        ERROR_SUCCESS)
        return ports;
    DWORD nb_valeurs = 0;
    DWORD plus_long_nom = 0;
    DWORD plus_longue_valeur = 0;
    if (RegQueryInfoKeyW(cle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nb_valeurs, &plus_long_nom,
                         &plus_longue_valeur, nullptr, nullptr) == ERROR_SUCCESS) {
        std::vector<wchar_t> nom(plus_long_nom + 1);
        std::vector<wchar_t> valeur(plus_longue_valeur / sizeof(wchar_t) + 1);
        for (DWORD i = 0; i < nb_valeurs; ++i) {
            DWORD taille_nom = DWORD(nom.size());
            DWORD taille_valeur = DWORD(valeur.size() * sizeof(wchar_t));
            DWORD type = 0;
            std::fill(valeur.begin(), valeur.end(), L'\0');
            if (RegEnumValueW(cle, i, nom.data(), &taille_nom, nullptr, &type, reinterpret_cast<BYTE *>(valeur.data()),
                              &taille_valeur) != ERROR_SUCCESS ||
                type != REG_SZ)
                continue;
            const QString port = QString::fromWCharArray(valeur.data()).trimmed();
            if (!port.isEmpty() && !contient_port(ports, port))
                ports.append(DescriptionPort(port));
        }
    }
    RegCloseKey(cle);
    return ports;
}

QList<DescriptionPort> ports_de_setupapi()
{
    QList<DescriptionPort> ports;
    ajouter_appareils(ports, interface_port_com, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ajouter_appareils(ports, classe_ports, DIGCF_PRESENT);
    return ports;
}

QList<DescriptionPort> lister_ports()
{
    // The device manager knows most about a port; the system's map of
    // serial devices lists those it does not know (Wine's ports, some
    // virtual drivers).
    QList<DescriptionPort> ports = ports_de_setupapi();
    for (const DescriptionPort &port : ports_du_registre()) {
        if (!contient_port(ports, port.nom))
            ports.append(port);
    }
    return ports;
}
