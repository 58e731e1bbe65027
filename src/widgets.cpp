/*
 * Builds the controls of the motor panel, sets their looks and limits, and returns them without a
 * parent, so they belong to the caller until it gives them one. Little is wired here: the rotation
 * toggle keeps its label and its greying up to date, and the command line corrects its own text.
 * That correction runs on each change notification, first admitting or cutting the text, then
 * restoring the "$", then remembering the result for the next refusal. Starting the motor, sending
 * a command and clearing the monitor are left to the caller to connect.
 */
#include "widgets.h"

#include "controleur.h"
#include "images.h"
#include "libelle_elide.h"
#include "liste_ports.h"
#include "styles.h"
#include "texte.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsColorizeEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>

#include <limits>

namespace {

// Both names are relative, so the existence check in charger_image depends on the working
// directory at the moment the label is made.
const QString fichier_fond = QStringLiteral("Images/fondmoteurs.png");
const QString fichier_logo = QStringLiteral("Images/LogoQuorvane.png");

void charger_image(QLabel *label, const QString &fichier, const QString &message_trouvee)
{
    // A file that is absent and one that gives a null pixmap end alike: the label gets the
    // fallback style and no picture, and the caller still receives a usable label. Only the
    // console line tells the two cases apart.
    if (!QFileInfo::exists(fichier)) {
        ecrire_console(QStringLiteral("Image non trouvée"));
        label->setStyleSheet(style_image_absente());
        return;
    }
    ecrire_console(message_trouvee);
    const QPixmap image = pixmap_de(fichier);
    if (image.isNull()) {
        ecrire_console(QStringLiteral("Erreur de chargement QPixmap"));
        label->setStyleSheet(style_image_absente());
        return;
    }
    label->setPixmap(image);
    // The picture is stretched to whatever size the label gets, without keeping its proportions,
    // so the label's size limits decide how it looks.
    label->setScaledContents(true);
    ecrire_console(QStringLiteral("Image chargée et mise à l'échelle activée"));
}

QPushButton *create_bouton_action(const QString &texte, const QString &fond)
{
    auto *bouton = new QPushButton(texte);
    // The alarm notice made by create_avis_alarme is 465 wide, which is two of these buttons (2 x
    // 230) plus 5: a change of width here has to be carried over there.
    bouton->setFixedSize(230, 70);
    bouton->setStyleSheet(style_bouton_action(fond));
    accepter_anneau(bouton, 10, Fond::Sombre);
    return bouton;
}

// The button draws the picture of its state by itself.
void mettre_a_jour_image(QPushButton *bouton, QLabel *label)
{
    label->setText(bouton->isChecked() ? QStringLiteral("Clockwise") : QStringLiteral("Counterclockwise"));
    // A screen reader says the direction with the toggle.
    bouton->setAccessibleDescription(label->text());
}

// The arrow pictures have no grey version: while the toggle is disabled it is
// drawn faded to grey, and its label greys with it.
class GrisageRotation : public QObject
{
public:
    GrisageRotation(QPushButton *bouton, QLabel *label) : QObject(bouton), _bouton(bouton), _label(label)
    {
        // The filter only hears of changes, so the state that the button already has is applied
        // once by hand.
        bouton->installEventFilter(this);
        appliquer();
    }

protected:
    bool eventFilter(QObject *source, QEvent *event) override
    {
        // Qt sends this event after the state has changed, and also when a parent is enabled or
        // disabled, so isEnabled() already gives the new state. Returning false lets the button
        // handle the event as usual.
        if (source == _bouton && event->type() == QEvent::EnabledChange)
            appliquer();
        return false;
    }

private:
    void appliquer()
    {
        const bool actif = _bouton->isEnabled();
        _label->setEnabled(actif);
        if (actif) {
            // Passing null makes the widget delete the effect it owns. The next disabling
            // therefore finds none and creates a new one, while a repeated call on a disabled
            // button keeps the one in place.
            _bouton->setGraphicsEffect(nullptr);
        } else if (!_bouton->graphicsEffect()) {
            auto *effet = new QGraphicsColorizeEffect;
            effet->setColor(QColor(couleur_trait_grise()));
            _bouton->setGraphicsEffect(effet);
        }
    }

