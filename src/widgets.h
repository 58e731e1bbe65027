#pragma once

#include "annonces.h"
#include "focus_clavier.h"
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

// A text of one line that never widens the window: where its place is too
// narrow it is elided in its middle, and shown whole in its tooltip when it
// has none of its own. A screen reader reads it whole.
class LibelleElide : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;
    // The text as drawn at the label's width now.
    QString texte_affiche() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

// The port box. Its entries hold the device names, which are what gets
// opened; the names show with the monitor's marks for what would act
// (texte_visible), and a name too long for the closed box is elided in its
// middle.
class ListePorts : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    // However it is opened: by pointer, by keyboard, by assistive technology.
    void showPopup() override;
    // The current name as the closed box draws it.
    QString texte_affiche() const;

signals:
    // Before the list opens: entries changed now show in it.
    void ouverture();

protected:
    void paintEvent(QPaintEvent *event) override;
};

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

// The port list's entries hold under this role what the system tells of the
// port; the list shows it under the port's name.
constexpr int role_details_port = Qt::UserRole + 1;

// Adds a port to the port list: the entry reads the device name, which is
// what gets opened; the details go under it, into its tooltip and into its
// accessible description.
void ajouter_port(QComboBox *combo, const QString &nom, const QString &details);
// Widens the port list's popup to its widest entry, beyond the closed box.
void ajuster_largeur_liste(QComboBox *combo);
