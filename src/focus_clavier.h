#pragma once

#include <QColor>
#include <QFocusFrame>
#include <QObject>
#include <QPointer>

class QWidget;

enum class Fond { Sombre, Clair };

// Marks `controle` as one that shows the keyboard focus ring, with the corner
// radius of its look, which the ring follows, and whether its fill is light.
void accepter_anneau(QWidget *controle, int rayon, Fond fond);

// Shows where the keyboard is. A control that takes the focus from the
// keyboard (Tab, Shift+Tab, or a hand-over right after a key press) shows a
// two-tone ring; one that the mouse focused keeps its own look, as browsers
// do with :focus-visible. Focus that comes back from a list or another
// window shows the ring when the last input was a key, and so does the first
// focus, before any input. Works for the controls that the factories made;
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
    void _entree_pointeur();
    void _marquer(QWidget *controle);

    bool _clavier = false;       // the last input came from the keyboard
    bool _entree_vue = false;    // any input at all, keyboard or pointer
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
