#pragma once

#include "controleur.h"
#include "historique.h"
#include "serial_comm.h"
#include "widgets.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <deque>
#include <future>

class QApplication;
class QBoxLayout;
class QButtonGroup;
class QLayout;
class QScrollArea;
class QShortcut;
class QSpacerItem;
class QTimer;

// The panel's fixed waits. The tests that drive the window shorten them, so
// that they do not sit them out in every case.
struct DelaisPanneau
{
    // From each successful connection to the identification request.
    int identification_ms = 500;
    // After each command of a sequence.
    unsigned long pause_ms = ControleurMoteur::pause_par_defaut_ms;
};

// The operator panel: port choice and status, run controls and the serial
// monitor, over a background picture.
class MonIHM : public QWidget
{
    Q_OBJECT

public:
    // `ports_supplementaires`: offered in the port box beside the system's
    // ports (the demo's simulated drive); the panel itself offers none.
    explicit MonIHM(const QString &icon_file = QStringLiteral("app_icon_kvr30.ico"), const DelaisPanneau &delais = {},
                    const QList<DescriptionPort> &ports_supplementaires = {});
    ~MonIHM() override;

    void setup_ui();
    void initialiser_ports_com();
    void selection_port(const QString &port);
    void demander_moteur();
    QString get_mode_selectionne();

    void lire_serie();
    void envoyer_commande_manuelle();
    void effacer_donnees_serie();

    void envoyer_start();
    void envoyer_stop();
    void envoyer_rotation();
    void changer_vitesse(int valeur);
    void changer_angle(int valeur);
    void envoyer_index();

    void configurer_vitesse_max_ecu(const QString &nom);

    // What the link and the controller know, for those who watch the window:
    // only the window acts on them.
    const SerialCommunication &lien() const
    {
        return serial_comm;
    }
    const ControleurMoteur &controleur_moteur() const
    {
        return controleur;
    }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *source, QEvent *event) override;

private:
    void _creer_controles();
    void _connecter_signaux();
    void _nommer_controles();
    QLayout *_disposer_zone_port();
    QLayout *_disposer_zone_commandes();
    QLayout *_disposer_zone_moniteur();
    void _disposer_controles();
    // The monitor beside the run controls where the window is wide enough
    // for both, under them where not.
    void _suivre_la_largeur(int largeur);

    // The one place that enables, disables, shows and hides the run controls
    // and the notices: what the controller knows of the motor, as
    // vue_commandes shows it. A motor that runs on the open link at another
    // speed than the window holds then gets the window's.
    void _appliquer_vue();
    // The setpoint of the motor that a Stop is owed to, in the boxes.
    void _montrer_consigne(const Consigne &consigne);
    // After a Stop, the focus leaves what would set the motor moving.
    void _focus_apres_arret(bool depuis_stop);

    // A link that closed itself on a failure: shown as lost, after the lines
    // received before it.
    void _sur_lien_perdu();
    // The status, with the reason of a failure as its tooltip (none: cleared).
    void _afficher_etat(const QString &texte, const QString &style, const QString &raison = QString());
    void _arreter_au_clavier();

    // One command of the command line: sent with its TX entry and kept in
    // the history, or refused in the monitor when it cannot be encoded.
    void _envoyer_saisie(const QString &commande);
    // The commands of a paste go out a few at a time from the event loop, so
    // that Stop and Escape are handled between them.
    void _envoyer_collage();
    // Drops what is left of a paste, telling the monitor why.
    void _abandonner_collage(const QString &raison);

    SerialCommunication serial_comm;
    ControleurMoteur controleur;

    // Qt children of the window or of its controls, each with its member's
    // name as its object name (a timer's without the leading underscore).
    QLabel *background_label = nullptr;
    QLabel *logo_label = nullptr;
    QRadioButton *radio_vitesse = nullptr;
    QRadioButton *radio_angle = nullptr;
    QPushButton *bouton_start = nullptr;
    QPushButton *bouton_stop = nullptr;
    QWidget *bouton_rotation_widget = nullptr;
    QPushButton *bouton_rotation = nullptr;
    QComboBox *combo_ports = nullptr;
    QLabel *label_etat = nullptr;
    LibelleMarche *label_marche = nullptr;
    AvisAlarme *label_alerte = nullptr;
    QPushButton *bouton_index = nullptr;
    QLabel *label_donnees = nullptr;
    TerminalSerie *text_donnees_serie = nullptr;
    QLineEdit *line_commande = nullptr;
    QPushButton *bouton_envoyer = nullptr;
    QPushButton *bouton_clear = nullptr;
    QSpinBox *spin_vitesse = nullptr;
    QSpinBox *spin_angle = nullptr;
    QButtonGroup *radio_group = nullptr;
    HistoriqueCommandes *historique_commandes = nullptr;
    QShortcut *raccourci_arret = nullptr;
    QScrollArea *zone_defilement = nullptr;
    // The tick that shows what the link received.
    QTimer *_minuterie_lecture = nullptr;
    // Sends what is left of a paste from the event loop.
    QTimer *_minuterie_collage = nullptr;

    const int _delai_identification_ms;
    // The port list was refreshed by the press that opens it.
    bool _liste_rafraichie = false;
    QBoxLayout *_rangee_commandes_moniteur = nullptr;
    QSpacerItem *_ecart_fixe = nullptr;
    QSpacerItem *_ecart_souple = nullptr;
    QString _icone_courante;
    QHash<QString, QIcon> _icones;
    std::deque<QString> _collage;
    // The first listing of the ports, gathered while the window is built.
    std::future<QList<DescriptionPort>> _ports_a_venir;
};

// The panel's start-up once the application object exists: the program's
// own directory as working directory, the fonts, the global style, then the
// window, with `ports_supplementaires` in its port box, until it is closed.
// Returns the event loop's result.
int lancer_panneau(QApplication &application, const QList<DescriptionPort> &ports_supplementaires = {});
