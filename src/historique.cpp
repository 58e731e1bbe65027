/*
 * An event filter on the command line turns Up and Down into steps through a deque of sent
 * commands. ajouter and _parcourir share _position, so adding a command ends any walk in progress.
 */
#include "historique.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

HistoriqueCommandes::HistoriqueCommandes(QLineEdit *ligne) : QObject(ligne), _ligne(ligne)
{
    setObjectName(QStringLiteral("historique_commandes"));
    ligne->installEventFilter(this);
}

void HistoriqueCommandes::ajouter(const QString &commande)
{
    // Only the newest entry is compared: A, B, A keeps all three.
    if (_commandes.empty() || _commandes.front() != commande) {
        _commandes.push_front(commande);
        if (_commandes.size() > std::size_t(taille_max))
            _commandes.pop_back();
    }
    _position = -1;
    _saisie.clear();
}

bool HistoriqueCommandes::eventFilter(QObject *source, QEvent *event)
{
    if (source == _ligne && event->type() == QEvent::KeyPress) {
        const auto *touche = static_cast<QKeyEvent *>(event);
        // Arrows may carry the keypad modifier; with Shift, Ctrl or Alt they pass through.
        if (touche->modifiers() == Qt::NoModifier || touche->modifiers() == Qt::KeypadModifier) {
            if (touche->key() == Qt::Key_Up) {
                _parcourir(1);
                return true;
            }
            if (touche->key() == Qt::Key_Down) {
                _parcourir(-1);
                return true;
            }
        }
    }
    return QObject::eventFilter(source, event);
}

void HistoriqueCommandes::_parcourir(int pas)
{
    // The signed cast matters: an empty history gives the range -1 to -1, so nothing moves.
    const int cible = std::clamp(_position + pas, -1, int(_commandes.size()) - 1);
    if (cible == _position)
        return;
    // Saved only on leaving the typed text; edits to a recalled command are lost at the next step.
    if (_position == -1)
        _saisie = _ligne->text();
    _position = cible;
    // Goes through the "$" rule like any change: a command cut from a pasted
    // text without its own "$" comes back with one.
    _ligne->setText(_position == -1 ? _saisie : _commandes[std::size_t(_position)]);
}
