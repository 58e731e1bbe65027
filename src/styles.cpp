/*
 * Builds the Qt style sheets of the window's controls as strings, one function for each look, with
 * no state kept between calls. The greys and the lock colours are shared constants, filled into
 * numbered placeholders, so that disabled and held controls look alike from one sheet to the next.
 * Push buttons with a hover look are put together by style_bouton. Where a look depends on more
 * than Qt's own states, a sheet selects on a dynamic property, `verrouille_en_marche` or
 * `etat_marche`, which the widget must carry; Qt does not restyle a widget on its own when such a
 * property changes, so it has to be polished again.
 */
#include "styles.h"

namespace {

// The one look of a control that cannot be used now, whatever its colours
// while live: a muted grey fill, greyed text and grey lines. A disabled
// control that keeps its live colours would show a state that is not there.
const QString gris_fond = QStringLiteral("#b0b5bb");
const QString gris_texte = QStringLiteral("#6e747b");
// Also the text colour of the direction label while it is disabled, and the fill of the disabled
// arrow buttons of a spin box.
const QString gris_trait = QStringLiteral("#8d939a");

// A setting that a running motor holds is still read at a glance: a light
// read-out with dark text in the dashed frame of a lock, unlike the grey of
// what cannot be used at all.
const QString verrou_fond = QStringLiteral("#e8edf3");
// Colours the dot of a held mode button as well as the text, so the chosen mode reads as clearly
// as its name.
const QString verrou_texte = QStringLiteral("#1d2b40");
// Equal to the #36537e of the live frames, but those sheets write the value out: changing it here
// leaves them as they are.
const QString verrou_trait = QStringLiteral("#36537e");

// A push button's sheet: its look, its look under the pointer, the rules of
// any other state of its own, and last the disabled look, so that it
// outweighs them all.
QString style_bouton(const QString &regles, const QString &survol, const QString &autres_etats = QString())
{
    // The selectors with one state weigh the same, and among equals Qt takes the last rule that
    // matches: the order of the pieces is what decides. The last `.arg` binds to the disabled
    // literal alone, so `autres_etats` is added as it stands and must have its own placeholders
    // filled before it comes here. `regles` and `survol` are bare declarations, without selector
    // or braces.
    return QStringLiteral("QPushButton {%1}QPushButton:hover {%2}").arg(regles, survol) + autres_etats +
           QStringLiteral("QPushButton:disabled {"
                          " background-color: %1;"
                          " color: %2;"
                          "}")
               .arg(gris_fond, gris_texte);
}

} // namespace

QString couleur_trait_grise()
{
    // The constant is private to this file; this hands it to code that needs the same grey. Like
    // other globals it is set up in no fixed order relative to those of other files, so it should
    // not be called while they are being initialised.
    return gris_trait;
}

QString style_image_absente()
{
    // Without a selector the declaration applies to the widget and to its children alike.
    return QStringLiteral("background-color: black;");
}

// `fond` goes into the sheet unchecked and can be whatever a style sheet takes as a colour, such
// as "#36537e" or "red". Only the live fill depends on it: under the pointer each of these buttons
// turns the same green, and when disabled the same grey.
QString style_bouton_action(const QString &fond)
{
    return style_bouton(QStringLiteral(" background-color: %1;"
                                       " color: white;"
                                       " font-family: 'futur';"
                                       " font-size: 25px;"
                                       " font-weight: bold;"
                                       " padding: 8px 16px;"
                                       " border-radius: 10px;")
                            .arg(fond),
                        QStringLiteral(" background-color: #4CAF50;"
                                       " font-weight: bold;"));
}

// The looks are layered: live, hovered, disabled, then held. A held button is also a disabled one,
// so both groups of rules match it; the property in the held selectors makes them more specific,
// and they win. Setting the property on a button that is still enabled changes nothing, since the
// held rules also ask for :disabled.
QString style_mode()
{
    // %1 to %3 are the greys for fill, text and lines, %4 to %6 the lock colours in the same
    // order; a number may appear several times and is replaced everywhere. The gradient draws the
    // dot of the checked indicator: full colour up to 0.6 of the radius, then the light fill from
    // 0.61, a gap so small that the edge looks sharp. For the held frame, 5px of padding and 1px
    // of border add up to the live 6px, and 17px and 1px to the live 18px.
    return QStringLiteral("QRadioButton {"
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
                          "}"
                          "QRadioButton:disabled {"
                          " color: %1;"
                          "}"
                          "QRadioButton::indicator:checked:disabled {"
                          " background-color: %2;"
                          " border: 2px solid %2;"
                          "}"
                          "QRadioButton::indicator:unchecked:disabled {"
                          " background-color: #c9cdd2;"
                          " border: 2px solid %3;"
                          "}"
                          // Held: a read-out of its own, for the slate behind
                          // takes no text at 4.5:1. The border comes out of the
                          // padding, so nothing moves.
                          "QRadioButton[verrouille_en_marche=\"true\"]:disabled {"
                          " color: %5;"
                          " background-color: %4;"
                          " border: 1px dashed %6;"
                          " border-radius: 10px;"
                          " padding: 5px 17px;"
                          "}"
                          "QRadioButton[verrouille_en_marche=\"true\"]::indicator:checked:disabled {"
                          " background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5,"
                          " fx: 0.5, fy: 0.5, stop: 0 %5, stop: 0.6 %5, stop: 0.61 %4, stop: 1 %4);"
                          " border: 2px solid %5;"
                          "}"
                          "QRadioButton[verrouille_en_marche=\"true\"]::indicator:unchecked:disabled {"
                          " background-color: %4;"
                          " border: 2px solid %6;"
                          "}")
        .arg(gris_fond, gris_texte, gris_trait, verrou_fond, verrou_texte, verrou_trait);
}

