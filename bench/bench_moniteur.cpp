// Feeds lines through a real pseudo-terminal into the shown window and prints
// the panel's CPU time per received line, for the tick as built and for the
// same work done line by line with undo on, and the resident memory over a
// long run. Figures only: nothing here passes or fails.
#include "ihm.h"
#include "mesure.h"
#include "raw_pty.h"
#include "texte.h"
#include "widgets.h"
#include "window_controls.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const sentinelle = "FIN-DU-BANC";
QtMessageHandler message_suivant = nullptr;
std::string programme; // this program's path, for the device process

// Bytes that the allocator has handed out and not got back: unlike the
// resident size, it moves with every allocation that stays.
long tas_kib()
{
    return long(mallinfo2().uordblks / 1024);
}

// What the device sends: `lignes` lines of 25 bytes, with an identification
// reply every `ecu_tous_les` lines (0: none), then the sentinel.
struct Flux
{
    long lignes = 0;
    long ecu_tous_les = 0;
    // 0: as fast as the line takes, in 64 KiB writes; otherwise lines per
    // second, written 200 at a time.
    long lignes_par_seconde = 0;
};

void ecrire_tout(int fd, const std::string &octets)
{
    const char *p = octets.data();
    size_t reste = octets.size();
    while (reste > 0) {
        const ssize_t n = write(fd, p, reste);
        if (n <= 0)
            _exit(1);
        p += n;
        reste -= size_t(n);
    }
}

// Writes the flow on `maitre`; runs in the device process.
int ecrire_flux(int maitre, const Flux &flux)
{
    const size_t paquet_max = flux.lignes_par_seconde > 0 ? 200 * 25 : 65536;
    const double debut = maintenant_us();
    long envoyees = 0;
    std::string paquet;
    char ligne[64];
    for (long i = 0; i < flux.lignes; ++i) {
        if (flux.ecu_tous_les > 0 && i % flux.ecu_tous_les == flux.ecu_tous_les / 2)
            paquet += (i / flux.ecu_tous_les) % 2 ? "ECU: KVR-20\r\n" : "ECU: KVR-75\r\n";
        std::snprintf(ligne, sizeof ligne, "POS %08ld SPD 0250 T+25\r\n", i);
        paquet += ligne;
        if (paquet.size() >= paquet_max || i + 1 == flux.lignes) {
            if (flux.lignes_par_seconde > 0) {
                const double echeance = debut + envoyees * 1e6 / double(flux.lignes_par_seconde);
                const double attente = echeance - maintenant_us();
                if (attente > 0)
                    usleep(useconds_t(attente));
            }
            ecrire_tout(maitre, paquet);
            envoyees = i + 1;
            paquet.clear();
        }
    }
    ecrire_tout(maitre, std::string(sentinelle) + "\r\n");
    return 0;
}

// The device of the operator rounds, until it is stopped: 25-byte lines at
// the line rate of 115200 baud (11520 bytes/s), an identification reply
// every 10 s, and what the panel writes read and dropped, as a device would.
int jouer_appareil_rondes(int maitre)
{
    constexpr double octets_par_seconde = 115200 / 10;
    constexpr double periode_ecu_us = 10e6;
    const double debut = maintenant_us();
    double octets_envoyes = 0;
    long n = 0;
    long ecu = 0;
    std::string paquet;
    char ligne[64];
    char recus[4096];
    for (;;) {
        const double maintenant = maintenant_us();
        if (maintenant - debut >= (ecu + 1) * periode_ecu_us)
            paquet += ++ecu % 2 ? "ECU: KVR-20\r\n" : "ECU: KVR-75\r\n";
        while (octets_envoyes + double(paquet.size()) < (maintenant - debut) * octets_par_seconde / 1e6) {
            std::snprintf(ligne, sizeof ligne, "POS %08ld SPD 0250 T+25\r\n", n++);
            paquet += ligne;
        }
        if (!paquet.empty()) {
            ecrire_tout(maitre, paquet);
            octets_envoyes += double(paquet.size());
            paquet.clear();
        }
        pollfd p{maitre, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(maitre, recus, sizeof recus) <= 0)
            return 0; // the panel has let the port go
    }
}

