#pragma once

#include <QColor>
#include <QFocusFrame>
#include <QPointer>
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
//
// While the operator holds the left mouse button in the monitor (on a scroll
// bar, or selecting text), the text under the pointer holds still: entries,
// trims and scrolls wait for the release, and then come out as they would
// have, in order.
class TerminalSerie : public QTextEdit
{
    Q_OBJECT

public:
    static constexpr int paragraphes_max = 200;

    explicit TerminalSerie(QWidget *parent = nullptr);

    bool est_tenu() const
    {
        return _tenu;
    }

    void ajouter_tx(const QString &texte);
    void ajouter_rx(const QString &ligne);
    void ajouter_identification(const QString &nom, int vitesse_max);
    void ajouter_erreur();
    // What the panel did not send, or did not take, of the operator's text.
    void ajouter_avis(const QString &texte);

    void commencer_lot();
    // Lays out the entries of the tick, keeps the newest `paragraphes_max`
    // paragraphs and shows the end.
    void terminer_lot();
    void defiler_en_bas();

protected:
    bool eventFilter(QObject *source, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Genre { Tx, Rx, Identification, Erreur, Avis };
    struct Entree
    {
        Genre genre;
        QString texte;
    };

    void ajouter(Genre genre, QString texte);
    void inserer(QTextCursor &curseur, const Entree &entree);
    // Keeps the newest `paragraphes_max` paragraphs of the document and
    // `entrees` together, and appends those of `entrees` that stay.
    void _inserer_rognees(const std::deque<Entree> &entrees);
    void _inserer_sans_rogner(const std::deque<Entree> &entrees);
    void _tenir(const QMouseEvent *event);
    void _relacher();

    bool _en_lot = false;
    std::deque<Entree> _lot;

    bool _tenu = false;
    // What came while held, oldest first; the first `_attente_rognee` came
    // before the last tick's end, so that tick's trim applies to them.
    std::deque<Entree> _attente;
    std::size_t _attente_rognee = 0;
    bool _defiler_attendu = false;
};

// Shows where the keyboard is. A control that takes the focus from the
// keyboard (Tab, Shift+Tab, or a hand-over right after a key press) shows a
// two-tone ring; one that the mouse focused keeps its own look, as browsers
// do with :focus-visible. Works for the controls that the factories made;
// installs itself on the application.
class FocusClavier : public QObject
{
    Q_OBJECT

public:
    explicit FocusClavier(QObject *parent = nullptr);

    // The control that shows the ring, if any.
    QWidget *controle_marque() const
    {
        return _marque;
    }

protected:
    bool eventFilter(QObject *source, QEvent *event) override;

private:
    void _focus_entre(QWidget *widget, Qt::FocusReason raison);
    void _marquer(QWidget *controle);

    bool _clavier = false;       // the last input came from the keyboard
    bool _focus_deplace = false; // the focus left a control being disabled or hidden
    QPointer<QWidget> _marque;
};

// The ring itself: two bands drawn over the control's edge, inside its own
// rectangle, so that nothing moves. The outer band is black, which stands out
// from the window's background, slate or light, at 3:1 or more; the inner
// one stands out from the control's fill: white on a dark fill, black again
// on a light one. A focus frame is left out of what assistive technology
// reads.
class AnneauFocus : public QFocusFrame
{
    Q_OBJECT

public:
    static constexpr QRgb couleur_sombre = 0xff000000;
    static constexpr QRgb couleur_claire = 0xffffffff;
    static constexpr int epaisseur_bande = 2;

    AnneauFocus(QWidget *controle, int rayon, bool fond_clair);

protected:
    bool eventFilter(QObject *source, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int _rayon;
    QRgb _interieur;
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
// Characters that the command line holds at most: as many as a QLineEdit
// holds by default, but a text too long is cut between two commands.
constexpr int longueur_max_ligne_commande = 32767;

std::tuple<QLabel *, TerminalSerie *, QLineEdit *, QPushButton *, QPushButton *> create_terminal_serie();

// The port list's entries hold under this role what the system tells of the
// port; the list shows it under the port's name.
constexpr int role_details_port = Qt::UserRole + 1;

// Adds a port to the port list: the entry reads the device name, which is
// what gets opened; the details go under it, into its tooltip and into its
// accessible description.
void ajouter_port(QComboBox *combo, const QString &nom, const QString &details);
// Widens the port list's popup to its widest entry, beyond the closed box.
void ajuster_largeur_liste(QComboBox *combo);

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
