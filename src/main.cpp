#include "ihm.h"
#include "serial_comm.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

namespace {

void charger_police(const QString &fichier, const QString &nom)
{
    if (QFontDatabase::addApplicationFont(resource_path(fichier)) != -1)
        ecrire_console(QStringLiteral("Police %1 chargée avec succès.").arg(nom));
    else
        ecrire_console(QStringLiteral("Erreur lors du chargement de la police %1.").arg(nom));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);

    // Data files are looked up relative to the working directory, which is
    // made the program's own directory whatever it was started from.
    const QString repertoire = QCoreApplication::applicationDirPath();
    QDir::setCurrent(repertoire);
    ecrire_console(QStringLiteral("Répertoire de travail défini: ") + repertoire);

    charger_police(QStringLiteral("fonts/Raleway-VariableFont_wght.ttf"), QStringLiteral("Raleway"));
    charger_police(QStringLiteral("fonts/futur.ttf"), QStringLiteral("Futura"));

    application.setStyleSheet(QStringLiteral("* { font-family: 'Consolas', sans-serif; }"));

    MonIHM fenetre(QStringLiteral("app_icon_kvr30.ico"));
    return application.exec();
}
