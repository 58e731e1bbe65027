// Each fuzz target's corpus through the real monitor, as the panel writes
// its entries: the framing's inputs as received lines, one poll tick per
// read; each text of the display rule's as a received line in a tick and as
// a command typed; each edit of the command line's as the commands that the
// line sends, one entry each, then a tick that brings nothing.
//
// After every step every entry shows as the display rule shows its line, one
// paragraph each, in order; a tick with entries leaves at most the newest
// 200 and the end in view. A selection that reaches the end stays on its
// text until the trim takes it. While the operator holds the mouse button on
// a selection, nothing moves; once released, the monitor is what it would
// have been, the selection still on its text unless trimmed away.
#include "controleur.h"
#include "entrees.h"
#include "moniteur.h"
#include "probes.h"
#include "texte.h"
#include "trame.h"
#include "widgets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <deque>
#include <memory>

namespace {

struct Entree
{
    bool tx;
    QString texte;
};

// One poll tick with its entries, or one entry written outside any tick.
struct Pas
{
    bool lot;
    QList<Entree> entrees;
};

QList<Pas> pas_trame(const QByteArray &entree)
{
    QList<Pas> suite;
    QByteArray tampon;
    for (const QByteArray &lu : lectures(entree)) {
        tampon += lu;
        Pas tick{true, {}};
        while (const auto ligne = couper_ligne(tampon))
            tick.entrees.append({false, *ligne});
        suite.append(tick);
    }
    return suite;
}

QList<Pas> pas_texte(const QByteArray &entree)
{
    const QString texte = texte_des_octets(entree);
    return {Pas{true, {{false, texte}}}, Pas{false, {{true, texte}}}};
}

QList<Pas> pas_commande(const QByteArray &entree)
{
    const Saisie edition = saisie(entree);
    const SaisieAdmise admise = admettre_saisie(edition.texte, edition.curseur, edition.longueur_max);
    QList<Pas> suite;
    if (!admise.refusee) {
        const QString ligne = admise.texte.startsWith(u'$') ? admise.texte : QStringLiteral("$") + admise.texte;
        for (const QString &commande : decouper_commandes(ligne))
            suite.append(Pas{false, {{true, commande}}});
    }
    suite.append(Pas{true, {}});
    return suite;
}

// What the monitor should show: the display of each entry kept, oldest first.
class Modele
{
public:
    // Returns how many of the oldest entries the step trims.
    int appliquer(const Pas &pas)
    {
        for (const Entree &entree : pas.entrees)
            _montres.push_back(
                texte_affiche((entree.tx ? QStringLiteral("TX: ") : QStringLiteral("RX: ")) + entree.texte));
        int rognes = 0;
        while (pas.lot && _montres.size() > std::size_t(TerminalSerie::paragraphes_max)) {
            _montres.pop_front();
            ++rognes;
        }
        return rognes;
    }

    QStringList montres() const
    {
        return QStringList(_montres.begin(), _montres.end());
    }

private:
    std::deque<QString> _montres;
};

void ecrire(TerminalSerie *moniteur, const Pas &pas)
{
    if (pas.lot)
        moniteur->commencer_lot();
    for (const Entree &entree : pas.entrees) {
        if (entree.tx)
            moniteur->ajouter_tx(entree.texte);
        else
            moniteur->ajouter_rx(entree.texte);
    }
    if (pas.lot)
        moniteur->terminer_lot();
}

constexpr int deja_la = 150;

} // namespace

class TestCorpusMoniteur : public QObject
{
    Q_OBJECT

    std::unique_ptr<TerminalSerie> m_moniteur;
    Modele m_modele;

    QList<Pas> pas_du_fichier()
    {
        QFETCH(QString, cible);
        QFETCH(QString, fichier);
        QFile lu(fichier);
        if (!lu.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(fichier));
        const QByteArray octets = lu.readAll();
        return cible == QLatin1String("trame")   ? pas_trame(octets)
               : cible == QLatin1String("texte") ? pas_texte(octets)
                                                 : pas_commande(octets);
    }

private slots:
    // The monitor as the panel makes it, holding `deja_la` commands sent.
    void init()
    {
        auto [titre, moniteur, ligne, envoyer, effacer] = create_terminal_serie();
        delete titre;
        delete ligne;
        delete envoyer;
        delete effacer;
        m_moniteur.reset(moniteur);
        m_moniteur->resize(450, 206);
        m_moniteur->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_moniteur.get()));
        m_modele = Modele();
        for (int i = 0; i < deja_la; ++i) {
            const Pas pas{false, {{true, QStringLiteral("avant %1").arg(i)}}};
            ecrire(m_moniteur.get(), pas);
            m_modele.appliquer(pas);
        }
    }

    void cleanup()
    {
        m_moniteur.reset();
    }

    void entrees_libres_data();
    void entrees_libres();
    void entrees_tenues_data()
    {
        entrees_libres_data();
    }
    void entrees_tenues();
};

