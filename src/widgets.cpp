#include "widgets.h"

#include "texte.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

namespace {

const QString style_noir = QStringLiteral("background-color: black;");
const QString fichier_fond = QStringLiteral("Images/fondmoteurs.png");
const QString fichier_logo = QStringLiteral("Images/LogoQuorvane.png");

// Longest grapheme laid out as one. A device can send thousands of marks on
// one letter, and the layout of a grapheme costs far more than its length;
// past this, the marks go on a dotted circle, as Unicode shows a mark that
// has no base. Thirty marks on a base, as in Unicode's stream-safe text.
constexpr int points_max_par_graphe = 31;
// No character below this one extends a grapheme.
constexpr char16_t premier_point_liant = 0x0300;

// The text of an entry as the monitor shows it: every character, in order,
// by the panel's rule for device text (control characters, separators and
// bidirectional controls as marks), so that one entry is one paragraph of one
// line until it wraps, and nothing in it reorders or hides the rest.
QString texte_affiche(const QString &texte)
{
    QString affiche = texte_visible(texte);
    bool marques_possibles = false;
    bool marques_de_cadre = false;
    for (const QChar c : std::as_const(affiche)) {
        marques_possibles = marques_possibles || c.unicode() >= premier_point_liant;
        marques_de_cadre = marques_de_cadre || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    }
    // The two frame marks that QTextCursor::insertText reserves would open
    // paragraphs of their own.
    if (marques_de_cadre) {
        for (QChar &c : affiche) {
            if (c == QChar(0xFDD0) || c == QChar(0xFDD1))
                c = QChar::ReplacementCharacter;
        }
    }
    // Below the first combining mark, a grapheme is one character, or CR LF.
    if (!marques_possibles)
        return affiche;
    // Graphemes of the text as shown: a control's picture, unlike the
    // control, takes the marks after it.
    QString sortie;
    sortie.reserve(affiche.size());
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, affiche);
    qsizetype debut = 0;
    for (qsizetype fin = graphemes.toNextBoundary(); fin != -1; fin = graphemes.toNextBoundary()) {
        int points = 0;
        for (qsizetype i = debut; i < fin; ++i) {
            const QChar c = affiche.at(i);
            if (!c.isLowSurrogate()) {
                if (points == points_max_par_graphe) {
                    sortie += QChar(0x25CC);
                    points = 1;
                }
                ++points;
            }
            sortie += c;
        }
        debut = fin;
    }
    return sortie;
}

void charger_image(QLabel *label, const QString &fichier, const QString &message_trouvee)
{
    if (!QFileInfo::exists(fichier)) {
        ecrire_console(QStringLiteral("Image non trouvée"));
        label->setStyleSheet(style_noir);
        return;
    }
    ecrire_console(message_trouvee);
    const QPixmap image(fichier);
    if (image.isNull()) {
        ecrire_console(QStringLiteral("Erreur de chargement QPixmap"));
        label->setStyleSheet(style_noir);
        return;
    }
    label->setPixmap(image);
    label->setScaledContents(true);
    ecrire_console(QStringLiteral("Image chargée et mise à l'échelle activée"));
}

QString style_bouton_action(const QString &fond)
{
    return QStringLiteral("QPushButton {"
                          " background-color: %1;"
                          " color: white;"
                          " font-family: 'futur';"
                          " font-size: 25px;"
                          " font-weight: bold;"
                          " padding: 8px 16px;"
                          " border-radius: 10px;"
                          "}"
                          "QPushButton:hover {"
                          " background-color: #4CAF50;"
                          " font-weight: bold;"
                          "}")
        .arg(fond);
}

QPushButton *create_bouton_action(const QString &texte, const QString &fond)
{
    auto *bouton = new QPushButton(texte);
    bouton->setFixedSize(230, 70);
    bouton->setStyleSheet(style_bouton_action(fond));
    return bouton;
}

// Both looks of the direction toggle in one style sheet, set once. The
// toolkit decodes the picture of an `image` property anew each time it parses
// a sheet, and the first paint files that copy in its process-wide pixmap
// cache under a key of its own: a sheet replaced at every click would leave
// a 40 KB picture behind each time, and the key's text even after the cache
// has let the picture go.
const QString style_rotation = QStringLiteral("QPushButton {"
                                              " border-radius: 50px;"
                                              " background-color: none;"
                                              " border: 0px solid #36537e;"
                                              " image: url(Fleches/fleche-rotative-sens_anti_horaire);"
                                              "}"
                                              "QPushButton:checked {"
                                              " image: url(Fleches/fleche-rotative-senshoraire);"
                                              "}");