    QPushButton *_bouton;
    QLabel *_label;
};

QSpinBox *create_spinbox(const QString &nom, const QString &suffixe, int maximum, int alpha)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(nom);
    spin->setRange(0, maximum);
    spin->setSingleStep(1);
    // Values move by ones; holding an arrow down speeds the steps up, which makes a range as long
    // as 0 to 10000 practical.
    spin->setAccelerated(true);
    spin->setSuffix(suffixe);
    spin->setStyleSheet(style_spinbox(alpha));
    accepter_anneau(spin, 5, Fond::Clair);
    return spin;
}

// Keeps the command line's leading "$": only a missing one is put back, and
// the rewrite itself raises no change notification.
void forcer_prefixe(QLineEdit *ligne, const QString &texte)
{
    // Taking the "$" out of "$A" leaves "A", which becomes "$A" again with the cursor at the end;
    // an emptied line goes back to "$".
    if (texte.startsWith(u'$'))
        return;
    // Without the block, setText would emit textChanged and enter the same handler again. The
    // earlier blocking state is put back rather than simply cleared, in case signals were already
    // blocked. Other listeners to textChanged get the text as it was typed, not this rewrite.
    const bool bloques = ligne->blockSignals(true);
    ligne->setText(QStringLiteral("$") + texte);
    ligne->setCursorPosition(ligne->text().size());
    ligne->blockSignals(bloques);
}

QString nombre_de_commandes(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 command") : QStringLiteral("%1 commands").arg(n);
}

// What the command line takes of a change (see admettre_saisie), rewritten
// without a change notification; what it leaves out is told in the monitor.
// Returns the text that the line then holds.
QString admettre_texte(QLineEdit *ligne, TerminalSerie *moniteur, const QString &precedent, const QString &texte)
{
    const SaisieAdmise admise = admettre_saisie(texte, ligne->cursorPosition(), longueur_max_ligne_commande);
    // A refusal brings back the whole previous text, not just the part before the paste.
    const QString &garde = admise.refusee ? precedent : admise.texte;
    // An unchanged text is not set again: setText would move the cursor, drop the selection and
    // clear the undo history at each ordinary keystroke.
    if (garde != texte) {
        const bool bloques = ligne->blockSignals(true);
        ligne->setText(garde);
        // This comes after setText, which itself moves the cursor to the end. The admitted
        // position belongs to the admitted text, so after a refusal the end of the restored text
        // is used instead.
        ligne->setCursorPosition(admise.refusee ? int(garde.size()) : int(admise.curseur));
        ligne->blockSignals(bloques);
    }
    // At most one notice is given per change. A cut that keeps one command and drops two reads
    // "Paste cut after 1 command: 2 commands left out".
    if (admise.refusee)
        moniteur->ajouter_avis(QStringLiteral("Paste refused: a command longer than the command line holds (%1 "
                                              "characters)")
                                   .arg(longueur_max_ligne_commande));
    else if (admise.commandes_omises > 0)
        moniteur->ajouter_avis(QStringLiteral("Paste cut after %1: %2 left out")
                                   .arg(nombre_de_commandes(decouper_commandes(garde).size()),
                                        nombre_de_commandes(admise.commandes_omises)));
    return garde;
}

QPushButton *create_bouton_terminal(const QString &texte, const QString &nom)
{
    auto *bouton = new QPushButton(texte);
    bouton->setObjectName(nom);
    bouton->setFixedHeight(50);
    bouton->setMinimumWidth(220);
    bouton->setMaximumWidth(350);
    accepter_anneau(bouton, 10, Fond::Sombre);
    return bouton;
}

} // namespace

QString resource_path(const QString &relative_path)
{
    // The working directory is read at each call, so a later change of directory changes the
    // result. An absolute name comes back as it is, and nothing checks that the file exists.
    return QDir(QDir::currentPath()).absoluteFilePath(relative_path);
}

QLabel *create_background_widget()
{
    auto *label = new QLabel;
    charger_image(label, fichier_fond, QStringLiteral("Image trouvée pour le fond"));
    return label;
}