void TestCorpusMoniteur::entrees_libres_data()
{
    QTest::addColumn<QString>("cible");
    QTest::addColumn<QString>("fichier");
    int fichiers = 0;
    for (const char *cible : {"trame", "texte", "commande"}) {
        const QDir dossier(QStringLiteral(KVR_CORPUS_DIR "/") + QLatin1String(cible));
        for (const QString &nom : dossier.entryList(QDir::Files, QDir::Name)) {
            QTest::addRow("%s/%s", cible, qPrintable(nom)) << QString::fromLatin1(cible) << dossier.filePath(nom);
            ++fichiers;
        }
    }
    if (fichiers == 0)
        qFatal("no corpus under %s", KVR_CORPUS_DIR);
}

void TestCorpusMoniteur::entrees_libres()
{
    TerminalSerie *moniteur = m_moniteur.get();
    QTextDocument *doc = moniteur->document();
    QTextCursor selection(doc);
    selection.setPosition(doc->lastBlock().position());
    selection.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    moniteur->setTextCursor(selection);
    const QString choisi = selection.selectedText();
    int paragraphe_choisi = deja_la - 1;

    const QList<Pas> suite = pas_du_fichier();
    for (qsizetype i = 0; i < suite.size(); ++i) {
        ecrire(moniteur, suite[i]);
        paragraphe_choisi -= m_modele.appliquer(suite[i]);
        const QByteArray ou = QByteArray("step ") + QByteArray::number(i);
        QVERIFY2(paragraphs(moniteur) == m_modele.montres(), ou.constData());
        if (suite[i].lot && !suite[i].entrees.isEmpty()) {
            QVERIFY2(doc->blockCount() <= TerminalSerie::paragraphes_max, ou.constData());
            QVERIFY2(moniteur->verticalScrollBar()->value() == moniteur->verticalScrollBar()->maximum(),
                     ou.constData());
        }
        QCOMPARE(moniteur->textCursor().selectedText(), paragraphe_choisi >= 0 ? choisi : QString());
    }
}

void TestCorpusMoniteur::entrees_tenues()
{
    TerminalSerie *moniteur = m_moniteur.get();
    QScrollBar *barre = moniteur->verticalScrollBar();
    barre->setValue(0);
    // A selection dragged on the first line, the button still down.
    QTest::mousePress(moniteur->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(moniteur->viewport(), QPoint(150, 10));
    QVERIFY(moniteur->est_tenu());
    const QString choisi = moniteur->textCursor().selectedText();
    QVERIFY(!choisi.isEmpty());
    const QString texte = moniteur->toPlainText();
    const int valeur = barre->value();

    const QList<Pas> suite = pas_du_fichier();
    int rognes = 0;
    bool tick_ecrit = false;
    for (qsizetype i = 0; i < suite.size(); ++i) {
        ecrire(moniteur, suite[i]);
        rognes += m_modele.appliquer(suite[i]);
        tick_ecrit = tick_ecrit || (suite[i].lot && !suite[i].entrees.isEmpty());
        const QByteArray ou = QByteArray("step ") + QByteArray::number(i);
        QVERIFY2(moniteur->toPlainText() == texte, ou.constData());
        QVERIFY2(barre->value() == valeur, ou.constData());
        QVERIFY2(moniteur->textCursor().selectedText() == choisi, ou.constData());
    }

    QTest::mouseRelease(moniteur->viewport(), Qt::LeftButton, {}, QPoint(150, 10));
    QVERIFY(!moniteur->est_tenu());
    QCOMPARE(paragraphs(moniteur), m_modele.montres());
    if (tick_ecrit) {
        QVERIFY(moniteur->document()->blockCount() <= TerminalSerie::paragraphes_max);
        QCOMPARE(barre->value(), barre->maximum());
    }
    QCOMPARE(moniteur->textCursor().selectedText(), rognes == 0 ? choisi : QString());
}

QTEST_MAIN(TestCorpusMoniteur)
#include "moniteur_corpus.moc"