// The button draws the picture of its state by itself.
void mettre_a_jour_image(QPushButton *bouton, QLabel *label)
{
    label->setText(bouton->isChecked() ? QStringLiteral("Clockwise") : QStringLiteral("Counterclockwise"));
}

QString style_spinbox(int alpha)
{
    return QStringLiteral("QSpinBox {"
                          " background: rgba(236, 240, 243, %1);"
                          " font-size: 18px;"
                          " font-weight: bold;"
                          " color: #333;"
                          " border: 2px solid #aaa;"
                          " border-radius: 5px;"
                          " padding: 5px;"
                          " min-width: 220px;"
                          " max-width: 220px;"
                          " min-height: 60px;"
                          "}"
                          "QSpinBox::up-button {"
                          " background: #6ad444;"
                          " border: none;"
                          " border-top-right-radius: 5px;"
                          " width: 50px;"
                          " margin: 0px;"
                          " padding: 0px;"
                          "}"
                          "QSpinBox::up-button:hover {"
                          " background: #45a049;"
                          "}"
                          "QSpinBox::down-button {"
                          " background: #db1a1a;"
                          " border: none;"
                          " border-bottom-right-radius: 5px;"
                          " width: 50px;"
                          "}"
                          "QSpinBox::down-button:hover {"
                          " background: #872626;"
                          "}"
                          "QSpinBox::up-arrow {"
                          " width: 10px;"
                          " height: 10px;"
                          " image: url(Fleches/caret-vers-le-haut.png);"
                          "}"
                          "QSpinBox::down-arrow {"
                          " width: 10px;"
                          " height: 10px;"
                          " image: url(Fleches/caret-vers-le-bas.png);"
                          "}")
        .arg(alpha);
}

QSpinBox *create_spinbox(const QString &nom, const QString &suffixe, int maximum, int alpha)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(nom);
    spin->setRange(0, maximum);
    spin->setSingleStep(1);
    spin->setAccelerated(true);
    spin->setSuffix(suffixe);
    spin->setStyleSheet(style_spinbox(alpha));
    return spin;
}

// Keeps the command line's leading "$": only a missing one is put back, and
// the rewrite itself raises no change notification.
void forcer_prefixe(QLineEdit *ligne, const QString &texte)
{
    if (texte.startsWith(u'$'))
        return;
    const bool bloques = ligne->blockSignals(true);
    ligne->setText(QStringLiteral("$") + texte);
    ligne->setCursorPosition(ligne->text().size());
    ligne->blockSignals(bloques);
}

// The monitor's Send and Erased buttons share their size and most of their
// look; `autres_regles` adds a button's own.
QString style_bouton_terminal(const QString &fond, const QString &graisse, const QString &survol,
                              const QString &autres_regles = QString())
{
    return QStringLiteral("QPushButton {"
                          " background-color: %1;"
                          " color: white;"
                          " font-weight: %2;"
                          " border: none;"
                          " padding: 5px;"
                          " border-radius: 10px;"
                          "}"
                          "QPushButton:hover {"
                          " background-color: %3;"
                          "}")
               .arg(fond, graisse, survol) +
           autres_regles;
}

QPushButton *create_bouton_terminal(const QString &texte, const QString &nom)
{
    auto *bouton = new QPushButton(texte);
    bouton->setObjectName(nom);
    bouton->setFixedHeight(50);
    bouton->setMinimumWidth(220);
    bouton->setMaximumWidth(350);
    return bouton;
}

const QString style_terminal = QStringLiteral("QTextEdit {"
                                              " background-color: rgba(236, 240, 243, 230);"
                                              " color: #2d2d2d;"
                                              " border: 1px solid #36537e;"
                                              " border-radius: 10px;"
                                              " font-family: 'Consolas', monospace;"
                                              " font-size: 18px;"
                                              "}"
                                              "QScrollBar:vertical {"
                                              " background: #e0e0e0;"
                                              " width: 16px;"
                                              " margin: 2px 0px 2px 0px;"
                                              " border-radius: 8px;"
                                              "}"
                                              "QScrollBar::handle:vertical {"
                                              " background: #36537e;"
                                              " min-height: 30px;"
                                              " border-radius: 8px;"
                                              "}"
                                              "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {"
                                              " background: none;"
                                              " height: 0px;"
                                              "}"
                                              "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
                                              " background: none;"
                                              "}");

} // namespace

