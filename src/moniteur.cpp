#include "moniteur.h"

#include "texte.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <iterator>
#include <utility>

TerminalSerie::TerminalSerie(QWidget *parent) : QTextEdit(parent)
{
    // Lines wrap at the edge, as in a terminal. Looking for a word boundary
    // first costs, for each visual line, a scan of the rest of a run that has
    // none: 8 KiB of digits took seven times as long to lay out.
    setWordWrapMode(QTextOption::WrapAnywhere);
    verticalScrollBar()->installEventFilter(this);
    horizontalScrollBar()->installEventFilter(this);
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

void TerminalSerie::ajouter_non_envoye(const QString &commandes)
{
    ajouter(Genre::Erreur, QStringLiteral("Not sent: ") + commandes);
}

void TerminalSerie::ajouter_avis(const QString &texte)
{
    ajouter(Genre::Avis, texte);
}

void TerminalSerie::ajouter(Genre genre, QString texte)
{
    if (_en_lot) {
        _lot.push_back(Entree{genre, std::move(texte)});
        if (_lot.size() > std::size_t(paragraphes_max))
            _lot.pop_front();
        return;
    }
    if (_tenu) {
        _attente.push_back(Entree{genre, std::move(texte)});
        return;
    }
    // Like QTextEdit::append: a view that showed the end keeps showing it.
    QScrollBar *barre = verticalScrollBar();
    const bool en_bas = barre->value() >= barre->maximum();
    _inserer_sans_rogner({Entree{genre, std::move(texte)}});
    if (en_bas)
        barre->setValue(barre->maximum());
}

void TerminalSerie::inserer(QTextCursor &curseur, const Entree &entree)
{
    // The looks of the monitor's entries: colour, and for received lines and
    // identification lines an 18 px size. Made once: a flood inserts
    // thousands of entries a second.
    static const auto format_de = [](QColor couleur, bool grand) {
        QTextCharFormat format;
        format.setForeground(couleur);
        if (grand)
            format.setProperty(QTextFormat::FontPixelSize, 18);
        return format;
    };
    static const QTextCharFormat format_tx = format_de(QColor(0x44, 0x88, 0xff), false);
    static const QTextCharFormat format_rx = format_de(QColor(0x2d, 0x2d, 0x2d), true);
    static const QTextCharFormat format_identification = format_de(QColor(0x2e, 0xa0, 0x43), true);
    static const QTextCharFormat format_erreur = format_de(QColor(0xff, 0x44, 0x44), false);
    const QTextCharFormat *format = &format_erreur;
    switch (entree.genre) {
    case Genre::Tx:
        format = &format_tx;
        break;
    case Genre::Rx:
        format = &format_rx;
        break;
    case Genre::Identification:
        format = &format_identification;
        break;
    case Genre::Erreur:
    case Genre::Avis:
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
    curseur.insertText(texte, *format);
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
    if (_tenu) {
        // This tick's trim covers all that waits, and so bounds it.
        std::move(_lot.begin(), _lot.end(), std::back_inserter(_attente));
        _lot.clear();
        while (_attente.size() > std::size_t(paragraphes_max))
            _attente.pop_front();
        _attente_rognee = _attente.size();
        _defiler_attendu = true;
        return;
    }
    _inserer_rognees(_lot);
    _lot.clear();
    defiler_en_bas();
}

namespace {

// Entries go in at the end of the document, where a text cursor that stands
// there would move along with them: a selection of the operator that reaches
// the end keeps to the text it was made on.
class SelectionGardee
{
public:
    explicit SelectionGardee(QTextEdit *texte) : _texte(texte)
    {
        // Positions, not a copy of the cursor: a copy shares its position
        // with the original, which the entries move.
        const QTextCursor selection = texte->textCursor();
        _ancre = selection.anchor();
        _position = selection.position();
        _fin = texte->document()->characterCount() - 1;
        _garder = selection.hasSelection() && std::max(_ancre, _position) == _fin;
    }

    ~SelectionGardee()
    {
        if (!_garder)
            return;
        QTextCursor remise(_texte->document());
        remise.setPosition(_ancre);
        remise.setPosition(_position, QTextCursor::KeepAnchor);
        // Setting the cursor scrolls to it; the view stays where it was.
        const int horizontale = _texte->horizontalScrollBar()->value();
        const int verticale = _texte->verticalScrollBar()->value();
        _texte->setTextCursor(remise);
        _texte->horizontalScrollBar()->setValue(horizontale);
        _texte->verticalScrollBar()->setValue(verticale);
    }

    SelectionGardee(const SelectionGardee &) = delete;
    SelectionGardee &operator=(const SelectionGardee &) = delete;

private:
    QTextEdit *_texte;
    int _ancre = 0;
    int _position = 0;
    int _fin = 0;
    bool _garder = false;
};

} // namespace

void TerminalSerie::_suspendre_mise_en_page()
{
    if (_fenetre_reduite || !window()->isMinimized())
        return;
    _fenetre_reduite = window();
    _fenetre_reduite->installEventFilter(this);
    // A document without a page size is not laid out. The scroll bars keep
    // their range meanwhile, so that a view at the end, or one that the
    // entries scroll there, is told apart from one the operator has left
    // elsewhere.
    QTextDocument *doc = document();
    _page_suspendue = doc->pageSize();
    doc->setPageSize(QSizeF(0, 0));
}

void TerminalSerie::_reprendre_mise_en_page()
{
    if (!_fenetre_reduite)
        return;
    _fenetre_reduite->removeEventFilter(this);
    _fenetre_reduite = nullptr;
    QScrollBar *barre = verticalScrollBar();
    const bool en_bas = barre->value() >= barre->maximum();
    const int valeur = barre->value();
    // A resize meanwhile has given the document its page again.
    QTextDocument *doc = document();
    if (doc->pageSize().isNull())
        doc->setPageSize(_page_suspendue);
    // The whole of it, so that the scroll bars have their range.
    doc->documentLayout()->documentSize();
    if (en_bas)
        defiler_en_bas();
    else
        barre->setValue(valeur);
}

void TerminalSerie::_inserer_sans_rogner(const std::deque<Entree> &entrees)
{
    _suspendre_mise_en_page();
    const SelectionGardee selection(this);
    QTextCursor curseur(document());
    curseur.beginEditBlock();
    for (const Entree &entree : entrees)
        inserer(curseur, entree);
    curseur.endEditBlock();
}

void TerminalSerie::_inserer_rognees(const std::deque<Entree> &entrees)
{
    _suspendre_mise_en_page();
    QTextDocument *doc = document();
    QTextCursor curseur(doc);
    // Whole oldest paragraphs go at once; the entries of the tick that the
    // trim would drop were never laid out.
    const int a_garder = paragraphes_max - int(entrees.size());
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
    // The trim has moved the operator's selection along with its text.
    const SelectionGardee selection(this);
    for (const Entree &entree : entrees)
        inserer(curseur, entree);
    curseur.endEditBlock();
}

void TerminalSerie::defiler_en_bas()
{
    if (_tenu) {
        _defiler_attendu = true;
        return;
    }
    QScrollBar *barre = verticalScrollBar();
    barre->setValue(barre->maximum());
}

bool TerminalSerie::eventFilter(QObject *source, QEvent *event)
{
    if (source == _fenetre_reduite && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show) &&
        !_fenetre_reduite->isMinimized()) {
        _reprendre_mise_en_page();
        return QTextEdit::eventFilter(source, event);
    }
    // The scroll bars: a release goes to the bar that was pressed, wherever
    // the pointer has gone.
    if (source == verticalScrollBar() || source == horizontalScrollBar()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            _tenir(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            if (!(static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton))
                _relacher();
            break;
        default:
            break;
        }
    }
    return QTextEdit::eventFilter(source, event);
}

void TerminalSerie::mousePressEvent(QMouseEvent *event)
{
    _tenir(event);
    QTextEdit::mousePressEvent(event);
}

void TerminalSerie::mouseDoubleClickEvent(QMouseEvent *event)
{
    _tenir(event);
    QTextEdit::mouseDoubleClickEvent(event);
}

void TerminalSerie::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        _relacher();
}

