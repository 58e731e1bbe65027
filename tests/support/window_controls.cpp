/*
 * Fills a struct of typed pointers to a window's controls by looking each one up by object name,
 * so that a test stops at construction if a control is absent. The header only forward-declares
 * the control classes; their full definitions are included here because the lookup reads each
 * type's static meta-object.
 */
#include "window_controls.h"

#include "historique.h"
#include "widgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QWidget>

// The search is recursive and covers any QObject, so it also finds the button group and the
// shortcut, which are not widgets. Name and type must both match: a "spin_angle" that was not a
// QSpinBox would end the run through qFatal just like a missing one. The pointers are borrowed and
// looked up only once, so build a new WindowControls whenever the window is replaced, and don't
// use an old one after its window is destroyed.
WindowControls::WindowControls(const QWidget &window)
    : background_label(child<QLabel>(window, QStringLiteral("background_label"))),
      logo_label(child<QLabel>(window, QStringLiteral("logo_label"))),
      radio_vitesse(child<QRadioButton>(window, QStringLiteral("radio_vitesse"))),
      radio_angle(child<QRadioButton>(window, QStringLiteral("radio_angle"))),
      bouton_start(child<QPushButton>(window, QStringLiteral("bouton_start"))),
      bouton_stop(child<QPushButton>(window, QStringLiteral("bouton_stop"))),
      bouton_rotation_widget(child<QWidget>(window, QStringLiteral("bouton_rotation_widget"))),
      bouton_rotation(child<QPushButton>(window, QStringLiteral("bouton_rotation"))),
      combo_ports(child<QComboBox>(window, QStringLiteral("combo_ports"))),
      label_etat(child<QLabel>(window, QStringLiteral("label_etat"))),
      label_marche(child<LibelleMarche>(window, QStringLiteral("label_marche"))),
      label_alerte(child<AvisAlarme>(window, QStringLiteral("label_alerte"))),
      bouton_index(child<QPushButton>(window, QStringLiteral("bouton_index"))),
      label_donnees(child<QLabel>(window, QStringLiteral("label_donnees"))),
      text_donnees_serie(child<TerminalSerie>(window, QStringLiteral("text_donnees_serie"))),
      line_commande(child<QLineEdit>(window, QStringLiteral("line_commande"))),
      bouton_envoyer(child<QPushButton>(window, QStringLiteral("bouton_envoyer"))),
      bouton_clear(child<QPushButton>(window, QStringLiteral("bouton_clear"))),
      spin_vitesse(child<QSpinBox>(window, QStringLiteral("spin_vitesse"))),
      spin_angle(child<QSpinBox>(window, QStringLiteral("spin_angle"))),
      radio_group(child<QButtonGroup>(window, QStringLiteral("radio_group"))),
      historique_commandes(child<HistoriqueCommandes>(window, QStringLiteral("historique_commandes"))),
      raccourci_arret(child<QShortcut>(window, QStringLiteral("raccourci_arret"))),
      zone_defilement(child<QScrollArea>(window, QStringLiteral("zone_defilement")))
{
}