// Both looks of the direction toggle in one style sheet, set once by its
// factory. The toolkit decodes the picture of an `image` property anew each
// time it parses a sheet, and the first paint files that copy in its
// process-wide pixmap cache under a key of its own: a sheet replaced at every
// click would leave a 40 KB picture behind each time, and the key's text even
// after the cache has let the picture go.
QString style_rotation()
{
    // The picture follows the checked state alone, so the button must be checkable for the second
    // rule to apply. The paths are relative: they are looked up from the working directory of the
    // process, not from the place of the executable.
    return QStringLiteral("QPushButton {"
                          " border-radius: 50px;"
                          " background-color: none;"
                          " border: 0px solid #36537e;"
                          " image: url(Fleches/fleche-rotative-sens_anti_horaire);"
                          "}"
                          "QPushButton:checked {"
                          " image: url(Fleches/fleche-rotative-senshoraire);"
                          "}");
}

QString style_label_rotation()
{
    // When disabled, text and frame share one grey, the single placeholder used twice, while the
    // light fill stays. The border keeps its 1px, so the label does not change size between the
    // two states. The last number of rgba is the opacity out of 255: 230 lets about a tenth of the
    // background through.
    return QStringLiteral("QLabel {"
                          " font-family: 'futur';"
                          " font-size: 16px;"
                          " font-weight: bold;"
                          " color: #36537e;"
                          " border: 1px solid #36537e;"
                          " padding: 5px;"
                          " border-radius: 10px;"
                          " background-color: rgba(236, 240, 243, 230);"
                          "}"
                          "QLabel:disabled {"
                          " color: %1;"
                          " border: 1px solid %1;"
                          "}")
        .arg(gris_trait);
}

// `alpha` is the opacity of the live fill, from 0 for fully transparent to 255 for opaque; 230
// gives "rgba(236, 240, 243, 230)". It does not reach the disabled and held looks, whose fills are
// opaque.
QString style_spinbox(int alpha)
{
    // The equal minimum and maximum widths fix the width of the box whatever value it shows. Live,
    // disabled and held borders are all 2px, only their line and colour differ, so a change of
    // state moves nothing. In the held look the arrow buttons take the fill of the box itself and
    // their arrows shrink to nothing, which makes both disappear. `alpha` is turned into a string
    // first because the form of `.arg` that fills all seven places in one pass takes strings only.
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
                          "}"
                          "QSpinBox:disabled {"
                          " background: %2;"
                          " color: %3;"
                          " border: 2px solid %4;"
                          "}"
                          "QSpinBox::up-button:disabled, QSpinBox::down-button:disabled {"
                          " background: %4;"
                          "}"
                          // Held: no arrows, nothing that asks to be pressed.
                          "QSpinBox[verrouille_en_marche=\"true\"]:disabled {"
                          " background: %5;"
                          " color: %6;"
                          " border: 2px dashed %7;"
                          "}"
                          "QSpinBox[verrouille_en_marche=\"true\"]::up-button:disabled,"
                          " QSpinBox[verrouille_en_marche=\"true\"]::down-button:disabled {"
                          " background: %5;"
                          "}"
                          "QSpinBox[verrouille_en_marche=\"true\"]::up-arrow:disabled,"
                          " QSpinBox[verrouille_en_marche=\"true\"]::down-arrow:disabled {"
                          " image: none;"
                          " width: 0px;"
                          " height: 0px;"
                          "}")
        .arg(QString::number(alpha), gris_fond, gris_texte, gris_trait, verrou_fond, verrou_texte, verrou_trait);
}

QString style_combobox_ports()
{
    // Bare declarations, without a selector, reach the child widgets too, so the drop-down list
    // takes these colours and this font along with the box. Adding a rule with a selector means
    // wrapping these in one as well, for a sheet cannot mix the two forms.
    return QStringLiteral("background-color: #ddd;"
                          " color: black;"
                          " font-size: 15px;"
                          " padding: 8px 16px;"
                          " border: 1px solid #36537e;"
                          " border-radius: 5px;"
                          " max-width: 175px;"
                          " min-height: 25px;");
}