// The lines that cost the monitor most to lay out, each about 8 KiB long:
// 0, digits and letters without a break opportunity; 1, a letter and 4095
// combining accents; 2, tabs, mixed scripts and control characters.
constexpr int nombre_corpus = 3;
const char *const noms_corpus[nombre_corpus] = {"8 KiB without break", "a + 4095 accents", "tabs, scripts, C0"};
constexpr long octets_par_seconde_ligne = 115200 / 10; // 8N1
const char *const marque_phase = "PHASE-LIGNE";

std::string ligne_corpus(int corpus, long numero)
{
    std::string ligne = std::to_string(numero) + ' ';
    if (corpus == 0) {
        while (ligne.size() < 8190)
            ligne += "0123456789ABCDEFabcdef"[ligne.size() % 22];
    } else if (corpus == 1) {
        ligne += 'a';
        for (int i = 0; i < 4095; ++i)
            ligne += "\xcc\x81";
    } else {
        const std::string motif = "\t\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7\x01\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\x1b"
                                  "\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b\xe3\x81\xaa\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8"
                                  "\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87\xf0\x9f\x98\x80\x07 abc\t\t";
        while (ligne.size() + motif.size() < 8190)
            ligne += motif;
    }
    return ligne + "\r\n";
}

// Writes, in the device process: 200 corpus lines as fast as the line takes
// them, the phase mark, then for `secondes` a corpus line and a short line
// after the other at the line rate of 115200 baud, then the sentinel.
int ecrire_corpus(int maitre, int corpus, long secondes)
{
    for (long i = 0; i < 200; ++i)
        ecrire_tout(maitre, ligne_corpus(corpus, i));
    ecrire_tout(maitre, std::string(marque_phase) + "\r\n");
    // The mark gets a tick of its own.
    usleep(400000);
    const double debut = maintenant_us();
    long octets = 0;
    char courte[64];
    for (long i = 0; maintenant_us() - debut < secondes * 1e6; ++i) {
        std::snprintf(courte, sizeof courte, "POS %08ld SPD 0250 T+25\r\n", i);
        const std::string paquet = ligne_corpus(corpus, i) + courte;
        const double attente = debut + octets * 1e6 / double(octets_par_seconde_ligne) - maintenant_us();
        if (attente > 0)
            usleep(useconds_t(attente));
        ecrire_tout(maitre, paquet);
        octets += long(paquet.size());
    }
    ecrire_tout(maitre, std::string(sentinelle) + "\r\n");
    return 0;
}

