#pragma once

#include "annonces.h"
#include "focus_clavier.h"
#include "libelle_elide.h"
#include "liste_ports.h"
#include "moniteur.h"

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <tuple>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

// Absolute path of a data file: the working directory, which start-up makes
// the program's own directory, joined with the relative name.
QString resource_path(const QString &relative_path);

QLabel *create_background_widget();
QLabel *create_logo_widget();
std::pair<QRadioButton *, QRadioButton *> create_mode_selector();
QPushButton *create_bouton_start();
QPushButton *create_bouton_stop();
QPushButton *create_bouton_Index();
std::pair<QWidget *, QPushButton *> create_bouton_rotation();
QComboBox *create_combobox_ports();
QSpinBox *create_spinbox_vitesse();
QSpinBox *create_spinbox_Angle();
// Marks a mode button or spin box as held by the running motor, or no longer:
// while disabled and held, it keeps its value legible in a look of its own.
void verrouiller_en_marche(QWidget *controle, bool verrouille);
// Characters that the command line holds at most: as many as a QLineEdit
// holds by default, but a text too long is cut between two commands.
constexpr int longueur_max_ligne_commande = 32767;

std::tuple<QLabel *, TerminalSerie *, QLineEdit *, QPushButton *, QPushButton *> create_terminal_serie();

// What the panel knows of the motor ("Motor running", "Motor stopped",
// "Motor may be running"), beside the status.
LibelleMarche *create_label_marche();
// The alarm of a motor that may run out of reach.
AvisAlarme *create_avis_alarme();
