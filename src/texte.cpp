#include "texte.h"

#include <QByteArray>
#include <QFile>
#include <QTextBoundaryFinder>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>

#include <sys/select.h>
#include <unistd.h>
#endif

namespace {

// How long the program's end waits for the console.
constexpr std::chrono::milliseconds attente_a_la_fin(2000);

class Console
{
public:
    void ajouter(QByteArray ligne)
    {
        {
            const std::lock_guard<std::mutex> garde(_verrou);
            _octets += ligne.size();
            _file.push_back(std::move(ligne));
            // The newest line always stays, however long.
            while (_file.size() > 1 &&
                   (_file.size() > std::size_t(lignes_console_max) || _octets > octets_console_max)) {
                _octets -= _file.front().size();
                _file.pop_front();
                ++_perdues;
            }
        }
        _a_ecrire.notify_one();
    }

    bool vider(std::chrono::milliseconds delai)
    {
        std::unique_lock<std::mutex> verrou(_verrou);
        return _vide.wait_for(verrou, delai, [this] { return _file.empty() && _perdues == 0 && !_en_ecriture; });
    }

    void ecrire_en_boucle()
    {
        // Standard output's descriptor, written without stdio: a line left in
        // stdout's buffer would make the program's end wait, at its final
        // flush, for a console that takes nothing.
        QFile sortie;
        const bool ouverte = sortie.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered);
        std::unique_lock<std::mutex> verrou(_verrou);
        for (;;) {
            _a_ecrire.wait(verrou, [this] { return !_file.empty() || _perdues > 0; });
            // The dropped lines stood between those already written and the
            // ones still waiting.
            QByteArray lot;
            if (_perdues > 0) {
                lot = ligne_perdues(_perdues);
                _perdues = 0;
            }
            for (const QByteArray &ligne : _file)
                lot += ligne;
            _file.clear();
            _octets = 0;
            _en_ecriture = true;
            verrou.unlock();
            if (ouverte)
                ecrire_tout(sortie, lot);
            verrou.lock();
            _en_ecriture = false;
            if (_file.empty() && _perdues == 0)
                _vide.notify_all();
        }
    }

private:
    static QByteArray ligne_perdues(qint64 nombre)
    {
        const QString ligne = nombre == 1
                                  ? QStringLiteral("1 ligne de console perdue (console bloquée)\n")
                                  : QStringLiteral("%1 lignes de console perdues (console bloquée)\n").arg(nombre);
        return ligne.toUtf8();
    }

    static void ecrire_tout(QFile &sortie, const QByteArray &octets)
    {
        for (qsizetype fait = 0; fait < octets.size();) {
            const qint64 n = ecrire_une_fois(sortie, octets.constData() + fait, octets.size() - fait);
            // A console that refuses text (closed, or an error): these lines
            // are lost, later ones are tried again.
            if (n <= 0)
                return;
            fait += qsizetype(n);
        }
    }

    // Bytes written, at least one, or 0 for a console that refuses text.
    static qint64 ecrire_une_fois(QFile &sortie, const char *octets, qsizetype taille)
    {
#ifdef Q_OS_UNIX
        Q_UNUSED(sortie);
        for (;;) {
            const ssize_t n = ::write(STDOUT_FILENO, octets, size_t(taille));
            if (n > 0)
                return qint64(n);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // A standard output left non-blocking (by a program that
                // shares the terminal or the pipe) is waited for as a
                // blocking one would be: meanwhile lines wait, or are
                // dropped and counted, as for a blocked console.
                fd_set attente;
                FD_ZERO(&attente);
                FD_SET(STDOUT_FILENO, &attente);
                if (::select(STDOUT_FILENO + 1, nullptr, &attente, nullptr, nullptr) >= 0 || errno == EINTR)
                    continue;
            }
            return 0;
        }
#else
        return qMax<qint64>(sortie.write(octets, taille), 0);
#endif
    }

    std::mutex _verrou;
    std::condition_variable _a_ecrire;
    std::condition_variable _vide;
    std::deque<QByteArray> _file; // each line with its line end
    qsizetype _octets = 0;
    qint64 _perdues = 0;
    bool _en_ecriture = false;
};

// The signal is ignored, unless the program installed a handler of its own.
[[maybe_unused]] void ignorer_signal(int signal)
{
    const auto precedent = std::signal(signal, SIG_IGN);
    if (precedent != SIG_DFL && precedent != SIG_ERR)
        std::signal(signal, precedent);
}

// A console whose reader has gone (`| head`, a log pipe whose reader ended)
// would end the program at its next line, and a terminal closed under it (the
// hang-up) at once, the motor perhaps running: the writes are to fail
// instead, and their lines are lost. Serial ports never raise either, and the
// panel starts no programs that would inherit the setting. An end asked for
// (terminate, interrupt) keeps its meaning.
void survivre_a_une_console_fermee()
{
#ifdef SIGPIPE
    ignorer_signal(SIGPIPE);
#endif
#ifdef SIGHUP
    ignorer_signal(SIGHUP);
#endif
}

Console &console()
{
    // Never destroyed, and its thread never joined: at the program's end the
    // thread may still be stuck in a write that will not return.
    static Console *const instance = [] {
        survivre_a_une_console_fermee();
        auto *nouvelle = new Console;
        std::thread(&Console::ecrire_en_boucle, nouvelle).detach();
        std::atexit([] { vider_console(int(attente_a_la_fin.count())); });
        return nouvelle;
    }();
    return *instance;
}

enum class Marque { Aucune, Image, Code };