QString style_label_donnees()
{
    // The frame, fill and font family of the direction label, in larger text. The values are
    // written out in both sheets, so a change to one has to be repeated in the other to keep them
    // alike.
    return QStringLiteral("QLabel {"
                          " color: #36537e;"
                          " font-weight: bold;"
                          " font-size: 20px;"
                          " font-family: 'futur';"
                          " border: 1px solid #36537e;"
                          " padding: 5px;"
                          " border-radius: 10px;"
                          " background-color: rgba(236, 240, 243, 230);"
                          "}");
}

QString style_terminal()
{
    // A sheet also applies to child widgets, which is how the scroll bar rules set on the text
    // area reach its bars. The line buttons are given no height, and the vertical margins are only
    // 2px as no room has to be kept for them. The page areas are cleared so that the track shows
    // on both sides of the handle. A radius of 8px, half the 16px width, rounds the ends of track
    // and handle fully. Only the vertical bar is styled.
    return QStringLiteral("QTextEdit {"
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
}

QString style_ligne_commande()
{
    // Focus changes only the colour of the 1px border, so the text does not shift when the line is
    // entered. The disabled rule weighs as much as the focus rule and wins by coming after it.
    return QStringLiteral("QLineEdit {"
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
                          "}"
                          "QLineEdit:disabled {"
                          " background-color: %1;"
                          " color: %2;"
                          " border: 1px solid %3;"
                          "}")
        .arg(gris_fond, gris_texte, gris_trait);
}

namespace {

// The monitor's Send and Erased buttons share their size and most of their
// look; `autres_etats` adds the rules of a button's own states.
QString style_bouton_terminal(const QString &fond, const QString &graisse, const QString &survol,
                              const QString &autres_etats = QString())
{
    // The placeholders are filled here, in two separate strings that both start at %1, before
    // style_bouton receives them. The rules in `autres_etats` end up after the hover rule and
    // before the disabled one.
    return style_bouton(QStringLiteral(" background-color: %1;"
                                       " color: white;"
                                       " font-weight: %2;"
                                       " border: none;"
                                       " padding: 5px;"
                                       " border-radius: 10px;")
                            .arg(fond, graisse),
                        QStringLiteral(" background-color: %1;").arg(survol), autres_etats);
}

} // namespace

QString style_bouton_envoyer()
{
    // A button being pressed is normally also under the pointer, so the hover and pressed rules
    // both match. Passed as `autres_etats`, the pressed rule comes after the hover rule and its
    // darker blue shows.
    return style_bouton_terminal(QStringLiteral("#0066cc"), QStringLiteral("bold"), QStringLiteral("#0088ff"),
                                 QStringLiteral("QPushButton:pressed {"
                                                " background-color: #004499;"
                                                "}"));
}

QString style_bouton_effacer()
{
    // Gives no rules for other states: while pressed it keeps the hover look.
    return style_bouton_terminal(QStringLiteral("#444"), QStringLiteral("normal"), QStringLiteral("#555"));
}

// Running: white on dark green, bold, a solid border. Stopped: slate on the
// panel's light read-out, normal weight, a thin border. May be running: near
// black on amber, bold, a dashed border. The left padding leaves room for
// the mark that the label draws.
QString style_label_marche()
{
    // The first rule holds what the three looks share, and the value of `etat_marche` picks the
    // rest. It is compared as text: a label whose property is missing or spelled otherwise gets
    // the font and padding but no colours or border from this sheet. The amber is filled in from
    // `couleur_peut_tourner`, a number shared with other code, which name() writes in the
    // "#rrggbb" form that a sheet reads; fromRgb drops any opacity it carries.
    return QStringLiteral("QLabel {"
                          " font-family: 'futur';"
                          " font-size: 20px;"
                          " border-radius: 10px;"
                          " padding: 6px 14px 6px 38px;"
                          "}"
                          "QLabel[etat_marche=\"en_marche\"] {"
                          " color: white;"
                          " background-color: #1e6b32;"
                          " border: 3px solid #0b2e15;"
                          " font-weight: bold;"
                          "}"
                          "QLabel[etat_marche=\"arrete\"] {"
                          " color: #36537e;"
                          " background-color: rgba(236, 240, 243, 230);"
                          " border: 1px solid #36537e;"
                          " font-weight: normal;"
                          "}"
                          "QLabel[etat_marche=\"peut_tourner\"] {"
                          " color: #1a1a1a;"
                          " background-color: %1;"
                          " border: 3px dashed #1a1a1a;"
                          " font-weight: bold;"
                          "}")
        .arg(QColor::fromRgb(couleur_peut_tourner).name());
}

// White on #b3261e: 6.5:1.
QString style_avis_alarme()
{
    // One look without state rules: showing or hiding the notice is left to the widget that wears
    // it.
    return QStringLiteral("QLabel {"
                          " color: white;"
                          " background-color: #b3261e;"
                          " border: 2px solid #5c0f0a;"
                          " border-radius: 10px;"
                          " padding: 6px 10px;"
                          " font-family: 'futur';"
                          " font-size: 16px;"
                          " font-weight: bold;"
                          "}");
}
