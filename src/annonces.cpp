/*
 * Shows short status texts and passes each new one on to assistive technology, the motor's run
 * state among them with a mark of its own. For a run state, the look is settled first, through a
 * dynamic property that the style sheet reads, and the text then goes through the common
 * announcing path. The painting reads the same stored state, so the mark and the style change
 * together.
 */
#include "annonces.h"

#include "styles.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

LibelleAnnonce::LibelleAnnonce(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    hide();
}

void LibelleAnnonce::annoncer(const QString &texte)
{
    // isHidden() is the label's own flag: a repeat is recognised even while the parent window is
    // not on screen, and a withdrawn label announces its old text again.
    if (!isHidden() && text() == texte)
        return;
    setText(texte);
    setAccessibleName(texte);
    show();
    // The text, the accessible name and the visibility are set before the events, so that a client
    // reading the label in answer finds the new text.
    QAccessibleEvent nom(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nom);
    QAccessibleEvent alerte(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alerte);
    emit annonce(texte);
}

void LibelleAnnonce::retirer()
{
    hide();
}

namespace {

// The size of the mark before the run state's text.
constexpr int taille_marque = 18;

const char *nom_etat(EtatMarche etat)
{
    switch (etat) {
    case EtatMarche::EnMarche:
        return "en_marche";
    case EtatMarche::PeutTourner:
        return "peut_tourner";
    case EtatMarche::Arrete:
    case EtatMarche::Aucun:
        break;
    }
    return "arrete";
}

} // namespace

LibelleMarche::LibelleMarche(QWidget *parent) : LibelleAnnonce(parent)
{
    setWordWrap(false);
    setProperty(propriete_etat_marche, QString::fromLatin1(nom_etat(_etat)));
    setStyleSheet(style_label_marche());
}

void LibelleMarche::montrer(EtatMarche etat, const QString &texte)
{
    // The property keeps its old look here; since the stored state becomes Aucun, the next real
    // state differs from it and is polished again.
    if (etat == EtatMarche::Aucun) {
        _etat = etat;
        retirer();
        return;
    }
    if (etat != _etat) {
        _etat = etat;
        setProperty(propriete_etat_marche, QString::fromLatin1(nom_etat(etat)));
        // Style sheets read dynamic properties when a control is polished.
        style()->unpolish(this);
        style()->polish(this);
        update();
    }
    annoncer(texte);
}

void LibelleMarche::paintEvent(QPaintEvent *event)
{
    // The base class paints first; the mark then goes over its background.
    LibelleAnnonce::paintEvent(event);
    QPainter peintre(this);
    peintre.setRenderHint(QPainter::Antialiasing);
    const QColor couleur = palette().color(foregroundRole());
    // Centred on the height: a label 40 high puts the mark's top at (40 - 18) / 2.0 = 11, and an
    // odd height keeps its half pixel.
    const QRectF cadre(14, (height() - taille_marque) / 2.0, taille_marque, taille_marque);
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(couleur);
    switch (_etat) {
    case EtatMarche::EnMarche: {
        QPainterPath triangle;
        triangle.moveTo(cadre.left() + 2, cadre.top());
        triangle.lineTo(cadre.right(), cadre.center().y());
        triangle.lineTo(cadre.left() + 2, cadre.bottom());
        triangle.closeSubpath();
        peintre.drawPath(triangle);
        break;
    }
    case EtatMarche::Arrete:
        peintre.drawRect(cadre.adjusted(2, 2, -2, -2));
        break;
    case EtatMarche::PeutTourner: {
        QPainterPath triangle;
        triangle.moveTo(cadre.center().x(), cadre.top());
        triangle.lineTo(cadre.right() + 1, cadre.bottom());
        triangle.lineTo(cadre.left() - 1, cadre.bottom());
        triangle.closeSubpath();
        peintre.drawPath(triangle);
        // The exclamation mark, in the label's fill.
        peintre.setBrush(QColor::fromRgb(couleur_peut_tourner));
        // Measured from the mark's top, the bar runs from 6 to 12.5 and the dot from 14 to 16.5,
        // inside the 18 of the frame.
        const qreal x = cadre.center().x();
        peintre.drawRect(QRectF(x - 1.25, cadre.top() + 6, 2.5, 6.5));
        peintre.drawRect(QRectF(x - 1.25, cadre.bottom() - 4, 2.5, 2.5));
        break;
    }
    case EtatMarche::Aucun:
        break;
    }
}
