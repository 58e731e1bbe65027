#pragma once

#include <QObject>
#include <QString>

#include <deque>

class QLineEdit;

// Up and Down in the command line walk through the commands sent in this
// run, newest first; Down past the newest brings back what was being typed.
// Kept in memory only.
class HistoriqueCommandes : public QObject
{
    Q_OBJECT

public:
    static constexpr int taille_max = 100;

    // Listens to the keys of `ligne`, which becomes its parent.
    explicit HistoriqueCommandes(QLineEdit *ligne);

    // A command that went out; one equal to the previous one is kept once.
    void ajouter(const QString &commande);
    const std::deque<QString> &commandes() const
    {
        return _commandes;
    }

protected:
    bool eventFilter(QObject *source, QEvent *event) override;

private:
    void _parcourir(int pas);

    QLineEdit *_ligne = nullptr;
    std::deque<QString> _commandes; // newest first
    int _position = -1;             // -1: the text being typed
    QString _saisie;
};
