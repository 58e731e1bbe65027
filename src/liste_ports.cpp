#include "liste_ports.h"

#include "texte.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QtMath>

void ListePorts::showPopup()
{
    emit ouverture();
    QComboBox::showPopup();
}

QString ListePorts::texte_affiche() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect champ = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(texte_visible(currentText()), Qt::ElideMiddle, champ.width());
}

void ListePorts::paintEvent(QPaintEvent *)
{
    QStylePainter peintre(this);
    peintre.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    peintre.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = texte_affiche();
    peintre.drawControl(QStyle::CE_ComboBoxLabel, option);
}

namespace {

QFont police_details(QFont police)
{
    if (police.pixelSize() > 0)
        police.setPixelSize(qMax(9, police.pixelSize() * 4 / 5));
    else
        police.setPointSizeF(police.pointSizeF() * 0.8);
    return police;
}

// The port list's entries: the device name, and under it, smaller, what the
// system tells of the port, when it tells anything.
class DelegueListePorts : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A name shows with marks for what would act, as in the monitor.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // From the name itself: the view would have made a line break a
        // line separator already.
        option->text = texte_visible(index.data(Qt::DisplayRole).toString());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString details = index.data(role_details_port).toString();
        if (details.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *vue = opt.widget;
        const QStyle *style = vue ? vue->style() : QApplication::style();
        const int marge = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vue) + 1;
        QRect zone = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, vue).adjusted(marge, 0, -marge, 0);
        // An entry wider than the list, which the screen bounds, is elided
        // where the list ends.
        if (const auto *liste = qobject_cast<const QAbstractItemView *>(vue))
            zone.setRight(qMin(zone.right(), liste->viewport()->width() - 1 - marge));
        const QString nom = opt.text;
        // The style draws the entry's background, selection and focus.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, vue);

        const QPalette::ColorGroup groupe = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                            : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                 : QPalette::Inactive;
        QColor couleur =
            opt.palette.color(groupe, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        const QFont petite = police_details(opt.font);
        const QFontMetrics mesure(opt.font);
        const QFontMetrics mesure_petite(petite);
        const int haut = zone.top() + (zone.height() - mesure.height() - mesure_petite.height()) / 2;
        const int alignement = Qt::AlignLeft | Qt::AlignVCenter;

        painter->save();
        painter->setPen(couleur);
        painter->setFont(opt.font);
        painter->drawText(QRect(zone.left(), haut, zone.width(), mesure.height()), alignement,
                          mesure.elidedText(nom, Qt::ElideRight, zone.width()));
        couleur.setAlphaF(0.8f);
        painter->setPen(couleur);
        painter->setFont(petite);
        painter->drawText(QRect(zone.left(), haut + mesure.height(), zone.width(), mesure_petite.height()), alignement,
                          mesure_petite.elidedText(details, Qt::ElideRight, zone.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize taille = QStyledItemDelegate::sizeHint(option, index);
        const QString details = index.data(role_details_port).toString();
        if (details.isEmpty())
            return taille;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QFont petite = police_details(opt.font);
        // Widths rounded up: rounded to the nearest pixel, a text can come
        // out a fraction short of what it takes, and the end is elided.
        const int marges = taille.width() - qCeil(QFontMetricsF(opt.font).horizontalAdvance(opt.text));
        taille.setWidth(qMax(taille.width(), qCeil(QFontMetricsF(petite).horizontalAdvance(details)) + marges));
        taille.setHeight(taille.height() + QFontMetrics(petite).height());
        return taille;
    }
};

} // namespace

void installer_delegue_ports(QComboBox *combo)
{
    combo->setItemDelegate(new DelegueListePorts(combo));
}

void ajouter_port(QComboBox *combo, const QString &nom, const QString &details)
{
    combo->addItem(nom);
    if (details.isEmpty())
        return;
    const int index = combo->count() - 1;
    combo->setItemData(index, details, role_details_port);
    // An adapter names itself: its words are shown, never taken for mark-up.
    combo->setItemData(index, Qt::convertFromPlainText(details, Qt::WhiteSpaceNormal), Qt::ToolTipRole);
    combo->setItemData(index, details, Qt::AccessibleDescriptionRole);
}

void ajuster_largeur_liste(QComboBox *combo)
{
    QAbstractItemView *vue = combo->view();
    const int barre = combo->count() > combo->maxVisibleItems() ? vue->verticalScrollBar()->sizeHint().width() : 0;
    int largeur = vue->sizeHintForColumn(0) + 2 * vue->frameWidth() + barre;
    // No wider than the screen: an entry longer than that is elided at its
    // edge.
    if (const QScreen *ecran = combo->screen())
        largeur = qMin(largeur, ecran->availableGeometry().width());
    vue->setMinimumWidth(largeur);
}