void TerminalSerie::mouseReleaseEvent(QMouseEvent *event)
{
    // After the text area has ended its selection, which may scroll to it.
    QTextEdit::mouseReleaseEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        _relacher();
}

// A release that never comes (the window hidden or left while held) must not
// freeze the monitor.
void TerminalSerie::hideEvent(QHideEvent *event)
{
    _relacher();
    QTextEdit::hideEvent(event);
}

void TerminalSerie::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        _relacher();
    QTextEdit::changeEvent(event);
}

void TerminalSerie::_tenir(const QMouseEvent *event)
{
    // The left button selects and drags; the others open a menu or nothing.
    if (event->button() == Qt::LeftButton)
        _tenu = true;
}

void TerminalSerie::_relacher()
{
    if (!_tenu)
        return;
    _tenu = false;
    std::deque<Entree> suite = std::move(_attente);
    _attente.clear();
    const auto rognees = std::ptrdiff_t(std::exchange(_attente_rognee, 0));
    const bool defiler = std::exchange(_defiler_attendu, false);
    QScrollBar *barre = verticalScrollBar();
    const bool en_bas = barre->value() >= barre->maximum();
    // As they would have come: the entries up to the last tick with its trim,
    // then those written since.
    if (rognees > 0) {
        const std::deque<Entree> lot(std::make_move_iterator(suite.begin()),
                                     std::make_move_iterator(suite.begin() + rognees));
        suite.erase(suite.begin(), suite.begin() + rognees);
        _inserer_rognees(lot);
    }
    if (!suite.empty())
        _inserer_sans_rogner(suite);
    if (defiler || (en_bas && !suite.empty()))
        defiler_en_bas();
}
