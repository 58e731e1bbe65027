#pragma once

#include <QString>
#include <QTextEdit>

#include <tuple>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

// Absolute path of a data file: the working directory, which start-up makes
// the program's own directory, joined with the relative name.
QString resource_path(const QString &relative_path);

// Trims white space at both ends, the four information separators (28 to 31)
// included, as operators' tools commonly do.
QString retirer_blancs(const QString &texte);

// The monitor's read-only text area. Every writer goes through these entry
// operations, so each entry has one look and received text is always shown
// literally.
class TerminalSerie : public QTextEdit
{
    Q_OBJECT

public:
    static constexpr int paragraphes_max = 200;

    explicit TerminalSerie(QWidget *parent = nullptr);

    void ajouter_tx(const QString &texte);
    void ajouter_rx(const QString &ligne);
    void ajouter_identification(const QString &nom, int vitesse_max);
    void ajouter_erreur();

    // Drops the oldest paragraphs beyond the newest `paragraphes_max`.
    void rogner();
    void defiler_en_bas();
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
std::tuple<QLabel *, TerminalSerie *, QLineEdit *, QPushButton *, QPushButton *> create_terminal_serie();
