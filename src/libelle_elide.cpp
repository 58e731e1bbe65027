/*
 * Draws a label's text on one line, cut in its middle to fit, and offers the whole text as a
 * tooltip when it was cut. Painting and tooltip both ask texte_affiche, which measures at the
 * current width, so they agree; text() itself stays whole.
 */
#include "libelle_elide.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {

// The text of a label that takes "&" for a shortcut's mark, as it shows.
QString sans_marque_de_raccourci(const QString &texte)
{
    QString sortie;
    sortie.reserve(texte.size());
    for (qsizetype i = 0; i < texte.size(); ++i) {
        // Skips the mark and keeps what follows: "&Port" gives "Port", "R&&D" gives "R&D", and a
        // final "&" stays.
        if (texte.at(i) == u'&' && i + 1 < texte.size())
            ++i;
        sortie += texte.at(i);
    }
    return sortie;
}

} // namespace

QSize LibelleElide::minimumSizeHint() const
{
    // A few letters and the ellipsis.
    QSize taille = QLabel::minimumSizeHint();
    const QMargins marges = contentsMargins();
    // Only ever lowers the width: with 7 px letters and no margins the limit is 35, and a hint of
    // 20 stays 20.
    taille.setWidth(qMin(taille.width(), fontMetrics().averageCharWidth() * 5 + marges.left() + marges.right()));
    return taille;
}

QString LibelleElide::texte_affiche() const
{
    const QString texte = buddy() ? sans_marque_de_raccourci(text()) : text();
    return fontMetrics().elidedText(texte, Qt::ElideMiddle, contentsRect().width());
}

void LibelleElide::paintEvent(QPaintEvent *)
{
    QPainter peintre(this);
    // QLabel's own painting is not called, so the frame is drawn here.
    drawFrame(&peintre);
    const QString texte = texte_affiche();
    style()->drawItemText(&peintre, contentsRect(), int(alignment()), palette(), isEnabled(), texte, foregroundRole());
}

bool LibelleElide::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString whole = buddy() ? sans_marque_de_raccourci(text()) : text();
        if (texte_affiche() != whole) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), whole, this);
            return true;
        }
    }
    return QLabel::event(event);
}