// The device is a separate program (this one, started afresh), so neither
// its CPU time nor copy-on-write faults of a forked window land on the
// panel's account.
pid_t lancer_programme(const std::vector<std::string> &args)
{
    std::vector<char *> argv{const_cast<char *>("kvr-bench-moniteur")};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    // posix_spawn shares the address space until exec, so starting the
    // device copies nothing of the window's memory.
    pid_t pid = -1;
    if (posix_spawn(&pid, programme.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    return pid;
}

pid_t lancer_appareil(int maitre, const Flux &flux)
{
    return lancer_programme({"--device", std::to_string(maitre), std::to_string(flux.lignes),
                             std::to_string(flux.ecu_tous_les), std::to_string(flux.lignes_par_seconde)});
}

// The monitor read line by line: each entry appended as mark-up and laid out
// on its own, trimmed one visual line at a time and scrolled, with undo
// recorded.
void tick_ligne_a_ligne(MonIHM &w, TerminalSerie *t, SerialCommunication &lien)
{
    const QStringList lignes = lien.lire_toutes_les_lignes();
    for (const QString &brute : lignes) {
        const QString ligne = retirer_blancs(brute);
        t->append(
            QStringLiteral("<span style='color: #2d2d2d;font-size: 18px;'>RX: %1</span>").arg(ligne.toHtmlEscaped()));
        if (const std::optional<QString> nom = modele_identifie(ligne))
            w.configurer_vitesse_max_ecu(*nom);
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
    double cpu_us = 0;
    double duree_us = 0;
    double us_par_ligne = 0;
    double part_coeur = 0; // CPU time over wall time
    long rss_apres_mille = 0;
    long rss_fin = 0;
    QStringList contenu;
};

// The panel gets the path of the port side, the benchmark keeps the device
// side in `maitre`: blocking, and inherited by the device process.
QString ouvrir_pty(int &maitre)
{
    const RawPty pty = openRawPty(0);
    if (pty.master < 0) {
        std::perror("openpty");
        std::exit(1);
    }
    maitre = pty.master;
    return pty.slavePath;
}

Resultat mesurer(bool ligne_a_ligne, const Flux &flux)
{
    int maitre = -1;
    const QString chemin = ouvrir_pty(maitre);

    Resultat r;
    {
        MonIHM w;
        const WindowControls c(w);
        QTimer *tick = child<QTimer>(w, QStringLiteral("minuterie_lecture"));
        c.text_donnees_serie->setUndoRedoEnabled(ligne_a_ligne);
        // Line by line, the port is read by a link of the benchmark's own,
        // as the window's would read it, and the window's link stays closed.
        SerialCommunication lien_ligne_a_ligne;
        if (ligne_a_ligne) {
            QObject::disconnect(tick, &QTimer::timeout, &w, &MonIHM::lire_serie);
            QObject::connect(tick, &QTimer::timeout, &w,
                             [&] { tick_ligne_a_ligne(w, c.text_donnees_serie, lien_ligne_a_ligne); });
            lien_ligne_a_ligne.connecter_port(chemin);
        } else {
            w.selection_port(chemin);
        }
        const SerialCommunication &lien = ligne_a_ligne ? lien_ligne_a_ligne : w.lien();
        // Past the identification request, with a running motor, so that
        // identification replies lower the speed and the controller sends it.
        QEventLoop attente;
        QTimer::singleShot(700, &attente, &QEventLoop::quit);
        attente.exec();
        c.spin_vitesse->setValue(300);
        w.envoyer_start();

        // The panel runs as it does at the bench: its 200 ms timer drives the
        // ticks, and the port is read by the event loop in between.
        QEventLoop boucle;
        const QString fin = QStringLiteral("RX: ") + QLatin1String(sentinelle);
        QObject::connect(tick, &QTimer::timeout, &boucle, [&] {
            const QString derniere = c.text_donnees_serie->document()->lastBlock().text();
            if (derniere == fin || !lien.est_connecte())
                boucle.quit();
            else if (r.rss_apres_mille == 0 && derniere.mid(8, 8).toLong() >= 1000)
                r.rss_apres_mille = rss_kib();
        });
        const double cpu_debut = cpu_us();
        const pid_t appareil = lancer_appareil(maitre, flux);
        const double debut = maintenant_us();
        boucle.exec();
        if (!lien.est_connecte())
            std::fprintf(stderr, "link closed during the run\n");
        r.cpu_us = cpu_us() - cpu_debut;
        r.duree_us = maintenant_us() - debut;
        r.us_par_ligne = r.cpu_us / double(flux.lignes + 1);
        r.part_coeur = r.cpu_us / r.duree_us;
        r.rss_fin = rss_kib();
        for (QTextBlock b = c.text_donnees_serie->document()->begin(); b.isValid(); b = b.next())
            r.contenu << b.text();
        waitpid(appareil, nullptr, 0);
    }
    close(maitre);
    return r;
}

struct Repos
{
    double panneau = 0; // share of a core, median over the windows
    double plancher = 0;
};

// Idle with the port open and nobody writing: nothing of the benchmark runs
// per tick. Windows of the panel as built alternate with windows where its
// timer fires into an empty slot, the floor of waking five times a second on
// this machine, so both see the same load from the rest of the machine.
Repos mesurer_repos(long secondes)
{
    int maitre = -1;
    const QString chemin = ouvrir_pty(maitre);

    constexpr int fenetre_ms = 2000;
    std::vector<double> parts[2];
    {
        MonIHM w;
        w.selection_port(chemin);
        QEventLoop attente;
        QTimer::singleShot(700, &attente, &QEventLoop::quit); // past the identification request
        attente.exec();
        QTimer *timer = child<QTimer>(w, QStringLiteral("minuterie_lecture"));
        QObject::disconnect(timer, &QTimer::timeout, &w, &MonIHM::lire_serie);
        const long fenetres = qMax(1L, secondes * 1000 / fenetre_ms);
        for (long f = 0; f < 2 * fenetres; ++f) {
            const bool panneau = f % 2 == 0;
            const QMetaObject::Connection tick =
                panneau ? QObject::connect(timer, &QTimer::timeout, &w, &MonIHM::lire_serie)
                        : QObject::connect(timer, &QTimer::timeout, timer, [] {});
            const double cpu_debut = cpu_us();
            const double debut = maintenant_us();
            QEventLoop boucle;
            QTimer::singleShot(fenetre_ms, &boucle, &QEventLoop::quit);
            boucle.exec();
            parts[panneau ? 0 : 1].push_back((cpu_us() - cpu_debut) / (maintenant_us() - debut));
            QObject::disconnect(tick);
        }
        if (!w.lien().est_connecte())
            std::fprintf(stderr, "link closed during the idle run\n");
    }
    close(maitre);
    return Repos{mediane(parts[0]), mediane(parts[1])};
}

struct Rondes
{
    long rss_apres_cent = 0;
    long rss_fin = 0;
    long tas_apres_cent = 0;
    long tas_fin = 0;
    double duree_us = 0;
};

// One operator round, by pointer and keyboard: Start in speed mode, the
// direction toggle, Stop, then a command typed on the command line and sent
// with Enter. The ticks that fell due meanwhile run in between, as they would.
void ronde_operateur(const WindowControls &c, long n)
{
    QTest::mouseClick(c.bouton_start, Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(c.bouton_rotation, Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(c.bouton_stop, Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(c.line_commande, Qt::LeftButton);
    QTest::keyClicks(c.line_commande, QStringLiteral("Q%1").arg(n));
    QTest::keyClick(c.line_commande, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Resident memory after the first 100 rounds and after all of them, while
// the device streams at the line rate.
Rondes mesurer_rondes(long rondes)
{
    int maitre = -1;
    const QString chemin = ouvrir_pty(maitre);

    Rondes r;
    {
        MonIHM w;
        w.selection_port(chemin);
        const pid_t appareil = lancer_programme({"--device-rounds", std::to_string(maitre)});
        QEventLoop attente;
        QTimer::singleShot(700, &attente, &QEventLoop::quit); // past the identification request
        attente.exec();
        const WindowControls c(w);
        const double debut = maintenant_us();
        for (long n = 1; n <= rondes; ++n) {
            ronde_operateur(c, n);
            if (n == qMin(100L, rondes)) {
                r.rss_apres_cent = rss_kib();
                r.tas_apres_cent = tas_kib();
            }
        }
        r.duree_us = maintenant_us() - debut;
        r.rss_fin = rss_kib();
        r.tas_fin = tas_kib();
        if (!w.lien().est_connecte())
            std::fprintf(stderr, "link closed during the rounds\n");
        kill(appareil, SIGTERM);
        waitpid(appareil, nullptr, 0);
    }
    close(maitre);
    return r;
}

struct Phase
{
    double tick_max_ms = 0;    // longest poll tick: cutting, entries, layout, scroll
    double attente_max_ms = 0; // longest the event loop kept a 5 ms timer waiting
    double cpu_us = 0;
    double duree_us = 0;
    long lignes = 0;
};

struct ResultatCorpus
{
    Phase plein;
    Phase debit;
    bool complet = false; // 200 entries kept, the last one the sentinel
};

// One window fed a corpus: 200 lines at full speed fill the monitor, then a
// corpus line and a short line come one after the other at the line rate.
ResultatCorpus mesurer_corpus(int corpus, long secondes)
{
    int maitre = -1;
    const QString chemin = ouvrir_pty(maitre);

    ResultatCorpus r;
    {
        MonIHM w;
        w.selection_port(chemin);
        QEventLoop attente;
        QTimer::singleShot(700, &attente, &QEventLoop::quit); // past the identification request
        attente.exec();
        w.effacer_donnees_serie();

        Phase *phase = &r.plein;
        double cpu_debut = cpu_us();
        double debut = maintenant_us();
        double part_repos = 0;
        const auto clore = [&] {
            phase->duree_us = maintenant_us() - debut;
            phase->cpu_us = cpu_us() - cpu_debut - part_repos * phase->duree_us;
        };

        QEventLoop boucle;
        QTimer *timer = child<QTimer>(w, QStringLiteral("minuterie_lecture"));
        QObject::disconnect(timer, &QTimer::timeout, &w, &MonIHM::lire_serie);
        const TerminalSerie *moniteur = child<TerminalSerie>(w, QStringLiteral("text_donnees_serie"));
        const QString fin = QStringLiteral("RX: ") + QLatin1String(sentinelle);
        const QString marque = QStringLiteral("RX: ") + QLatin1String(marque_phase);
        QObject::connect(timer, &QTimer::timeout, &boucle, [&] {
            const double t0 = maintenant_us();
            w.lire_serie();
            phase->tick_max_ms = std::max(phase->tick_max_ms, (maintenant_us() - t0) / 1e3);
            QTextDocument *doc = moniteur->document();
            const QString derniere = doc->lastBlock().text();
            if (phase == &r.plein && derniere == marque) {
                clore();
                phase->lignes = 200;
                phase = &r.debit;
                cpu_debut = cpu_us();
                debut = maintenant_us();
            } else if (derniere == fin || !w.lien().est_connecte()) {
                clore();
                // "RX: POS 000000NN ..." before the sentinel: NN + 1 pairs of lines.
                phase->lignes = 2 * (doc->lastBlock().previous().text().mid(8, 8).toLong() + 1);
                r.complet = doc->blockCount() == TerminalSerie::paragraphes_max && derniere == fin;
                boucle.quit();
            }
        });
        // How long a key press would wait: the lateness of a 5 ms timer.
        QTimer sonde;
        sonde.setTimerType(Qt::PreciseTimer);
        double precedent = maintenant_us();
        // A wait counts for the phase in which it began.
        Phase *phase_sonde = phase;
        QObject::connect(&sonde, &QTimer::timeout, &boucle, [&] {
            const double maintenant = maintenant_us();
            phase_sonde->attente_max_ms = std::max(phase_sonde->attente_max_ms, (maintenant - precedent) / 1e3 - 5);
            precedent = maintenant;
            phase_sonde = phase;
        });
        sonde.start(5);
        // What the panel and the probe cost with nothing arriving, taken off
        // the CPU of each phase.
        {
            QEventLoop repos;
            QTimer::singleShot(2000, &repos, &QEventLoop::quit);
            const double cpu_repos = cpu_us();
            const double debut_repos = maintenant_us();
            repos.exec();
            part_repos = (cpu_us() - cpu_repos) / (maintenant_us() - debut_repos);
            r.plein = Phase{};
        }
        cpu_debut = cpu_us();
        debut = maintenant_us();
        const pid_t appareil = lancer_programme(
            {"--corpus-device", std::to_string(maitre), std::to_string(corpus), std::to_string(secondes)});
        boucle.exec();
        if (!w.lien().est_connecte())
            std::fprintf(stderr, "link closed during the run\n");
        waitpid(appareil, nullptr, 0);
    }
    close(maitre);
    return r;
}

// The offscreen platform warns at each change of the window's size limits,
// which every Start and Stop makes: the rounds would bury the figures in it.
void filtrer_messages(QtMsgType type, const QMessageLogContext &contexte, const QString &message)
{
    if (message != QLatin1String("This plugin does not support propagateSizeHints()"))
        message_suivant(type, contexte, message);
}

long argument(const QStringList &args, const QString &nom, long defaut)
{
    const int i = args.indexOf(nom);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toLong() : defaut;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 6 && std::strcmp(argv[1], "--device") == 0)
        return ecrire_flux(std::atoi(argv[2]), Flux{std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5])});
    if (argc == 3 && std::strcmp(argv[1], "--device-rounds") == 0)
        return jouer_appareil_rondes(std::atoi(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "--corpus-device") == 0)
        return ecrire_corpus(std::atoi(argv[2]), std::atoi(argv[3]), std::atol(argv[4]));
    message_suivant = qInstallMessageHandler(filtrer_messages);
    QApplication app(argc, argv);
    programme = QCoreApplication::applicationFilePath().toStdString();
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help"))) {
        std::printf(
            "usage: kvr-bench-moniteur [--lines N] [--literal-lines N] [--rate-seconds N]\n"
            "                          [--idle-seconds N] [--memory-lines N] [--ecu-every N] [--rounds N]\n"
            "                          [--corpus-seconds N] [--no-blink]\n"
            "  --lines N          flood lines for the tick as built (default 100000)\n"
            "  --literal-lines N  flood lines for the line-by-line reading (default 5000)\n"
            "  --rate-seconds N   length of the 1000 lines/s run (default 10)\n"
            "  --idle-seconds N   idle time of the panel, port open, and as much of the yardstick (default 20)\n"
            "  --memory-lines N   lines of the memory run (default 1000000, 0 skips it)\n"
            "  --ecu-every N      an identification reply every N flood lines (default 25000)\n"
            "  --rounds N         operator rounds of the memory run (default 2000, about 11 minutes; 0 skips it)\n"
            "  --corpus-seconds N length of the line-rate run of each costly corpus (default 10, 0 skips them)\n"
            "  --no-blink         no blinking text cursor (its repaints count in the idle figure)\n"
            "The 1000 lines/s run has an identification reply every 1000 lines.\n");
        return 0;
    }
    QDir::setCurrent(QStringLiteral(KVR_DATA_DIR));
    // The command line's blinking cursor repaints twice a second; this shows
    // what the panel costs without it.
    if (args.contains(QStringLiteral("--no-blink")))
        QApplication::setCursorFlashTime(0);
    // The window's own console lines would only add noise to the figures.
    FILE *sortie = fdopen(dup(fileno(stdout)), "w");
    if (!sortie || !std::freopen("/dev/null", "w", stdout))
        return 1;
    setvbuf(sortie, nullptr, _IOLBF, 0);

    const long lignes = argument(args, QStringLiteral("--lines"), 100000);
    const long litterales = argument(args, QStringLiteral("--literal-lines"), 5000);
    const long secondes = argument(args, QStringLiteral("--rate-seconds"), 10);
    const long repos = argument(args, QStringLiteral("--idle-seconds"), 20);
    const long memoire = argument(args, QStringLiteral("--memory-lines"), 1000000);
    const long ecu = argument(args, QStringLiteral("--ecu-every"), 25000);
    const long rondes = argument(args, QStringLiteral("--rounds"), 2000);
    const long secondes_corpus = argument(args, QStringLiteral("--corpus-seconds"), 10);

    std::fprintf(sortie,
                 "flood (lines of 25 bytes written in 64 KiB chunks, an identification reply every %ld lines):\n", ecu);
    const Resultat a = mesurer(false, Flux{lignes, ecu, 0});
    const Resultat b = mesurer(true, Flux{litterales, qMin(ecu, litterales / 4), 0});
    std::fprintf(sortie, "  (a) as built:            %8.2f us CPU per line (%ld lines, %.1f s)\n", a.us_par_ligne,
                 lignes, a.duree_us / 1e6);
    std::fprintf(sortie, "  (b) line by line, undo:  %8.2f us CPU per line (%ld lines, %.1f s)\n", b.us_par_ligne,
                 litterales, b.duree_us / 1e6);
    std::fprintf(sortie, "  (b) / (a):               %8.1f\n", b.us_par_ligne / a.us_par_ligne);
    const Resultat a_meme = mesurer(false, Flux{litterales, qMin(ecu, litterales / 4), 0});
    std::fprintf(sortie, "  final monitor of (a) and (b) on the same %ld lines: %s\n", litterales,
                 a_meme.contenu == b.contenu ? "identical" : "DIFFERENT");

    if (secondes > 0) {
        const long n = 1000 * secondes;
        const Resultat ra = mesurer(false, Flux{n, 1000, 1000});
        const Resultat rb = mesurer(true, Flux{n, 1000, 1000});
        std::fprintf(sortie, "1000 lines/s for %ld s:\n", secondes);
        std::fprintf(sortie, "  (a) as built:            %8.2f us CPU per line, %6.2f %% of a core\n", ra.us_par_ligne,
                     100 * ra.part_coeur);
        std::fprintf(sortie, "  (b) line by line, undo:  %8.2f us CPU per line, %6.2f %% of a core\n", rb.us_par_ligne,
                     100 * rb.part_coeur);
        std::fprintf(sortie, "  (b) / (a):               %8.1f\n", rb.us_par_ligne / ra.us_par_ligne);
    }
    if (repos > 0) {
        const Repos r = mesurer_repos(repos);
        std::fprintf(sortie, "idle, port open, no traffic, %ld s in 2 s windows (medians):\n", 2 * repos);
        std::fprintf(sortie, "  as built:                %8.3f %% of a core\n", 100 * r.panneau);
        std::fprintf(sortie, "  empty 200 ms timer:      %8.3f %% of a core (waking five times a second here)\n",
                     100 * r.plancher);
    }
    if (secondes_corpus > 0) {
        std::fprintf(sortie,
                     "costly lines of about 8 KiB: 200 at full speed fill the monitor, then a costly line and a short\n"
                     "line one after the other at 115200 baud (%ld bytes/s) for %ld s:\n"
                     "(CPU above what the panel and the 5 ms probe of the wait take at rest)\n"
                     "                                longest tick  longest wait  CPU per line  share of a core\n",
                     octets_par_seconde_ligne, secondes_corpus);
        for (int corpus = 0; corpus < nombre_corpus; ++corpus) {
            const ResultatCorpus c = mesurer_corpus(corpus, secondes_corpus);
            std::fprintf(sortie, "  %s%s\n", noms_corpus[corpus], c.complet ? "" : " (MONITOR NOT AS EXPECTED)");
            for (const auto &[nom, p] : {std::pair<const char *, const Phase &>{"full speed", c.plein},
                                         std::pair<const char *, const Phase &>{"line rate", c.debit}}) {
                std::fprintf(sortie, "    %-12s %4ld lines  %8.1f ms   %8.1f ms  %9.0f us  %8.1f %%\n", nom, p.lignes,
                             p.tick_max_ms, p.attente_max_ms, p.cpu_us / double(qMax(1L, p.lignes)),
                             100 * p.cpu_us / qMax(1.0, p.duree_us));
            }
        }
    }
    if (memoire > 0) {
        const Resultat m = mesurer(false, Flux{memoire, 0, 0});
        std::fprintf(sortie, "memory: %ld KiB after the first 1000 lines, %ld KiB after %ld lines (%+ld KiB)\n",
                     m.rss_apres_mille, m.rss_fin, memoire, m.rss_fin - m.rss_apres_mille);
    }
    if (rondes > 0) {
        const Rondes r = mesurer_rondes(rondes);
        std::fprintf(sortie, "memory: %ld KiB after 100 operator rounds, %ld KiB after %ld rounds (%+ld KiB)\n",
                     r.rss_apres_cent, r.rss_fin, rondes, r.rss_fin - r.rss_apres_cent);
        std::fprintf(sortie, "  heap in use: %ld KiB, then %ld KiB (%+ld KiB); %.0f s of rounds\n", r.tas_apres_cent,
                     r.tas_fin, r.tas_fin - r.tas_apres_cent, r.duree_us / 1e6);
    }
    std::fclose(sortie);
    return 0;
}
