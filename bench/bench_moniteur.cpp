// Feeds lines through a real pseudo-terminal into the shown window and prints
// the panel's CPU time per received line, for the tick as built and for the
// same work done line by line with undo on, and the resident memory over a
// long run. Figures only: nothing here passes or fails.
#include "ihm.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char *const sentinelle = "FIN-DU-BANC";

double cpu_us()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

long rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string cle;
    while (status >> cle) {
        if (cle == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

// The device: a child process writes `lignes` lines of 25 bytes, then the
// sentinel, so the writer's CPU time is not counted as the panel's.
pid_t lancer_appareil(int maitre, long lignes)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    std::string paquet;
    char ligne[64];
    for (long i = 0; i < lignes; ++i) {
        std::snprintf(ligne, sizeof ligne, "POS %08ld SPD 0250 T+25\r\n", i);
        paquet += ligne;
        if (paquet.size() >= 65536 || i + 1 == lignes) {
            const char *p = paquet.data();
            size_t reste = paquet.size();
            while (reste > 0) {
                const ssize_t n = write(maitre, p, reste);
                if (n <= 0)
                    _exit(1);
                p += n;
                reste -= size_t(n);
            }
            paquet.clear();
        }
    }
    const std::string fin = std::string(sentinelle) + "\r\n";
    if (write(maitre, fin.data(), fin.size()) < 0)
        _exit(1);
    _exit(0);
}

// The same per-line work as the window's tick, without its edit block: each
// entry is laid out on its own, trimmed one visual line at a time and
// scrolled, with undo recorded.
void tick_ligne_a_ligne(MonIHM &w)
{
    TerminalSerie *t = w.text_donnees_serie;
    const QStringList lignes = w.serial_comm.lire_toutes_les_lignes();
    for (const QString &brute : lignes) {
        const QString ligne = retirer_blancs(brute);
        t->ajouter_rx(ligne);
        if (ligne.toUpper().contains(QStringLiteral("ECU:")))
            w.configurer_vitesse_max_ecu(retirer_blancs(ligne.mid(ligne.indexOf(u':') + 1)));
        QTextDocument *doc = t->document();
        while (doc->blockCount() > TerminalSerie::paragraphes_max) {
            QTextCursor c = t->textCursor();
            c.movePosition(QTextCursor::Start);
            c.select(QTextCursor::LineUnderCursor);
            c.removeSelectedText();
            c.deleteChar();
        }
        t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
    }
}

struct Resultat
{
    long lignes = 0;
    double us_par_ligne = 0;
    long rss_apres_mille = 0;
    long rss_fin = 0;
};

Resultat mesurer(bool ligne_a_ligne, long lignes)
{
    int maitre = -1;
    int esclave = -1;
    if (openpty(&maitre, &esclave, nullptr, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    termios tio{};
    tcgetattr(esclave, &tio);
    cfmakeraw(&tio);
    tcsetattr(esclave, TCSANOW, &tio);
    const QString chemin = QString::fromLocal8Bit(ttyname(esclave));
    close(esclave);

    Resultat r;
    {
        MonIHM w;
        w.text_donnees_serie->setUndoRedoEnabled(ligne_a_ligne);
        if (ligne_a_ligne) {
            QObject::disconnect(w.timer.get(), &QTimer::timeout, &w, &MonIHM::lire_serie);
            QObject::connect(w.timer.get(), &QTimer::timeout, &w, [&w] { tick_ligne_a_ligne(w); });
        }
        w.selection_port(chemin);
        QApplication::processEvents();

        // The panel runs as it does at the bench: its 200 ms timer drives the
        // ticks, and the port is read by the event loop in between.
        QEventLoop boucle;
        const QString fin = QStringLiteral("RX: ") + QLatin1String(sentinelle);
        QObject::connect(w.timer.get(), &QTimer::timeout, &boucle, [&] {
            const QString derniere = w.text_donnees_serie->document()->lastBlock().text();
            if (derniere == fin || !w.serial_comm.est_connecte())
                boucle.quit();
            else if (r.rss_apres_mille == 0 && derniere.mid(8, 8).toLong() >= 1000)
                r.rss_apres_mille = rss_kib();
            if (qEnvironmentVariableIsSet("KVR_BENCH_TRACE")) {
                static long prochain = 0;
                const long n = derniere.mid(8, 8).toLong();
                if (n >= prochain) {
                    std::fprintf(stderr, "%ld lines: %ld KiB, %d blocks, doc chars %d\n", n, rss_kib(),
                                 w.text_donnees_serie->document()->blockCount(),
                                 w.text_donnees_serie->document()->characterCount());
                    prochain = n + 100000;
                }
            }
        });
        const pid_t appareil = lancer_appareil(maitre, lignes);
        const double debut = cpu_us();
        boucle.exec();
        if (!w.serial_comm.est_connecte())
            std::fprintf(stderr, "link closed during the run\n");
        r.us_par_ligne = (cpu_us() - debut) / double(lignes + 1);
        r.rss_fin = rss_kib();
        r.lignes = lignes;
        waitpid(appareil, nullptr, 0);
    }
    close(maitre);
    return r;
}

long argument(const QStringList &args, const QString &nom, long defaut)
{
    const int i = args.indexOf(nom);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toLong() : defaut;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help"))) {
        std::printf("usage: kvr-bench-moniteur [--lines N] [--literal-lines N] [--memory-lines N]\n"
                    "  --lines N          lines for the tick as built (default 100000)\n"
                    "  --literal-lines N  lines for the line-by-line tick (default 5000)\n"
                    "  --memory-lines N   lines of the memory run (default 1000000, 0 skips it)\n");
        return 0;
    }
    QDir::setCurrent(QStringLiteral(KVR_DATA_DIR));
    // The window's own console lines would only add noise to the figures.
    FILE *sortie = fdopen(dup(fileno(stdout)), "w");
    if (!sortie || (!qEnvironmentVariableIsSet("KVR_BENCH_CONSOLE") && !std::freopen("/dev/null", "w", stdout)))
        return 1;

    const Resultat a = mesurer(false, argument(args, QStringLiteral("--lines"), 100000));
    const Resultat b = mesurer(true, argument(args, QStringLiteral("--literal-lines"), 5000));
    std::fprintf(sortie, "(a) tick as built:         %8.2f us CPU per line (%ld lines)\n", a.us_par_ligne, a.lignes);
    std::fprintf(sortie, "(b) line by line, undo on: %8.2f us CPU per line (%ld lines)\n", b.us_par_ligne, b.lignes);
    std::fprintf(sortie, "(b) / (a):                 %8.1f\n", b.us_par_ligne / a.us_par_ligne);

    const long memoire = argument(args, QStringLiteral("--memory-lines"), 1000000);
    if (memoire > 0) {
        const Resultat m = mesurer(false, memoire);
        std::fprintf(sortie, "memory: %ld KiB after the first 1000 lines, %ld KiB after %ld lines (%+ld KiB)\n",
                     m.rss_apres_mille, m.rss_fin, m.lignes, m.rss_fin - m.rss_apres_mille);
    }
    std::fclose(sortie);
    return 0;
}