QLabel *create_logo_widget()
{
    auto *label = new QLabel;
    // These limits keep the stretched logo within 300 by 100.
    label->setMaximumHeight(100);
    label->setMaximumWidth(300);
    charger_image(label, fichier_logo, QStringLiteral("Image trouvée pour le logo"));
    return label;
}

std::pair<QRadioButton *, QRadioButton *> create_mode_selector()
{
    auto *vitesse = new QRadioButton(QStringLiteral("Speed Mode"));
    vitesse->setObjectName(QStringLiteral("radio_vitesse"));
    auto *angle = new QRadioButton(QStringLiteral("Angle Mode"));
    angle->setObjectName(QStringLiteral("radio_angle"));
    const QString style = style_mode();
    vitesse->setStyleSheet(style);
    angle->setStyleSheet(style);
    // No fill of their own: the background's slate shows through.
    accepter_anneau(vitesse, 10, Fond::Sombre);
    accepter_anneau(angle, 10, Fond::Sombre);
    // Speed is the mode at start. The two buttons exclude each other only once they share a
    // parent, since no button group ties them together: the caller must place both in the same
    // widget.
    vitesse->setChecked(true);
    return {vitesse, angle};
}

void verrouiller_en_marche(QWidget *controle, bool verrouille)
{
    // A property that was never set reads as false, so unlocking a control that was never locked
    // does nothing and leaves its tooltip alone. Repeated calls also skip the costly restyling.
    if (controle->property(propriete_verrou).toBool() == verrouille)
        return;
    controle->setProperty(propriete_verrou, verrouille);
    // Unlocking empties the tooltip, so a control locked through here cannot keep one of its own.
    // Disabling the control is up to the caller.
    controle->setToolTip(verrouille ? QStringLiteral("Locked while the motor runs: press Stop to change it")
                                    : QString());
    // Style sheets read dynamic properties when a control is polished.
    QStyle *style = controle->style();
    style->unpolish(controle);
    style->polish(controle);
    controle->update();
}

QPushButton *create_bouton_start()
{
    QPushButton *bouton = create_bouton_action(QStringLiteral("Start"), QStringLiteral("#0066cc"));
    bouton->setObjectName(QStringLiteral("bouton_start"));
    return bouton;
}

QPushButton *create_bouton_stop()
{
    QPushButton *bouton = create_bouton_action(QStringLiteral("Stop"), QStringLiteral("#FF0000"));
    bouton->setObjectName(QStringLiteral("bouton_stop"));
    return bouton;
}

QPushButton *create_bouton_Index()
{
    QPushButton *bouton = create_bouton_action(QStringLiteral("Index"), QStringLiteral("#0066cc"));
    bouton->setObjectName(QStringLiteral("bouton_index"));
    return bouton;
}

std::pair<QWidget *, QPushButton *> create_bouton_rotation()
{
    // The container is what the caller places; its layout makes the button and the label its
    // children, so they are deleted with it. The button is returned beside it so that its state
    // can be read and connected.
    auto *conteneur = new QWidget;
    conteneur->setObjectName(QStringLiteral("bouton_rotation_widget"));
    auto *layout = new QHBoxLayout(conteneur);

    auto *bouton = new QPushButton;
    bouton->setObjectName(QStringLiteral("bouton_rotation"));
    bouton->setCheckable(true);
    bouton->setFixedSize(100, 100);
    bouton->setStyleSheet(style_rotation());

    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("label_rotation"));
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    label->setStyleSheet(style_label_rotation());

    // The clicked signal follows a user's click or click(), but not setChecked(). The direct call
    // after this gives the label its first text, "Counterclockwise", as the button starts
    // unchecked.
    QObject::connect(bouton, &QPushButton::clicked, label, [bouton, label] { mettre_a_jour_image(bouton, label); });
    mettre_a_jour_image(bouton, label);
    // No pointer is kept because the button is the parent of this object and deletes it.
    new GrisageRotation(bouton, label);
    accepter_anneau(bouton, 50, Fond::Sombre);

    layout->addWidget(bouton, 0, Qt::AlignVCenter);
    layout->addWidget(label, 0, Qt::AlignVCenter | Qt::AlignLeft);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    return {conteneur, bouton};
}