Marque marque(char16_t c)
{
    if (c < 0x20)
        return c == u'\t' ? Marque::Aucune : Marque::Image;
    if (c < 0x7F)
        return Marque::Aucune;
    if (c == 0x7F)
        return Marque::Image;
    if (c < 0xA0)
        return Marque::Code;
    if (c < 0x061C)
        return Marque::Aucune;
    if (c == 0x2028 || c == 0x2029 || est_controle_bidi(QChar(c)))
        return Marque::Code;
    return Marque::Aucune;
}

} // namespace

bool est_controle_bidi(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool est_ignorable_par_defaut(char32_t u)
{
    if (u < 0x00AD)
        return false;
    // In order, as Unicode 17 lists them.
    struct Plage
    {
        char32_t premier;
        char32_t dernier;
    };
    static constexpr Plage plages[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const Plage &plage : plages) {
        if (u < plage.premier)
            return false;
        if (u <= plage.dernier)
            return true;
    }
    return false;
}

void ecrire_console(const QString &ligne)
{
    console().ajouter(ligne.toUtf8() + '\n');
}

bool vider_console(int delai_ms)
{
    return console().vider(std::chrono::milliseconds(delai_ms));
}

QString texte_visible(const QString &texte)
{
    qsizetype i = 0;
    while (i < texte.size() && marque(texte.at(i).unicode()) == Marque::Aucune)
        ++i;
    // Nearly every text: shared, not copied.
    if (i == texte.size())
        return texte;
    QString sortie = texte.left(i);
    sortie.reserve(texte.size() + 8);
    for (; i < texte.size(); ++i) {
        const char16_t c = texte.at(i).unicode();
        switch (marque(c)) {
        case Marque::Aucune:
            sortie += QChar(c);
            break;
        case Marque::Image:
            sortie += QChar(c == 0x7F ? char16_t(0x2421) : char16_t(0x2400 + c));
            break;
        case Marque::Code:
            sortie += QLatin1String("<U+");
            for (int decalage = 12; decalage >= 0; decalage -= 4)
                sortie += QLatin1Char("0123456789ABCDEF"[(c >> decalage) & 0xF]);
            sortie += u'>';
            break;
        }
    }
    return sortie;
}

namespace {

// Longest grapheme laid out as one. A device can send thousands of marks on
// one letter, and the layout of a grapheme costs far more than its length;
// past this, the marks go on a dotted circle, as Unicode shows a mark that
// has no base. Thirty marks on a base, as in Unicode's stream-safe text.
constexpr int points_max_par_graphe = 31;
// No character below this one extends a grapheme.
constexpr char16_t premier_point_liant = 0x0300;

// Whether a circle after `texte` would fall into its last grapheme: a
// prepended mark (U+0600, say) takes into its grapheme whatever follows it
// but a control.
bool prend_le_cercle(const QString &texte)
{
    const qsizetype fin = texte.size();
    const qsizetype debut =
        fin >= 2 && texte.at(fin - 1).isLowSurrogate() && texte.at(fin - 2).isHighSurrogate() ? fin - 2 : fin - 1;
    const QString essai = texte.mid(debut) + QChar(0x25CC);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, essai);
    graphemes.setPosition(fin - debut);
    return !graphemes.isAtBoundary();
}

} // namespace

QString texte_affiche(const QString &texte)
{
    QString affiche = texte_visible(texte);
    bool marques_possibles = false;
    bool marques_de_cadre = false;
    for (const QChar c : std::as_const(affiche)) {
        marques_possibles = marques_possibles || c.unicode() >= premier_point_liant;
        marques_de_cadre = marques_de_cadre || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    }
    // The two frame marks that QTextCursor::insertText reserves would open
    // paragraphs of their own.
    if (marques_de_cadre) {
        for (QChar &c : affiche) {
            if (c == QChar(0xFDD0) || c == QChar(0xFDD1))
                c = QChar::ReplacementCharacter;
        }
    }
    // Below the first combining mark, a grapheme is one character, or CR LF.
    if (!marques_possibles)
        return affiche;
    // Graphemes of the text as shown: a control's picture, unlike the
    // control, takes the marks after it.
    QString sortie;
    sortie.reserve(affiche.size());
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, affiche);
    qsizetype debut = 0;
    for (qsizetype fin = graphemes.toNextBoundary(); fin != -1; fin = graphemes.toNextBoundary()) {
        int points = 0;
        for (qsizetype i = debut; i < fin; ++i) {
            const QChar c = affiche.at(i);
            // A half character is a point of its own, and takes marks like
            // any other.
            if (!c.isLowSurrogate() || i == debut || !affiche.at(i - 1).isHighSurrogate()) {
                if (points == points_max_par_graphe) {
                    // A zero width space, a control that shows nothing,
                    // ends the grapheme that would take the circle.
                    if (prend_le_cercle(sortie))
                        sortie += QChar(0x200B);
                    sortie += QChar(0x25CC);
                    points = 1;
                }
                ++points;
            }
            sortie += c;
        }
        debut = fin;
    }
    return sortie;
}

QString retirer_aux_bouts(const QString &texte, bool (*a_retirer)(QChar))
{
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && a_retirer(texte.at(debut)))
        ++debut;
    while (fin > debut && a_retirer(texte.at(fin - 1)))
        --fin;
    return texte.mid(debut, fin - debut);
}

QString retirer_blancs(const QString &texte)
{
    return retirer_aux_bouts(texte, [](QChar c) { return c.isSpace() || (c.unicode() >= 28 && c.unicode() <= 31); });
}