QString resource_path(const QString &relative_path)
{
    return QDir(QDir::currentPath()).absoluteFilePath(relative_path);
}

TerminalSerie::TerminalSerie(QWidget *parent) : QTextEdit(parent)
{
    // Lines wrap at the edge, as in a terminal. Looking for a word boundary
    // first costs, for each visual line, a scan of the rest of a run that has
    // none: 8 KiB of digits took seven times as long to lay out.
    setWordWrapMode(QTextOption::WrapAnywhere);
    // Every entry reads left to right, as its panel text does: otherwise an
    // entry that begins with the device's right-to-left text (a model name)
    // would be laid out from the right, the panel's words after it moved
    // to its left.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
}

void TerminalSerie::ajouter_tx(const QString &texte)
{
    ajouter(Genre::Tx, texte);
}

void TerminalSerie::ajouter_rx(const QString &ligne)
{
    ajouter(Genre::Rx, ligne);
}

void TerminalSerie::ajouter_identification(const QString &nom, int vitesse_max)
{
    ajouter(Genre::Identification,
            nom + QStringLiteral(" detected - Speed max: ") + QString::number(vitesse_max) + QStringLiteral(" rpm"));
}

void TerminalSerie::ajouter_erreur()
{
    ajouter(Genre::Erreur, QStringLiteral("Erreur: Port série non connecté"));
}

void TerminalSerie::ajouter(Genre genre, QString texte)
{
    if (_en_lot) {
        _lot.push_back(Entree{genre, std::move(texte)});
        if (_lot.size() > std::size_t(paragraphes_max))
            _lot.pop_front();
        return;
    }
    // Like QTextEdit::append: a view that showed the end keeps showing it.
    QScrollBar *barre = verticalScrollBar();
    const bool en_bas = barre->value() >= barre->maximum();
    QTextCursor curseur(document());
    curseur.beginEditBlock();
    inserer(curseur, Entree{genre, std::move(texte)});
    curseur.endEditBlock();
    if (en_bas)
        barre->setValue(barre->maximum());
}

void TerminalSerie::inserer(QTextCursor &curseur, const Entree &entree)
{
    // The looks of the monitor's entries: colour, and for received lines and
    // identification lines an 18 px size.
    QTextCharFormat format;
    switch (entree.genre) {
    case Genre::Tx:
        format.setForeground(QColor(0x44, 0x88, 0xff));
        break;
    case Genre::Rx:
        format.setForeground(QColor(0x2d, 0x2d, 0x2d));
        format.setProperty(QTextFormat::FontPixelSize, 18);
        break;
    case Genre::Identification:
        format.setForeground(QColor(0x2e, 0xa0, 0x43));
        format.setProperty(QTextFormat::FontPixelSize, 18);
        break;
    case Genre::Erreur:
        format.setForeground(QColor(0xff, 0x44, 0x44));
        break;
    }
    const QString texte = texte_affiche(entree.genre == Genre::Tx   ? QStringLiteral("TX: ") + entree.texte
                                        : entree.genre == Genre::Rx ? QStringLiteral("RX: ") + entree.texte
                                                                    : entree.texte);
    curseur.movePosition(QTextCursor::End);
    if (document()->isEmpty())
        curseur.setBlockCharFormat(QTextCharFormat());
    else
        curseur.insertBlock(QTextBlockFormat(), QTextCharFormat());
    curseur.insertText(texte, format);
}

void TerminalSerie::commencer_lot()
{
    _en_lot = true;
    _lot.clear();
}

void TerminalSerie::terminer_lot()
{
    _en_lot = false;
    if (_lot.empty())
        return;
    QTextDocument *doc = document();
    QTextCursor curseur(doc);
    // Whole oldest paragraphs go at once; the entries of the tick that the
    // trim would drop were never laid out.
    const int a_garder = paragraphes_max - int(_lot.size());
    const int en_trop = doc->isEmpty() ? 0 : doc->blockCount() - a_garder;
    curseur.beginEditBlock();
    if (a_garder <= 0) {
        curseur.select(QTextCursor::Document);
        curseur.removeSelectedText();
        curseur.setBlockFormat(QTextBlockFormat());
    } else if (en_trop > 0) {
        curseur.movePosition(QTextCursor::Start);
        curseur.setPosition(doc->findBlockByNumber(en_trop).position(), QTextCursor::KeepAnchor);
        curseur.removeSelectedText();
        // An edit that spans from the first paragraph to the last makes the
        // layout redo every paragraph in between: the trim and the new
        // entries are two edits, so that the kept entries only move.
        curseur.endEditBlock();
        curseur.beginEditBlock();
    }
    for (const Entree &entree : _lot)
        inserer(curseur, entree);
    curseur.endEditBlock();
    _lot.clear();
    defiler_en_bas();
}

