#include "ihm.h"

#include "images.h"
#include "texte.h"
#include "textes_operateur.h"
#include "trame.h"
#include "widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int periode_lecture_ms = 200;
// Longest run of a paste's commands between two turns of the event loop: a
// key pressed meanwhile waits at most this long, plus one write.
constexpr qint64 duree_lot_collage_ms = 15;

const QString texte_sans_connexion = QStringLiteral("No connection");
const QString texte_choix_port = QStringLiteral("Select a port");
const QString description_stop = QStringLiteral("Stops the motor; Escape does the same");
const QString style_etat_connecte =
    QStringLiteral("color: green; font-weight: bold; font-size: 16px;font-family: 'futur';");
const QString style_etat_deconnecte =
    QStringLiteral("color: #36537e; font-weight: bold; font-size: 16px; font-family: 'futur';");

// Qt presents a plain top-level widget as a client area: the panel is
// presented as the window it is, named by its title.
QAccessibleInterface *interface_fenetre(const QString &classe, QObject *objet)
{
    if (classe == QLatin1String("MonIHM"))
        return new QAccessibleWidget(static_cast<QWidget *>(objet), QAccessible::Window);
    if (classe == QLatin1String("AvisAlarme"))
        return new QAccessibleWidget(static_cast<QWidget *>(objet), QAccessible::AlertMessage);
    if (classe == QLatin1String("LibelleAnnonce") || classe == QLatin1String("LibelleMarche"))
        return new QAccessibleWidget(static_cast<QWidget *>(objet), QAccessible::StatusBar);
    return nullptr;
}

