#include "focus_clavier.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// Set by the factories on the controls that show the ring.
const char propriete_rayon[] = "rayon_anneau_focus";
const char propriete_fond_clair[] = "fond_clair_anneau_focus";

} // namespace

void accepter_anneau(QWidget *controle, int rayon, Fond fond)
{
    controle->setProperty(propriete_rayon, rayon);
    controle->setProperty(propriete_fond_clair, fond == Fond::Clair);
}

FocusClavier::FocusClavier(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("focus_clavier"));
    QCoreApplication::instance()->installEventFilter(this);
}

bool FocusClavier::eventFilter(QObject *source, QEvent *event)
{
    switch (event->type()) {
    // A key that a shortcut takes (Escape) never arrives as a key press.
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        _clavier = true;
        _entree_vue = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A control that the mouse takes shows its own look, ring or not
        // before.
        if (_marque && source->isWidgetType() &&
            (source == _marque || _marque->isAncestorOf(static_cast<QWidget *>(source))))
            _marquer(nullptr);
        _entree_pointeur();
        break;
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Wheel:
        _entree_pointeur();
        break;
    case QEvent::FocusOut:
        if (source->isWidgetType()) {
            // Qt hands on the focus of a control that is being disabled or
            // hidden as if by Tab, though no key was pressed.
            const auto *widget = static_cast<QWidget *>(source);
            _focus_deplace = QApplication::focusWidget() && (!widget->isEnabled() || !widget->isVisible());
            const Qt::FocusReason raison = static_cast<QFocusEvent *>(event)->reason();
            // Focus that leaves for a popup or another window comes back.
            if (!QApplication::focusWidget() && raison != Qt::PopupFocusReason && raison != Qt::ActiveWindowFocusReason)
                _marquer(nullptr);
        }
        break;
    case QEvent::FocusIn:
        if (source->isWidgetType())
            _focus_entre(static_cast<QWidget *>(source), static_cast<QFocusEvent *>(event)->reason());
        break;
    default:
        break;
    }
    return false;
}

void FocusClavier::_focus_entre(QWidget *widget, Qt::FocusReason raison)
{
    const bool deplace = std::exchange(_focus_deplace, false);
    // A spin box's text field stands for its spin box.
    QWidget *controle = widget;
    while (controle && !controle->property(propriete_rayon).isValid())
        controle = controle->isWindow() ? nullptr : controle->parentWidget();

    bool clavier = _clavier;
    switch (raison) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        clavier = clavier || !deplace;
        break;
    case Qt::ShortcutFocusReason:
    case Qt::MenuBarFocusReason:
        clavier = true;
        break;
    case Qt::MouseFocusReason:
        clavier = false;
        break;
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
        // Back from a list or another window: the keyboard if the last input
        // was a key. The first focus of all, before any input, is the
        // keyboard's: that is where the operator's first key goes.
        clavier = _clavier || !_entree_vue;
        break;
    default:
        break;
    }
    // The style's own focus frame follows the same rule; Qt alone would keep
    // it after the first Tab, through every later click.
    widget->window()->setAttribute(Qt::WA_KeyboardFocusChange, clavier);
    _marquer(clavier ? controle : nullptr);
}

void FocusClavier::_entree_pointeur()
{
    // A ring shown before any input was a guess, which the pointer settles.
    if (!_entree_vue)
        _marquer(nullptr);
    _clavier = false;
    _entree_vue = true;
}

void FocusClavier::_marquer(QWidget *controle)
{
    const auto anneau_de = [](QWidget *w) {
        return w->findChild<AnneauFocus *>(QString(), Qt::FindDirectChildrenOnly);
    };
    if (_marque && _marque != controle) {
        if (AnneauFocus *ancien = anneau_de(_marque))
            ancien->hide();
    }
    _marque = controle;
    if (!controle)
        return;
    AnneauFocus *anneau = anneau_de(controle);
    if (!anneau)
        anneau = new AnneauFocus(controle, controle->property(propriete_rayon).toInt(),
                                 controle->property(propriete_fond_clair).toBool());
    anneau->setGeometry(controle->rect());
    anneau->raise();
    anneau->show();
}

AnneauFocus::AnneauFocus(QWidget *controle, int rayon, bool fond_clair)
    : QFocusFrame(controle), _rayon(rayon), _interieur(fond_clair ? couleur_sombre : couleur_claire)
{
    setObjectName(QStringLiteral("anneau_focus"));
    setAttribute(Qt::WA_NoSystemBackground);
    controle->installEventFilter(this);
}

bool AnneauFocus::eventFilter(QObject *source, QEvent *event)
{
    if (source == parent() && event->type() == QEvent::Resize)
        setGeometry(QRect(QPoint(), static_cast<QResizeEvent *>(event)->size()));
    return QFocusFrame::eventFilter(source, event);
}

void AnneauFocus::paintEvent(QPaintEvent *)
{
    QPainter peintre(this);
    peintre.setRenderHint(QPainter::Antialiasing);
    const auto bande = [&peintre](const QRectF &dehors, qreal rayon, QRgb couleur) {
        const qreal e = epaisseur_bande;
        QPainterPath chemin;
        chemin.setFillRule(Qt::OddEvenFill);
        chemin.addRoundedRect(dehors, rayon, rayon);
        chemin.addRoundedRect(dehors.adjusted(e, e, -e, -e), std::max(0.0, rayon - e), std::max(0.0, rayon - e));
        peintre.fillPath(chemin, QColor::fromRgba(couleur));
    };
    const QRectF dehors(rect());
    const qreal e = epaisseur_bande;
    bande(dehors, _rayon, couleur_sombre);
    bande(dehors.adjusted(e, e, -e, -e), std::max(0.0, _rayon - e), _interieur);
}