QComboBox *create_combobox_ports()
{
    auto *combo = new ListePorts;
    combo->setObjectName(QStringLiteral("combo_ports"));
    combo->setEditable(false);
    combo->setFixedSize(200, 70);
    combo->setStyleSheet(style_combobox_ports());
    installer_delegue_ports(combo);
    accepter_anneau(combo, 5, Fond::Clair);
    return combo;
}

QSpinBox *create_spinbox_vitesse()
{
    return create_spinbox(QStringLiteral("spin_vitesse"), QStringLiteral(" rpm"), 999, 225);
}

QSpinBox *create_spinbox_Angle()
{
    // The limit goes beyond one turn: 10000 degrees are 27 full turns and 280 degrees.
    return create_spinbox(QStringLiteral("spin_angle"), QStringLiteral(" degrees"), 10000, 210);
}

std::tuple<QLabel *, TerminalSerie *, QLineEdit *, QPushButton *, QPushButton *> create_terminal_serie()
{
    auto *label = new QLabel(QStringLiteral("SERIAL MONITOR :"));
    label->setObjectName(QStringLiteral("label_donnees"));
    label->setMaximumSize(220, 50);
    label->setStyleSheet(style_label_donnees());

    auto *texte = new TerminalSerie;
    texte->setObjectName(QStringLiteral("text_donnees_serie"));
    texte->setReadOnly(true);
    // Read-only: undo history would only grow with every entry and trim.
    texte->setUndoRedoEnabled(false);
    texte->setPlaceholderText(QStringLiteral("Waiting for data..."));
    texte->setMaximumHeight(300);
    texte->setMinimumWidth(450);
    texte->setMaximumWidth(700);
    texte->setStyleSheet(style_terminal());
    accepter_anneau(texte, 10, Fond::Clair);

    auto *ligne = new QLineEdit;
    ligne->setObjectName(QStringLiteral("line_commande"));
    ligne->setPlaceholderText(QStringLiteral("Type your command here..."));
    ligne->setFixedHeight(50);
    ligne->setMinimumWidth(450);
    ligne->setMaximumWidth(700);
    ligne->setStyleSheet(style_ligne_commande());
    accepter_anneau(ligne, 10, Fond::Sombre);

    auto *envoyer = create_bouton_terminal(QStringLiteral("Send"), QStringLiteral("bouton_envoyer"));
    envoyer->setStyleSheet(style_bouton_envoyer());

    // The line takes any text whole, so that what is too long is cut between
    // two commands, by admettre_texte, rather than inside one.
    ligne->setMaxLength(std::numeric_limits<int>::max());
    // Set before the connection is made, so this first "$" passes through no handler, and it is
    // the text that a refused first paste falls back to.
    ligne->setText(QStringLiteral("$"));
    QObject::connect(ligne, &QLineEdit::textChanged, ligne,
                     [ligne, texte, precedent = std::make_shared<QString>(ligne->text())](const QString &texte_ligne) {
                         // The order matters: the "$" is checked on the text that was admitted,
                         // and the line is read back only after both rewrites. The previous text
                         // sits behind a shared pointer because a lambda that is not mutable
                         // cannot change its own copies. The connection ends with the line, but
                         // the monitor is held as a bare pointer and must live as long as the line
                         // can change.
                         forcer_prefixe(ligne, admettre_texte(ligne, texte, *precedent, texte_ligne));
                         *precedent = ligne->text();
                     });

    auto *effacer = create_bouton_terminal(QStringLiteral("Erased"), QStringLiteral("bouton_clear"));
    effacer->setStyleSheet(style_bouton_effacer());

    return {label, texte, ligne, envoyer, effacer};
}

LibelleMarche *create_label_marche()
{
    auto *label = new LibelleMarche;
    label->setObjectName(QStringLiteral("label_marche"));
    return label;
}

AvisAlarme *create_avis_alarme()
{
    auto *avis = new AvisAlarme;
    avis->setObjectName(QStringLiteral("label_alerte"));
    // As wide as Start or Stop beside Index, under them.
    avis->setFixedWidth(465);
    // Two lines of its text, which most alarms take.
    avis->setMinimumHeight(64);
    avis->setStyleSheet(style_avis_alarme());
    return avis;
}