// A window title reads "[*]" as the place of the modified mark and shows
// nothing there; doubled, it shows as written.
QString titre_litteral(const QString &texte)
{
    return QString(texte).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace

MonIHM::MonIHM(const QString &icon_file, const DelaisPanneau &delais,
               const QList<DescriptionPort> &ports_supplementaires)
    : QWidget(nullptr), serial_comm(ports_supplementaires), controleur(serial_comm, delais.pause_ms),
      _delai_identification_ms(delais.identification_ms)
{
    // The system's port list takes a while to gather: it comes in beside the
    // building of the window, and is used where it always was.
    _ports_a_venir = std::async(lancement_a_cote, [this] { return serial_comm.details_ports_com(); });
    static const bool fenetre_presentee = (QAccessible::installFactory(interface_fenetre), true);
    Q_UNUSED(fenetre_presentee);
    setWindowTitle(QStringLiteral("KVR HMI"));
    new FocusClavier(this);
    _icone_courante = resource_path(icon_file);
    setWindowIcon(icone_a_la_demande(_icone_courante));
    setup_ui();
    // After the operation that met the failure has returned, so that what it
    // shows comes first, and the window is never changed from inside the
    // port's own signals.
    connect(&serial_comm, &SerialCommunication::lien_perdu, this, &MonIHM::_sur_lien_perdu, Qt::QueuedConnection);
    initialiser_ports_com();
    _minuterie_lecture = new QTimer(this);
    _minuterie_lecture->setObjectName(QStringLiteral("minuterie_lecture"));
    connect(_minuterie_lecture, &QTimer::timeout, this, &MonIHM::lire_serie);
    _minuterie_lecture->start(periode_lecture_ms);
    bouton_stop->hide();
    // Where maximising is not honoured (no window manager), the window still
    // opens as big as its layout, within the screen.
    // Laid out for the width it opens with, so that it opens as it stays.
    if (const QScreen *ecran = screen())
        _suivre_la_largeur(ecran->availableGeometry().width());
    const QSize contenu = zone_defilement->widget()->minimumSizeHint();
    QSize taille = contenu;
    if (const QScreen *ecran = screen()) {
        const QSize ecran_libre = ecran->availableGeometry().size();
        // A scroll bar along one side takes room from the other.
        if (contenu.width() > ecran_libre.width())
            taille.rheight() += zone_defilement->horizontalScrollBar()->sizeHint().height();
        if (contenu.height() > ecran_libre.height())
            taille.rwidth() += zone_defilement->verticalScrollBar()->sizeHint().width();
        taille = taille.boundedTo(ecran_libre);
    }
    resize(taille);
    showMaximized();
}

MonIHM::~MonIHM() = default;

void MonIHM::setup_ui()
{
    _creer_controles();
    _connecter_signaux();
    _nommer_controles();

    radio_group = new QButtonGroup(this);
    radio_group->setObjectName(QStringLiteral("radio_group"));
    radio_group->addButton(radio_vitesse);
    radio_group->addButton(radio_angle);
    radio_group->setExclusive(true);

    _disposer_controles();
}

void MonIHM::_creer_controles()
{
    background_label = create_background_widget();
    background_label->setObjectName(QStringLiteral("background_label"));
    background_label->setParent(this);
    background_label->setGeometry(0, 0, 800, 500);
    background_label->show();

    logo_label = create_logo_widget();
    logo_label->setObjectName(QStringLiteral("logo_label"));
    logo_label->setParent(this);

    std::tie(radio_vitesse, radio_angle) = create_mode_selector();
    bouton_start = create_bouton_start();
    bouton_stop = create_bouton_stop();
    std::tie(bouton_rotation_widget, bouton_rotation) = create_bouton_rotation();

    combo_ports = create_combobox_ports();
    combo_ports->installEventFilter(this);
    // Opened from the keyboard too, the list offers the ports there are now.
    if (auto *liste = qobject_cast<ListePorts *>(combo_ports))
        connect(liste, &ListePorts::ouverture, this, [this] {
            if (!_liste_rafraichie)
                initialiser_ports_com();
        });

    label_etat = new LibelleElide(texte_sans_connexion);
    label_etat->setObjectName(QStringLiteral("label_etat"));
    // It names the port, which anyone may have named: never mark-up.
    label_etat->setTextFormat(Qt::PlainText);
    label_marche = create_label_marche();
    label_alerte = create_avis_alarme();
    // Its place is kept while it is withdrawn: nothing moves under the
    // pointer when it shows, Stop least of all.
    QSizePolicy politique_alerte = label_alerte->sizePolicy();
    politique_alerte.setRetainSizeWhenHidden(true);
    label_alerte->setSizePolicy(politique_alerte);

    bouton_index = create_bouton_Index();
    std::tie(label_donnees, text_donnees_serie, line_commande, bouton_envoyer, bouton_clear) = create_terminal_serie();
    // The controller's TX entries go to the monitor before anything that
    // can reach the controller is connected.
    connect(&controleur, &ControleurMoteur::echo, text_donnees_serie, &TerminalSerie::ajouter_tx);
    connect(&controleur, &ControleurMoteur::non_envoye, text_donnees_serie, &TerminalSerie::ajouter_non_envoye);
    historique_commandes = new HistoriqueCommandes(line_commande);

    spin_vitesse = create_spinbox_vitesse();
    spin_angle = create_spinbox_Angle();
    QSizePolicy politique = spin_angle->sizePolicy();
    politique.setRetainSizeWhenHidden(true);
    spin_angle->setSizePolicy(politique);
}

// The names a screen reader gives the controls; the buttons, the mode
// buttons and the status are named by their own text.
void MonIHM::_nommer_controles()
{
    combo_ports->setAccessibleName(QStringLiteral("Port"));
    combo_ports->setAccessibleDescription(label_etat->text());
    label_etat->setBuddy(combo_ports);
    bouton_rotation->setAccessibleName(QStringLiteral("Direction"));
    spin_vitesse->setAccessibleName(QStringLiteral("Speed"));
    spin_angle->setAccessibleName(QStringLiteral("Angle"));
    text_donnees_serie->setAccessibleName(QStringLiteral("Serial monitor"));
    line_commande->setAccessibleName(QStringLiteral("Command"));
    line_commande->setAccessibleDescription(
        QStringLiteral("Type a command after the $ and press Enter; Up and Down recall earlier commands"));
    bouton_envoyer->setAccessibleDescription(QStringLiteral("Sends the command"));
    bouton_clear->setAccessibleDescription(QStringLiteral("Empties the serial monitor"));
    bouton_index->setAccessibleDescription(QStringLiteral("Sends the motor to its index position"));
    bouton_stop->setAccessibleDescription(description_stop);
}

void MonIHM::_connecter_signaux()
{
    connect(bouton_clear, &QPushButton::clicked, this, &MonIHM::effacer_donnees_serie);
    connect(bouton_envoyer, &QPushButton::clicked, this, &MonIHM::envoyer_commande_manuelle);
    connect(line_commande, &QLineEdit::returnPressed, this, &MonIHM::envoyer_commande_manuelle);
    connect(bouton_start, &QPushButton::clicked, this, &MonIHM::envoyer_start);
    connect(bouton_stop, &QPushButton::clicked, this, &MonIHM::envoyer_stop);
    connect(bouton_rotation, &QPushButton::clicked, this, &MonIHM::envoyer_rotation);
    connect(spin_vitesse, &QSpinBox::valueChanged, this, &MonIHM::changer_vitesse);
    connect(spin_angle, &QSpinBox::valueChanged, this, &MonIHM::changer_angle);
    connect(combo_ports, &QComboBox::currentTextChanged, this, &MonIHM::selection_port);
    connect(radio_angle, &QRadioButton::clicked, this, [this] { get_mode_selectionne(); });
    connect(radio_vitesse, &QRadioButton::clicked, this, [this] { get_mode_selectionne(); });
    connect(bouton_index, &QPushButton::clicked, this, &MonIHM::envoyer_index);

    _minuterie_collage = new QTimer(this);
    _minuterie_collage->setObjectName(QStringLiteral("minuterie_collage"));
    _minuterie_collage->setSingleShot(true);
    _minuterie_collage->setInterval(0);
    connect(_minuterie_collage, &QTimer::timeout, this, &MonIHM::_envoyer_collage);
    // A paste's commands are meant for the port that they were pasted for.
    connect(combo_ports, &QComboBox::currentTextChanged, this,
            [this] { _abandonner_collage(QStringLiteral("Port changed")); });

    // Escape stops the motor from anywhere in the window; an open popup is a
    // window of its own and takes its Escape first.
    raccourci_arret = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    raccourci_arret->setObjectName(QStringLiteral("raccourci_arret"));
    raccourci_arret->setContext(Qt::WindowShortcut);
    connect(raccourci_arret, &QShortcut::activated, this, &MonIHM::_arreter_au_clavier);
}

// The port box with the status under it, and the logo at the right.
QLayout *MonIHM::_disposer_zone_port()
{
    auto *layout_top = new QHBoxLayout;
    layout_top->setContentsMargins(20, 20, 20, 20);
    auto *layout_vertical_com_logo = new QVBoxLayout;
    auto *layout_com_logo = new QHBoxLayout;
    auto *layout_com = new QVBoxLayout;
    layout_com->addWidget(combo_ports, 0, Qt::AlignLeft);
    layout_com->addWidget(label_etat, 0, Qt::AlignLeft);
    layout_com_logo->addLayout(layout_com);
    // Beside the status: what the panel knows of the motor.
    auto *layout_avis = new QVBoxLayout;
    layout_avis->setSpacing(4);
    layout_avis->addWidget(label_marche, 0, Qt::AlignLeft | Qt::AlignTop);
    layout_avis->addStretch();
    layout_com_logo->addSpacing(20);
    layout_com_logo->addLayout(layout_avis);
    layout_com_logo->addStretch();
    layout_com_logo->addWidget(logo_label, 0, Qt::AlignRight);
    // As high as the logo's box, with or without its picture: the run state
    // beside the status never pushes the controls down.
    layout_com_logo->addStrut(logo_label->maximumHeight());
    layout_vertical_com_logo->addLayout(layout_com_logo);
    layout_top->addLayout(layout_vertical_com_logo);
    return layout_top;
}

// Direction, mode, speed and angle, then Start or Stop beside Index.
QLayout *MonIHM::_disposer_zone_commandes()
{
    auto *layout_radio_spin = new QVBoxLayout;
    layout_radio_spin->addWidget(bouton_rotation_widget);
    layout_radio_spin->addSpacing(5);
    layout_radio_spin->addWidget(radio_vitesse, 0, Qt::AlignLeft);
    layout_radio_spin->addWidget(radio_angle, 0, Qt::AlignLeft);
    layout_radio_spin->addSpacing(5);
    auto *layout_spinboxes = new QHBoxLayout;
    layout_spinboxes->addWidget(spin_vitesse);
    layout_spinboxes->addSpacing(5);
    layout_spinboxes->addWidget(spin_angle);
    layout_radio_spin->addLayout(layout_spinboxes);
    layout_radio_spin->addSpacing(5);
    auto *layout_bouton_start_index = new QHBoxLayout;
    layout_bouton_start_index->addWidget(bouton_start);
    layout_bouton_start_index->addWidget(bouton_stop);
    layout_bouton_start_index->addSpacing(5);
    layout_bouton_start_index->addWidget(bouton_index);
    layout_radio_spin->addLayout(layout_bouton_start_index);
    // The alarm of a motor that may run out of reach, right under Stop.
    layout_radio_spin->addSpacing(8);
    layout_radio_spin->addWidget(label_alerte);
    return layout_radio_spin;
}

// The monitor's label, text, command line, then Send beside Erased.
QLayout *MonIHM::_disposer_zone_moniteur()
{
    auto *terminal_container = new QVBoxLayout;
    terminal_container->addWidget(label_donnees);
    terminal_container->addSpacing(1);
    terminal_container->addWidget(text_donnees_serie);
    terminal_container->addSpacing(5);
    terminal_container->addWidget(line_commande);
    terminal_container->addSpacing(5);
    auto *clear_layout = new QHBoxLayout;
    clear_layout->addWidget(bouton_envoyer);
    clear_layout->addSpacing(5);
    clear_layout->addWidget(bouton_clear);
    terminal_container->addLayout(clear_layout);
    return terminal_container;
}

void MonIHM::_disposer_controles()
{
    // The containers first, each in its final parent, so that every control
    // is moved once, into its place, and its looks are worked out there once
    // instead of at every move of a container that holds it.
    //
    // A screen too small for the layout scrolls the content instead of
    // cutting controls off; where it fits, the area has nothing of its own to
    // show: no frame, no fill, no focus stop, the background seen through it.
    auto *cadre = new QVBoxLayout;
    cadre->setContentsMargins(0, 0, 0, 0);
    setLayout(cadre);
    zone_defilement = new QScrollArea;
    zone_defilement->setObjectName(QStringLiteral("zone_defilement"));
    zone_defilement->setFrameShape(QFrame::NoFrame);
    zone_defilement->setFocusPolicy(Qt::NoFocus);
    zone_defilement->setWidgetResizable(true);
    cadre->addWidget(zone_defilement);
    auto *contenu = new QWidget;
    contenu->setObjectName(QStringLiteral("contenu"));
    auto *main_layout = new QGridLayout;
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    contenu->setLayout(main_layout);
    zone_defilement->setWidget(contenu);
    zone_defilement->viewport()->setAutoFillBackground(false);
    contenu->setAutoFillBackground(false);

    main_layout->addLayout(_disposer_zone_port(), 0, 0);
    main_layout->setRowStretch(0, 0);

    auto *layout_bottom = new QHBoxLayout;
    layout_bottom->setContentsMargins(20, 20, 20, 20);
    auto *layout_terminal_spinner_vertical = new QVBoxLayout;
    layout_terminal_spinner_vertical->addStretch();
    auto *layout_terminal_spinner = new QHBoxLayout;
    layout_terminal_spinner->addLayout(_disposer_zone_commandes());
    // 100 px between the two columns where there is room, down to 20 on a
    // narrow screen; narrower still, the monitor goes under the controls
    // (_suivre_la_largeur): the operator scrolls down, never sideways.
    _ecart_fixe = new QSpacerItem(20, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _ecart_souple = new QSpacerItem(80, 0, QSizePolicy::Maximum, QSizePolicy::Minimum);
    layout_terminal_spinner->addSpacerItem(_ecart_fixe);
    layout_terminal_spinner->addSpacerItem(_ecart_souple);
    layout_terminal_spinner->addLayout(_disposer_zone_moniteur());
    _rangee_commandes_moniteur = layout_terminal_spinner;
    layout_terminal_spinner_vertical->addLayout(layout_terminal_spinner);
    layout_terminal_spinner_vertical->addStretch();
    layout_bottom->addLayout(layout_terminal_spinner_vertical);
    main_layout->addLayout(layout_bottom, 1, 0);
    main_layout->setRowStretch(1, 1);

    _appliquer_vue();

    background_label->lower();
    background_label->show();
}

void MonIHM::_suivre_la_largeur(int largeur)
{
    QBoxLayout *rangee = _rangee_commandes_moniteur;
    if (!rangee || !zone_defilement)
        return;
    QLayoutItem *commandes = rangee->itemAt(0);
    QLayoutItem *moniteur = rangee->itemAt(rangee->count() - 1);
    // Sizes as the controls are now: a control hidden before the window was
    // first shown leaves its layout's sizes as they were.
    const std::function<void(QLayoutItem *)> invalider = [&invalider](QLayoutItem *element) {
        if (QLayout *layout = element->layout()) {
            for (int i = 0; i < layout->count(); ++i)
                invalider(layout->itemAt(i));
        }
        element->invalidate();
    };
    invalider(commandes);
    invalider(moniteur);
    // Side by side, with the narrowest gap and the bottom band's margins,
    // beside a vertical scroll bar, which a stacked layout brings.
    const int cote_a_cote = commandes->minimumSize().width() + 20 + moniteur->minimumSize().width() + 40 +
                            zone_defilement->verticalScrollBar()->sizeHint().width();
    const bool empiler = largeur < cote_a_cote;
    if (empiler == (rangee->direction() == QBoxLayout::TopToBottom))
        return;
    rangee->setDirection(empiler ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // One under the other, the run controls keep their own width.
    rangee->setAlignment(commandes->layout(), empiler ? Qt::AlignLeft : Qt::Alignment());
    if (empiler) {
        _ecart_fixe->changeSize(0, 20, QSizePolicy::Minimum, QSizePolicy::Fixed);
        _ecart_souple->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    } else {
        _ecart_fixe->changeSize(20, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        _ecart_souple->changeSize(80, 0, QSizePolicy::Maximum, QSizePolicy::Minimum);
    }
    rangee->invalidate();
}

void MonIHM::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _suivre_la_largeur(width());
    if (background_label) {
        background_label->setGeometry(0, 0, width(), height());
        background_label->lower();
        background_label->show();
    }
}

namespace {

// A key that changes the closed port box's choice at once, without opening
// its list: the arrows and the like, and a letter that looks an entry up.
bool change_le_port(const QKeyEvent *touche)
{
    if (touche->modifiers() & Qt::AltModifier)
        return false;
    switch (touche->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    case Qt::Key_Space:
    case Qt::Key_F4:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        return !touche->text().isEmpty() && touche->text().at(0).isPrint();
    }
}

} // namespace

bool MonIHM::eventFilter(QObject *source, QEvent *event)
{
    if (source != combo_ports)
        return false;
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        initialiser_ports_com();
        // The list that this press opens is fresh: not listed twice.
        _liste_rafraichie = true;
        QTimer::singleShot(0, this, [this] { _liste_rafraichie = false; });
    }
    // While its motor runs, the port is left only by a choice in the open
    // list: a wheel notch or a key in passing must not close it.
    const bool change = event->type() == QEvent::Wheel ||
                        (event->type() == QEvent::KeyPress && change_le_port(static_cast<QKeyEvent *>(event)));
    if (change && vue_commandes(controleur.savoir(), QString()).port_verrouille) {
        event->accept();
        return true;
    }
    return false;
}

void MonIHM::initialiser_ports_com()
{
    const QString courant = combo_ports->currentText();
    const bool bloques = combo_ports->blockSignals(true);
    // One listing gives the names and what the system tells of each port.
    const QList<DescriptionPort> ports =
        _ports_a_venir.valid() ? _ports_a_venir.get() : serial_comm.details_ports_com();
    combo_ports->clear();
    combo_ports->addItem(texte_choix_port);
    for (const DescriptionPort &port : ports)
        ajouter_port(combo_ports, port.nom, details_port(port));
    ajuster_largeur_liste(combo_ports);
    const int index = combo_ports->findText(courant, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo_ports->setCurrentIndex(index);
    combo_ports->blockSignals(bloques);
}

void MonIHM::selection_port(const QString &port)
{
    // The open port closes whatever comes of the choice: a motor that runs
    // there is out of reach from now on.
    if (controleur.savoir().ouvert()) {
        if (serial_comm.est_connecte())
            controleur.lien_quitte();
        else
            controleur.lien_perdu();
    }
    const bool connecte = serial_comm.connecter_port(port).first;
    if (connecte) {
        controleur.lien_ouvert(port);
        _afficher_etat(QStringLiteral("Connected to port ") + texte_visible(port), style_etat_connecte);
        _appliquer_vue();
        QTimer::singleShot(_delai_identification_ms, this, &MonIHM::demander_moteur);
    } else {
        // Why, and what to do; choosing the placeholder is no failure.
        _afficher_etat(texte_sans_connexion, style_etat_deconnecte,
                       port == texte_choix_port ? QString()
                                                : infobulle_echec_ouverture(serial_comm.derniere_erreur_ouverture()));
        _appliquer_vue();
    }
}

void MonIHM::demander_moteur()
{
    if (!serial_comm.est_connecte())
        return;
    serial_comm.vider_reception();
    const bool envoye = serial_comm.envoyer_commande(QStringLiteral("$DM\r\n"));
    text_donnees_serie->ajouter_tx(QStringLiteral("$DM"));
    if (!envoye)
        text_donnees_serie->ajouter_non_envoye(QStringLiteral("$DM"));
    ecrire_console(QStringLiteral("Commande $DM envoyée pour détecter le moteur"));
}

QString MonIHM::get_mode_selectionne()
{
    if (radio_vitesse->isChecked()) {
        spin_angle->hide();
        return QStringLiteral("vitesse");
    }
    if (radio_angle->isChecked()) {
        spin_angle->show();
        return QStringLiteral("angle");
    }
    return QStringLiteral("vitesse");
}

void MonIHM::_appliquer_vue()
{
    const VueCommandes vue = vue_commandes(controleur.savoir(), radio_angle->isChecked() ? QStringLiteral("angle")
                                                                                         : QStringLiteral("vitesse"));
    if (vue.consigne_tenue)
        _montrer_consigne(*vue.consigne_tenue);
    const std::pair<QWidget *, EtatControle> controles[] = {
        {bouton_start, vue.start},         {bouton_stop, vue.stop},       {bouton_rotation, vue.rotation},
        {bouton_index, vue.index},         {spin_vitesse, vue.vitesse},   {spin_angle, vue.angle},
        {radio_vitesse, vue.mode_vitesse}, {radio_angle, vue.mode_angle}, {bouton_envoyer, vue.envoyer},
        {line_commande, vue.ligne},
    };
    for (const auto &[controle, etat] : controles)
        controle->setEnabled(etat.actif);
    // Start before Stop, which takes its place or gives it back.
    for (const auto &[controle, etat] : controles)
        controle->setVisible(etat.visible);
    // Which mode and values the motor runs with stays legible.
    for (QWidget *reglage : std::initializer_list<QWidget *>{spin_vitesse, spin_angle, radio_vitesse, radio_angle})
        verrouiller_en_marche(reglage, vue.reglages_tenus);
    // A Stop left greyed out says why, where the operator looks for it; a
    // screen reader hears why in place of what it does when it works.
    bouton_stop->setToolTip(vue.infobulle_stop);
    bouton_stop->setAccessibleDescription(vue.infobulle_stop.isEmpty() ? description_stop : vue.infobulle_stop);
    // A screen reader hears a start and a stop wherever the focus is.
    label_marche->montrer(vue.etat_marche, vue.texte_marche);
    if (vue.alarme.isEmpty())
        label_alerte->retirer();
    else
        label_alerte->annoncer(vue.alarme);

    if (const std::optional<int> vitesse = vitesse_a_renvoyer(controleur.savoir(), spin_vitesse->value()))
        controleur.changer_vitesse(*vitesse);
}

void MonIHM::_montrer_consigne(const Consigne &consigne)
{
    QSignalBlocker vitesse(spin_vitesse);
    QSignalBlocker angle(spin_angle);
    QSignalBlocker mode_vitesse(radio_vitesse);
    QSignalBlocker mode_angle(radio_angle);
    (consigne.mode == QLatin1String("angle") ? radio_angle : radio_vitesse)->setChecked(true);
    // A value above the present limit shows as the limit, which is then
    // what the motor gets.
    if (consigne.vitesse)
        spin_vitesse->setValue(*consigne.vitesse);
    if (consigne.angle)
        spin_angle->setValue(*consigne.angle);
}

void MonIHM::_focus_apres_arret(bool depuis_stop)
{
    QWidget *focus = QApplication::focusWidget();
    if (!depuis_stop && focus != bouton_start && focus != bouton_index)
        return;
    // A key pressed again at once, as on a panic, must not start the motor
    // or send it to its index: the focus goes to the setting that Start
    // follows in the Tab order, so that a deliberate Start is Tab, Space.
    QSpinBox *reglage = spin_angle->isVisible() && spin_angle->isEnabled() ? spin_angle : spin_vitesse;
    if (reglage->isEnabled())
        reglage->setFocus(Qt::OtherFocusReason);
}

void MonIHM::lire_serie()
{
    const QStringList lignes = serial_comm.lire_toutes_les_lignes();
    if (lignes.isEmpty())
        return;
    // The entries of the whole tick are laid out together when it ends, so a
    // flood costs one layout per tick instead of one per line.
    text_donnees_serie->commencer_lot();
    for (const QString &brute : lignes) {
        const QString ligne = retirer_blancs(brute);
        text_donnees_serie->ajouter_rx(ligne);
        if (const std::optional<QString> nom = modele_identifie(ligne))
            configurer_vitesse_max_ecu(*nom);
    }
    text_donnees_serie->terminer_lot();
}

void MonIHM::envoyer_commande_manuelle()
{
    if (!serial_comm.est_connecte()) {
        text_donnees_serie->ajouter_erreur();
        return;
    }
    // What the device takes as commands is what the monitor shows: each line
    // of a pasted text is sent, and shown, on its own.
    const QStringList commandes = decouper_commandes(line_commande->text());
    if (commandes.size() > 1 || !_collage.empty()) {
        // Behind what is left of an earlier paste, in the order given.
        _collage.insert(_collage.end(), commandes.begin(), commandes.end());
        line_commande->clear();
        if (!_minuterie_collage->isActive())
            _envoyer_collage();
        return;
    }
    for (const QString &commande : commandes)
        _envoyer_saisie(commande);
    line_commande->clear();
    text_donnees_serie->defiler_en_bas();
    _appliquer_vue();
}

void MonIHM::_envoyer_saisie(const QString &commande)
{
    if (!texte_encodable(commande)) {
        text_donnees_serie->ajouter_avis(QStringLiteral("Command not sent: it holds half a character"));
        return;
    }
    const bool envoyee = serial_comm.envoyer_commande(commande + QStringLiteral("\r\n"));
    text_donnees_serie->ajouter_tx(commande);
    if (!envoyee)
        text_donnees_serie->ajouter_non_envoye(commande);
    controleur.commande_tapee(commande, envoyee);
    historique_commandes->ajouter(commande);
}

void MonIHM::_envoyer_collage()
{
    QElapsedTimer lot;
    lot.start();
    // A link that closed on a failed write sends nothing more.
    while (!_collage.empty() && serial_comm.est_connecte() && !lot.hasExpired(duree_lot_collage_ms)) {
        const QString commande = std::move(_collage.front());
        _collage.pop_front();
        _envoyer_saisie(commande);
    }
    text_donnees_serie->defiler_en_bas();
    _appliquer_vue();
    // A lost link drops the rest once the loss is shown.
    if (!_collage.empty() && serial_comm.est_connecte())
        _minuterie_collage->start();
}

void MonIHM::_abandonner_collage(const QString &raison)
{
    _minuterie_collage->stop();
    if (_collage.empty())
        return;
    const qsizetype restantes = qsizetype(_collage.size());
    _collage.clear();
    text_donnees_serie->ajouter_avis(QStringLiteral("%1: %2 not sent")
                                         .arg(raison, restantes == 1
                                                          ? QStringLiteral("1 pasted command")
                                                          : QStringLiteral("%1 pasted commands").arg(restantes)));
}

void MonIHM::effacer_donnees_serie()
{
    text_donnees_serie->clear();
}

void MonIHM::envoyer_start()
{
    const QString mode = get_mode_selectionne();
    controleur.demarrer(mode, spin_vitesse->value(), spin_angle->value());
    // Qt would hand the focus of the hidden Start to Index on the way, and a
    // screen reader would read it out.
    const bool focus_sur_start = bouton_start->hasFocus();
    if (focus_sur_start)
        bouton_start->clearFocus();
    _appliquer_vue();
    // Otherwise the focus falls to Index, and a second Space would send it
    // to a running motor.
    if (bouton_stop->isVisible())
        bouton_stop->setFocus(Qt::OtherFocusReason);
    else if (focus_sur_start)
        bouton_start->setFocus(Qt::OtherFocusReason);
}

void MonIHM::envoyer_stop()
{
    const bool focus_sur_stop = bouton_stop->hasFocus();
    controleur.arreter();
    // Stop comes before the rest of a paste, which is dropped.
    _abandonner_collage(QStringLiteral("Stop"));
    // "$O0" did not go out: Stop stays, to be pressed again once a port is
    // connected.
    if (controleur.start() != 1 && focus_sur_stop)
        bouton_stop->clearFocus();
    _appliquer_vue();
    if (controleur.start() != 1)
        _focus_apres_arret(focus_sur_stop);
}

void MonIHM::envoyer_rotation()
{
    controleur.changer_rotation(bouton_rotation->isChecked());
}

void MonIHM::changer_vitesse(int)
{
    // The box is read again rather than trusting the signal's value.
    controleur.changer_vitesse(spin_vitesse->value());
}

void MonIHM::changer_angle(int valeur)
{
    controleur.changer_angle(valeur);
}

void MonIHM::envoyer_index()
{
    controleur.envoyer_index(spin_vitesse->value());
}

void MonIHM::configurer_vitesse_max_ecu(const QString &nom)
{
    const ConfigMoteur config = config_moteur(nom);
    const QString vitesse_max = QString::number(config.vitesse_max);
    // The device's text must not act on the terminal or the title: escape
    // sequences, line breaks and bidirectional controls show as marks.
    const QString nom_visible = texte_visible(nom);
    if (config.reconnu)
        ecrire_console(
            QStringLiteral("Ecu détecté: %1 - Vitesse max configurée: %2 rpm").arg(nom_visible, vitesse_max));
    else
        ecrire_console(
            QStringLiteral("Ecu non reconnu: %1 - Vitesse max par défaut: %2 rpm").arg(nom_visible, vitesse_max));

    // A lower limit pulls the value down, which reaches a running motor
    // through the box's change signal before anything else happens here.
    spin_vitesse->setMaximum(config.vitesse_max);
    // Each icon file is read once: a device that repeats its reply, or
    // alternates between models, must not cost a reload each time.
    const QString chemin_icone = resource_path(config.icon);
    if (chemin_icone != _icone_courante) {
        auto connue = _icones.find(chemin_icone);
        if (connue == _icones.end())
            connue = _icones.insert(chemin_icone, icone_a_la_demande(chemin_icone));
        setWindowIcon(*connue);
        _icone_courante = chemin_icone;
    }
    ecrire_console(QStringLiteral("Icône changée pour: ") + config.icon);
    setWindowTitle(QStringLiteral("KVR HMI - ") + titre_litteral(nom_visible));
    text_donnees_serie->ajouter_identification(nom, config.vitesse_max);
}

void MonIHM::_afficher_etat(const QString &texte, const QString &style, const QString &raison)
{
    // A label with a buddy takes "&" for a shortcut's mark: doubled, it
    // shows as itself.
    label_etat->setText(QString(texte).replace(u'&', QStringLiteral("&&")));
    label_etat->setStyleSheet(style);
    // The reason may quote a port's or a lock file's name, which anyone may
    // have chosen: a tooltip would take mark-up in it for mark-up.
    label_etat->setToolTip(Qt::mightBeRichText(raison) ? Qt::convertFromPlainText(raison, Qt::WhiteSpacePre) : raison);
    // The port box says what became of the choice: a screen reader hears the
    // status where the operator is, and is told when it changes.
    combo_ports->setAccessibleDescription(texte);
    QAccessibleEvent description(combo_ports, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
    QAccessibleEvent nom(label_etat, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nom);
}

void MonIHM::_sur_lien_perdu()
{
    // A link opened again since, or a loss shown already.
    if (!controleur.savoir().ouvert() || serial_comm.est_connecte())
        return;
    // What came before the failure is shown before it.
    lire_serie();
    controleur.lien_perdu();
    _afficher_etat(texte_sans_connexion, style_etat_deconnecte, infobulle_lien_perdu(serial_comm.panne_lien()));
    // Straight to the port box, where the remedy is, before the controls are
    // disabled: no stop on the way through the controls being disabled.
    if (isAncestorOf(QApplication::focusWidget()))
        combo_ports->setFocus(Qt::OtherFocusReason);
    _appliquer_vue();
    // Back on the placeholder without a selection, so choosing the port once
    // connects it again.
    const bool bloques = combo_ports->blockSignals(true);
    combo_ports->setCurrentIndex(0);
    combo_ports->blockSignals(bloques);
    text_donnees_serie->ajouter_erreur();
    _abandonner_collage(QStringLiteral("Link lost"));
}

void MonIHM::_arreter_au_clavier()
{
    if (bouton_stop->isVisible() && bouton_stop->isEnabled()) {
        bouton_stop->click();
        return;
    }
    // The Stop key never depends on the panel being right: whatever it
    // believes of the motor, an open port gets "$O0".
    if (!controleur.savoir().ouvert())
        return;
    controleur.arreter();
    _abandonner_collage(QStringLiteral("Stop"));
    _appliquer_vue();
    _focus_apres_arret(false);
}

namespace {

void charger_police(const QString &fichier, const QString &nom)
{
    if (QFontDatabase::addApplicationFont(resource_path(fichier)) != -1)
        ecrire_console(QStringLiteral("Police %1 chargée avec succès.").arg(nom));
    else
        ecrire_console(QStringLiteral("Erreur lors du chargement de la police %1.").arg(nom));
}

} // namespace

int lancer_panneau(QApplication &application, const QList<DescriptionPort> &ports_supplementaires)
{
    // Data files are looked up relative to the working directory, which is
    // made the program's own directory whatever it was started from.
    const QString repertoire = QCoreApplication::applicationDirPath();
    QDir::setCurrent(repertoire);
    ecrire_console(QStringLiteral("Répertoire de travail défini: ") + repertoire);

    // The window's two pictures decode while the fonts are registered.
    precharger_images({QStringLiteral("Images/fondmoteurs.png"), QStringLiteral("Images/LogoQuorvane.png")});
    charger_police(QStringLiteral("fonts/Raleway-VariableFont_wght.ttf"), QStringLiteral("Raleway"));
    charger_police(QStringLiteral("fonts/futur.ttf"), QStringLiteral("Futura"));

    application.setStyleSheet(QStringLiteral("* { font-family: 'Consolas', sans-serif; }"));

    MonIHM fenetre(QStringLiteral("app_icon_kvr30.ico"), {}, ports_supplementaires);
    return application.exec();
}
