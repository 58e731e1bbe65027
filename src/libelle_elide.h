#pragma once

#include <QLabel>

class QEvent;
class QPaintEvent;

// A text of one line that never widens the window: where its place is too
// narrow it is elided in its middle, and shown whole in its tooltip when it
// has none of its own. A screen reader reads it whole.
class LibelleElide : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;
    // The text as drawn at the label's width now.
    QString texte_affiche() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};
