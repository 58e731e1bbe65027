#pragma once

#include <QString>
#include <QTextEdit>

#include <deque>

class QMouseEvent;
class QTextCursor;

// The monitor's read-only text area. Every writer goes through these entry
// operations, so each entry has one look and its text always shows as the
// characters received or typed, never as mark-up: control characters,
// separators and bidirectional controls as visible marks (texte_visible), and
// a grapheme past thirty marks continued on a dotted circle, so that every
// entry stays one readable line, in its own order, and cheap to lay out.
//
// During a poll tick the entries are gathered instead of laid out one by one:
// only those that the trim to `paragraphes_max` keeps are put into the
// document, in one edit, when the tick ends.
//
// While the window is minimised nothing is laid out: the entries go into the
// document as ever, and the document is laid out once, when the window is
// shown again.
//
// While the operator holds the left mouse button in the monitor (on a scroll
// bar, or selecting text), the text under the pointer holds still: entries,
// trims and scrolls wait for the release, and then come out as they would
// have, in order.
class TerminalSerie : public QTextEdit
{
    Q_OBJECT

public:
    static constexpr int paragraphes_max = 200;

    explicit TerminalSerie(QWidget *parent = nullptr);

    bool est_tenu() const
    {
        return _tenu;
    }

    void ajouter_tx(const QString &texte);
    void ajouter_rx(const QString &ligne);
    void ajouter_identification(const QString &nom, int vitesse_max);
    void ajouter_erreur();
    // Follows a TX entry whose commands did not all go out: names them.
    void ajouter_non_envoye(const QString &commandes);
    // What the panel did not send, or did not take, of the operator's text.
    void ajouter_avis(const QString &texte);

    void commencer_lot();
    // Lays out the entries of the tick, keeps the newest `paragraphes_max`
    // paragraphs and shows the end.
    void terminer_lot();
    void defiler_en_bas();

protected:
    bool eventFilter(QObject *source, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Genre { Tx, Rx, Identification, Erreur, Avis };
    struct Entree
    {
        Genre genre;
        QString texte;
    };

    void ajouter(Genre genre, QString texte);
    void inserer(QTextCursor &curseur, const Entree &entree);
    // Keeps the newest `paragraphes_max` paragraphs of the document and
    // `entrees` together, and appends those of `entrees` that stay.
    void _inserer_rognees(const std::deque<Entree> &entrees);
    void _inserer_sans_rogner(const std::deque<Entree> &entrees);
    void _tenir(const QMouseEvent *event);
    void _relacher();
    void _suspendre_mise_en_page();
    void _reprendre_mise_en_page();

    bool _en_lot = false;
    std::deque<Entree> _lot;

    bool _tenu = false;
    // What came while held, oldest first; the first `_attente_rognee` came
    // before the last tick's end, so that tick's trim applies to them.
    std::deque<Entree> _attente;
    std::size_t _attente_rognee = 0;
    bool _defiler_attendu = false;

    // The window that is minimised while the layout waits, and the page
    // size to lay out at once it is shown again.
    QWidget *_fenetre_reduite = nullptr;
    QSizeF _page_suspendue;
};
