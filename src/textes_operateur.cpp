#include "textes_operateur.h"

#include "texte.h"

namespace {

QString hexa4(quint16 valeur)
{
    return QStringLiteral("%1").arg(valeur, 4, 16, QLatin1Char('0'));
}

} // namespace

QString details_port(const DescriptionPort &port)
{
    QStringList parties;
    const QString description = port.description.trimmed();
    const QString fabricant = port.fabricant.trimmed();
    if (!description.isEmpty())
        parties.append(description);
    if (!fabricant.isEmpty() && !description.contains(fabricant, Qt::CaseInsensitive))
        parties.append(fabricant);
    if (!port.numero_serie.trimmed().isEmpty())
        parties.append(QStringLiteral("S/N ") + port.numero_serie.trimmed());
    if (port.id_vendeur) {
        QString usb = QStringLiteral("USB ") + hexa4(*port.id_vendeur);
        if (port.id_produit)
            usb += QLatin1Char(':') + hexa4(*port.id_produit);
        parties.append(usb);
    }
    // An adapter names itself: its words show with their controls as marks.
    return texte_visible(parties.join(QStringLiteral(" \u00b7 ")));
}

QString infobulle_echec_ouverture(const EchecOuverture &echec, Systeme systeme)
{
    // The console and the connection result speak French; the operator reads
    // English, as does the facility.
    QStringList lignes{QStringLiteral("Could not open the port: ") + echec.description};
    const bool windows = systeme == Systeme::Windows;
    switch (echec.cause) {
    case CauseEchec::Aucune:
        return {};
    case CauseEchec::Disparu:
        lignes << QStringLiteral("The port is gone: its adapter was unplugged or switched off.");
        // Windows numbers a USB adapter's port by the socket it is in.
        if (windows)
            lignes << QStringLiteral("Plug it in, then pick its port again; in another USB socket")
                   << QStringLiteral("it may come back under another COM number.");
        else
            lignes << QStringLiteral("Plug it in, then pick its port again.");
        break;
    case CauseEchec::Occupe: {
        if (windows) {
            // Windows gives a COM port to one program at a time and tells
            // nobody which one has it.
            const QString port = echec.port.isEmpty() ? QStringLiteral("this port") : texte_visible(echec.port);
            lignes << QStringLiteral("Another program is using %1 (a terminal program, a second panel).").arg(port)
                   << QStringLiteral("Close it, then pick another entry first and this port again.");
            break;
        }
        lignes << QStringLiteral("Another program is using this port (a terminal program, a second")
               << QStringLiteral("panel, ModemManager). Close it, then pick another entry first and")
               << QStringLiteral("this port again.");
        // The lock file is named after the port, which anyone may have
        // named: its controls show as marks.
        const QString verrou = texte_visible(echec.verrou);
        if (echec.pid_verrou > 0 && !echec.programme_verrou.isEmpty())
            lignes << QStringLiteral("Its lock file %1 names process %2 (%3).")
                          .arg(verrou, QString::number(echec.pid_verrou), echec.programme_verrou);
        else if (echec.pid_verrou > 0)
            lignes
                << QStringLiteral("Its lock file %1 names process %2.").arg(verrou, QString::number(echec.pid_verrou));
        else if (!echec.verrou.isEmpty())
            lignes << QStringLiteral("Its lock file is %1.").arg(verrou);
        // A lock left by a program that has ended stops the open too
        // when another user owns it.
        if (!echec.verrou.isEmpty())
            lignes << QStringLiteral("If no program holds the port any more, delete that file.");
        break;
    }
    case CauseEchec::Permission:
        if (windows)
            lignes << QStringLiteral("Windows does not let this user open the port.")
                   << QStringLiteral("Ask the PC's administrator for it, then pick the port again.");
        else
            lignes << QStringLiteral("You may not use this port: serial ports belong to the dialout group.")
                   << QStringLiteral("Add yourself with \"sudo usermod -aG dialout $USER\",")
                   << QStringLiteral("then log out and in again, and pick the port.");
        break;
    case CauseEchec::Autre:
        break;
    }
    return lignes.join(QLatin1Char('\n'));
}

QString infobulle_lien_perdu(const PanneLien &panne)
{
    QString ligne;
    switch (panne.operation) {
    case PanneLien::Operation::Aucune:
        return {};
    case PanneLien::Operation::Lecture:
        ligne = QStringLiteral("The link was lost while reading: ");
        break;
    case PanneLien::Operation::Envoi:
        ligne = QStringLiteral("The link was lost while sending: ");
        break;
    }
    return ligne + panne.description +
           QStringLiteral("\nThe panel closed the port. Check the device and its cable,\n"
                          "then pick its port again.");
}
