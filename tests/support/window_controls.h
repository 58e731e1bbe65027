#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

class AvisAlarme;
class HistoriqueCommandes;
class LibelleAnnonce;
class LibelleMarche;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QShortcut;
class QSpinBox;
class QWidget;
class TerminalSerie;

// The descendant of `parent` named `name`, of type T. One that is missing is
// a fault of the window or of the test: the run stops there, naming it.
template <typename T> T *child(const QObject &parent, const QString &name)
{
    T *found = parent.findChild<T *>(name);
    if (!found)
        qFatal("%s has no %s named \"%s\"", parent.metaObject()->className(), T::staticMetaObject.className(),
               qPrintable(name));
    return found;
}

// The panel window's controls, each found by its object name.
struct WindowControls
{
    explicit WindowControls(const QWidget &window);

    QLabel *background_label;
    QLabel *logo_label;
    QRadioButton *radio_vitesse;
    QRadioButton *radio_angle;
    QPushButton *bouton_start;
    QPushButton *bouton_stop;
    QWidget *bouton_rotation_widget;
    QPushButton *bouton_rotation;
    QComboBox *combo_ports;
    QLabel *label_etat;
    LibelleMarche *label_marche;
    AvisAlarme *label_alerte;
    QPushButton *bouton_index;
    QLabel *label_donnees;
    TerminalSerie *text_donnees_serie;
    QLineEdit *line_commande;
    QPushButton *bouton_envoyer;
    QPushButton *bouton_clear;
    QSpinBox *spin_vitesse;
    QSpinBox *spin_angle;
    QButtonGroup *radio_group;
    HistoriqueCommandes *historique_commandes;
    QShortcut *raccourci_arret;
    QScrollArea *zone_defilement;
};
