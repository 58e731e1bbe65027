#pragma once

#include "savoir_moteur.h"

#include <QLabel>
#include <QString>

class QPaintEvent;
class QWidget;

// A text that assistive technology announces each time it appears or
// changes, wherever the focus is: presented as a status.
class LibelleAnnonce : public QLabel
{
    Q_OBJECT

public:
    explicit LibelleAnnonce(QWidget *parent = nullptr);

    // Shows `texte`; announced unless it is what shows already.
    void annoncer(const QString &texte);
    void retirer();

signals:
    // Each announcement, as assistive technology is told it.
    void annonce(const QString &texte);
};

// A notice that the operator must not miss, in an alarm look (white on dark
// red), presented to assistive technology as an alert. It takes no focus,
// and no room while withdrawn.
class AvisAlarme : public LibelleAnnonce
{
    Q_OBJECT

public:
    using LibelleAnnonce::LibelleAnnonce;
};

// What the panel knows of the motor, beside the status: running, stopped or
// may be running, each in a look of its own that tells it at a glance
// without its colour: a mark drawn before the text (a play triangle, a stop
// square, a warning triangle), the weight of the text and the border.
class LibelleMarche : public LibelleAnnonce
{
    Q_OBJECT

public:
    explicit LibelleMarche(QWidget *parent = nullptr);

    // Shows `texte` in the look of `etat`, announced when it changes;
    // nothing for EtatMarche::Aucun.
    void montrer(EtatMarche etat, const QString &texte);
    EtatMarche etat() const
    {
        return _etat;
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EtatMarche _etat = EtatMarche::Aucun;
};