void TerminalSerie::defiler_en_bas()
{
    QScrollBar *barre = verticalScrollBar();
    barre->setValue(barre->maximum());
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
    label->setMaximumHeight(100);
    label->setMaximumWidth(300);
    charger_image(label, fichier_logo, QStringLiteral("Image trouvée pour le logo"));
    return label;
}

std::pair<QRadioButton *, QRadioButton *> create_mode_selector()
{
    const QString style = QStringLiteral("QRadioButton {"
                                         " font-family: 'futur';"
                                         " font-size: 26px;"
                                         " font-weight: bold;"
                                         " color: white;"
                                         " padding: 6px 18px;"
                                         " min-width: 200px;"
                                         " min-height: 35px;"
                                         "}"
                                         "QRadioButton::indicator {"
                                         " width: 20px;"
                                         " height: 20px;"
                                         " border-radius: 12px;"
                                         "}"
                                         "QRadioButton::indicator:checked {"
                                         " background-color: #36537e;"
                                         " border: 2px solid #36537e;"
                                         "}"
                                         "QRadioButton::indicator:unchecked {"
                                         " background-color: #fff;"
                                         " border: 2px solid #36537e;"
                                         "}"
                                         "QRadioButton:hover {"
                                         " background-color: #0088ff;"
                                         " border: 1px solid #36537e;"
                                         " border-radius: 10px;"
                                         "}");
    auto *vitesse = new QRadioButton(QStringLiteral("Speed Mode"));
    vitesse->setObjectName(QStringLiteral("radio_vitesse"));
    auto *angle = new QRadioButton(QStringLiteral("Angle Mode"));
    angle->setObjectName(QStringLiteral("radio_angle"));
    vitesse->setStyleSheet(style);
    angle->setStyleSheet(style);
    vitesse->setChecked(true);
    return {vitesse, angle};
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
    auto *conteneur = new QWidget;
    conteneur->setObjectName(QStringLiteral("bouton_rotation_widget"));
    auto *layout = new QHBoxLayout(conteneur);

    auto *bouton = new QPushButton;
    bouton->setObjectName(QStringLiteral("bouton_rotation"));
    bouton->setCheckable(true);
    bouton->setFixedSize(100, 100);
    bouton->setStyleSheet(style_rotation);

    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("label_rotation"));
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    label->setStyleSheet(QStringLiteral("QLabel {"
                                        " font-family: 'futur';"
                                        " font-size: 16px;"
                                        " font-weight: bold;"
                                        " color: #36537e;"
                                        " border: 1px solid #36537e;"
                                        " padding: 5px;"
                                        " border-radius: 10px;"
                                        " background-color: rgba(236, 240, 243, 230);"
                                        "}"));

    QObject::connect(bouton, &QPushButton::clicked, label, [bouton, label] { mettre_a_jour_image(bouton, label); });
    mettre_a_jour_image(bouton, label);

    layout->addWidget(bouton, 0, Qt::AlignVCenter);
    layout->addWidget(label, 0, Qt::AlignVCenter | Qt::AlignLeft);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    return {conteneur, bouton};
}

QComboBox *create_combobox_ports()
{
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("combo_ports"));
    combo->setEditable(false);
    combo->setFixedSize(200, 70);
    combo->setStyleSheet(QStringLiteral("background-color: #ddd;"
                                        " color: black;"
                                        " font-size: 15px;"
                                        " padding: 8px 16px;"
                                        " border: 1px solid #36537e;"
                                        " border-radius: 5px;"
                                        " max-width: 175px;"
                                        " min-height: 25px;"));
    return combo;
}

QSpinBox *create_spinbox_vitesse()
{
    return create_spinbox(QStringLiteral("spin_vitesse"), QStringLiteral(" rpm"), 999, 225);
}

QSpinBox *create_spinbox_Angle()
{
    return create_spinbox(QStringLiteral("spin_angle"), QStringLiteral(" degrees"), 10000, 210);
}

