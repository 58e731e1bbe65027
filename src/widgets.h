#pragma once

#include <QString>
#include <QStringList>
#include <QTextEdit>

#include <deque>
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

// The monitor's read-only text area. Every writer goes through these entry
// operations, so each entry has one look and its text always shows as the
// characters received or typed, never as mark-up: control characters,
// separators and bidirectional controls as visible marks (texte_visible), and
// a grapheme past thirty marks continued on a dotted circle, so that every
// entry stays one readable line, in its own order, and cheap to lay out.
//
// During a poll tick the entries are gathered instead of laid out one by one:
// only those that the trim to `paragraphes_max` keeps are put into the
// document, in one edit, when the tick ends.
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

    void commencer_lot();
    // Lays out the entries of the tick, keeps the newest `paragraphes_max`
    // paragraphs and shows the end.
    void terminer_lot();
    void defiler_en_bas();

private:
    enum class Genre { Tx, Rx, Identification, Erreur };
    struct Entree
    {
        Genre genre;
        QString texte;
    };

    void ajouter(Genre genre, QString texte);
    void inserer(QTextCursor &curseur, const Entree &entree);

    bool _en_lot = false;
    std::deque<Entree> _lot;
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

// Up and Down in the command line walk through the commands sent in this
// run, newest first; Down past the newest brings back what was being typed.
// Kept in memory only.
class HistoriqueCommandes : public QObject
{
    Q_OBJECT

public:
    static constexpr int taille_max = 100;

    // Listens to the keys of `ligne`, which becomes its parent.
    explicit HistoriqueCommandes(QLineEdit *ligne);

    // A command that went out; one equal to the previous one is kept once.
    void ajouter(const QString &commande);
    const std::deque<QString> &commandes() const
    {
        return _commandes;
    }

protected:
    bool eventFilter(QObject *source, QEvent *event) override;

private:
    void _parcourir(int pas);

    QLineEdit *_ligne = nullptr;
    std::deque<QString> _commandes; // newest first
    int _position = -1;             // -1: the text being typed
    QString _saisie;
};