std::tuple<QLabel *, TerminalSerie *, QLineEdit *, QPushButton *, QPushButton *> create_terminal_serie()
{
    auto *label = new QLabel(QStringLiteral("SERIAL MONITOR :"));
    label->setObjectName(QStringLiteral("label_donnees"));
    label->setMaximumSize(220, 50);
    label->setStyleSheet(QStringLiteral("QLabel {"
                                        " color: #36537e;"
                                        " font-weight: bold;"
                                        " font-size: 20px;"
                                        " font-family: 'futur';"
                                        " border: 1px solid #36537e;"
                                        " padding: 5px;"
                                        " border-radius: 10px;"
                                        " background-color: rgba(236, 240, 243, 230);"
                                        "}"));

    auto *texte = new TerminalSerie;
    texte->setObjectName(QStringLiteral("text_donnees_serie"));
    texte->setReadOnly(true);
    // Read-only: undo history would only grow with every entry and trim.
    texte->setUndoRedoEnabled(false);
    texte->setPlaceholderText(QStringLiteral("Waiting for data..."));
    texte->setMaximumHeight(300);
    texte->setMinimumWidth(450);
    texte->setMaximumWidth(700);
    texte->setStyleSheet(style_terminal);

    auto *ligne = new QLineEdit;
    ligne->setObjectName(QStringLiteral("line_commande"));
    ligne->setPlaceholderText(QStringLiteral("Type your command here..."));
    ligne->setFixedHeight(50);
    ligne->setMinimumWidth(450);
    ligne->setMaximumWidth(700);
    ligne->setStyleSheet(QStringLiteral("QLineEdit {"
                                        " background-color: #36537e;"
                                        " color: white;"
                                        " border: 1px solid #555;"
                                        " padding: 5px;"
                                        " border-radius: 10px;"
                                        " font-family: 'Consolas', monospace;"
                                        " font-size: 15px;"
                                        "}"
                                        "QLineEdit:focus {"
                                        " border: 1px solid #00ff00;"
                                        "}"));

    auto *envoyer = create_bouton_terminal(QStringLiteral("Send"), QStringLiteral("bouton_envoyer"));
    envoyer->setStyleSheet(style_bouton_terminal(QStringLiteral("#0066cc"), QStringLiteral("bold"),
                                                 QStringLiteral("#0088ff"),
                                                 QStringLiteral("QPushButton:pressed {"
                                                                " background-color: #004499;"
                                                                "}")));

    ligne->setText(QStringLiteral("$"));
    QObject::connect(ligne, &QLineEdit::textChanged, ligne,
                     [ligne](const QString &texte_ligne) { forcer_prefixe(ligne, texte_ligne); });

    auto *effacer = create_bouton_terminal(QStringLiteral("Erased"), QStringLiteral("bouton_clear"));
    effacer->setStyleSheet(
        style_bouton_terminal(QStringLiteral("#444"), QStringLiteral("normal"), QStringLiteral("#555")));

    return {label, texte, ligne, envoyer, effacer};
}

HistoriqueCommandes::HistoriqueCommandes(QLineEdit *ligne) : QObject(ligne), _ligne(ligne)
{
    setObjectName(QStringLiteral("historique_commandes"));
    ligne->installEventFilter(this);
}

void HistoriqueCommandes::ajouter(const QString &commande)
{
    if (_commandes.empty() || _commandes.front() != commande) {
        _commandes.push_front(commande);
        if (_commandes.size() > std::size_t(taille_max))
            _commandes.pop_back();
    }
    _position = -1;
    _saisie.clear();
}

bool HistoriqueCommandes::eventFilter(QObject *source, QEvent *event)
{
    if (source == _ligne && event->type() == QEvent::KeyPress) {
        const auto *touche = static_cast<QKeyEvent *>(event);
        if (touche->modifiers() == Qt::NoModifier || touche->modifiers() == Qt::KeypadModifier) {
            if (touche->key() == Qt::Key_Up) {
                _parcourir(1);
                return true;
            }
            if (touche->key() == Qt::Key_Down) {
                _parcourir(-1);
                return true;
            }
        }
    }
    return QObject::eventFilter(source, event);
}

void HistoriqueCommandes::_parcourir(int pas)
{
    const int cible = std::clamp(_position + pas, -1, int(_commandes.size()) - 1);
    if (cible == _position)
        return;
    if (_position == -1)
        _saisie = _ligne->text();
    _position = cible;
    // Goes through the "$" rule like any change: a command cut from a pasted
    // text without its own "$" comes back with one.
    _ligne->setText(_position == -1 ? _saisie : _commandes[std::size_t(_position)]);
}
