// The panel's cost of received lines, side by side: a flood, 1 line/ms with
// the window shown and minimised, idle with the port open, and the memory
// after a long flood. Each program is a process of its own fed through a
// pseudo-terminal, started afresh for each figure, the programs taking turns
// round by round so that all see the same machine: this build of kvr-hmi, the
// build given with --baseline, and the floors, `cat` reading the same bytes
// and the minimal maximised window. Each figure is printed with its ratio to
// its floor and to the baseline. Figures only: nothing here passes or fails.
//
// A panel is driven by the kvrpilote plugin (pilote.cpp), which chooses the
// port, starts the motor, and measures the CPU time of the whole process,
// every thread of it, from its readiness on.
#include "mesure.h"
#include "raw_pty.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace {

const char *const sentinelle = "FIN-DU-BANC";
// A run that has not ended by then is taken as hung.
constexpr double delai_max_us = 300e6;

enum class Genre { Panneau, Cat, Minimal };

struct Programme
{
    std::string nom;
    std::string chemin;
    Genre genre;
};

struct Scenario
{
    long lignes = 0;             // lines of 25 bytes
    long lignes_par_seconde = 0; // 0: as fast as the pseudo-terminal takes them
    long ecu_tous_les = 0;       // an identification reply every so many lines (0: none)
    long secondes = 0;           // idle: how long, with nothing sent
    bool minimise = false;
};

struct Figure
{
    bool ok = false;
    double cpu_us = 0;
    double duree_us = 0;
    long rss_pret_kib = 0;
    long rss_fin_kib = 0;
    std::string erreur;
};

std::string flux_de(const Scenario &s)
{
    std::string octets;
    octets.reserve(size_t(s.lignes) * 26 + 64);
    char ligne[64];
    for (long i = 0; i < s.lignes; ++i) {
        if (s.ecu_tous_les > 0 && i % s.ecu_tous_les == s.ecu_tous_les / 2)
            octets += (i / s.ecu_tous_les) % 2 ? "ECU: KVR-20\r\n" : "ECU: KVR-75\r\n";
        std::snprintf(ligne, sizeof ligne, "POS %08ld SPD 0250 T+25\r\n", i);
        octets += ligne;
    }
    return octets + sentinelle + "\r\n";
}

// What the program writes to the device is read and dropped, as a device
// would, so that its writes never wait on us.
void vider_entree(int maitre)
{
    char poubelle[4096];
    while (read(maitre, poubelle, sizeof poubelle) > 0) {
    }
}

// Writes `octets` on the non-blocking `maitre`, at the scenario's line rate
// or as fast as the reader takes them.
bool ecrire(int maitre, const std::string &octets, const Scenario &s)
{
    const double debut = maintenant_us();
    size_t fait = 0;
    size_t ligne_suivante = 0; // paced: end of the next line to release
    long lignes_lachees = 0;
    while (fait < octets.size()) {
        const double maintenant = maintenant_us();
        if (maintenant - debut > delai_max_us)
            return false;
        size_t limite = octets.size();
        int attente_ms = 100;
        if (s.lignes_par_seconde > 0) {
            // Each line at its own moment, as a device at the bench sends it.
            const double echeance = debut + double(lignes_lachees) * 1e6 / double(s.lignes_par_seconde);
            if (maintenant >= echeance && ligne_suivante <= fait) {
                const size_t fin = octets.find('\n', fait);
                ligne_suivante = fin == std::string::npos ? octets.size() : fin + 1;
                ++lignes_lachees;
            }
            limite = ligne_suivante;
            const double reste = debut + double(lignes_lachees) * 1e6 / double(s.lignes_par_seconde) - maintenant;
            // Never a wait of 0 ms while there is nothing to write: the
            // benchmark would take a core of its own.
            attente_ms = limite > fait ? 0 : std::max(1, int(std::ceil(reste / 1000)));
        }
        pollfd p{maitre, short(POLLIN | (limite > fait ? POLLOUT : 0)), 0};
        if (poll(&p, 1, attente_ms) < 0 && errno != EINTR)
            return false;
        // The reader has let the port go.
        if (p.revents & (POLLHUP | POLLERR))
            return false;
        if (p.revents & POLLIN)
            vider_entree(maitre);
        if ((p.revents & POLLOUT) && limite > fait) {
            const ssize_t n = write(maitre, octets.data() + fait, std::min<size_t>(limite - fait, 65536));
            if (n > 0)
                fait += size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
        }
    }
    return true;
}

std::vector<std::string> environnement(const std::string &repertoire_plugins, int fd, const std::string &port,
                                       const Scenario &s, long duree_ms)
{
    static const char *const nos_variables[] = {
        "QT_QPA_PLATFORM=", "QT_PLUGIN_PATH=", "QT_QPA_GENERIC_PLUGINS=", "KVR_PILOTE_FD=",
        "KVR_PILOTE_PORT=", "KVR_PILOTE_MS=",  "KVR_PILOTE_MINIMISE="};
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        bool remplacee = false;
        for (const char *debut : nos_variables)
            remplacee = remplacee || std::strncmp(*e, debut, std::strlen(debut)) == 0;
        if (!remplacee)
            env.emplace_back(*e);
    }
    std::string chemins = repertoire_plugins;
    if (const char *existants = std::getenv("QT_PLUGIN_PATH"); existants && *existants)
        chemins += std::string(":") + existants;
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("QT_PLUGIN_PATH=" + chemins);
    env.push_back("QT_QPA_GENERIC_PLUGINS=kvrpilote");
    env.push_back("KVR_PILOTE_FD=" + std::to_string(fd));
    env.push_back("KVR_PILOTE_PORT=" + port);
    env.push_back("KVR_PILOTE_MS=" + std::to_string(duree_ms));
    if (s.minimise)
        env.push_back("KVR_PILOTE_MINIMISE=1");
    return env;
}

// One line from the plugin, or empty after `delai_us`.
std::string lire_ligne(int fd, std::string &reste, double delai_us, int maitre)
{
    const double fin = maintenant_us() + delai_us;
    for (;;) {
        const size_t nl = reste.find('\n');
        if (nl != std::string::npos) {
            std::string ligne = reste.substr(0, nl);
            reste.erase(0, nl + 1);
            return ligne;
        }
        const double restant = fin - maintenant_us();
        if (restant <= 0)
            return {};
        // The master hangs up while nobody holds the port: it is only
        // emptied now and then, never waited on.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(std::min(restant / 1000, 10.0)) + 1) < 0 && errno != EINTR)
            return {};
        if (maitre >= 0)
            vider_entree(maitre);
        if (p.revents & (POLLIN | POLLHUP)) {
            char tampon[512];
            const ssize_t n = read(fd, tampon, sizeof tampon);
            if (n <= 0)
                return {};
            reste.append(tampon, size_t(n));
        }
    }
}

Figure lancer_panneau(const Programme &p, const std::string &repertoire_plugins, const std::string &repertoire,
                      const Scenario &s)
{
    Figure f;
    const RawPty pty = openRawPty(O_NONBLOCK | O_CLOEXEC);
    int tube[2] = {-1, -1};
    if (pty.master < 0 || pipe2(tube, O_CLOEXEC) != 0) {
        f.erreur = std::string("cannot prepare the run: ") + std::strerror(errno);
        return f;
    }
    const std::string port = pty.slavePath.toStdString();
    const long duree_ms = s.lignes_par_seconde > 0 ? s.lignes * 1000 / s.lignes_par_seconde : s.secondes * 1000;
    std::vector<std::string> env = environnement(repertoire_plugins, tube[1], port, s, duree_ms);
    std::vector<char *> envp;
    for (std::string &v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string journal = repertoire + "/stderr.txt";
    const int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int erreurs = open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char *const argv[] = {const_cast<char *>(p.chemin.c_str()), nullptr};

    const pid_t pid = fork();
    if (pid == 0) {
        // The plugin's end of the pipe stays open across the exec.
        if (dup2(nul, 0) < 0 || dup2(nul, 1) < 0 || dup2(erreurs, 2) < 0 || chdir(repertoire.c_str()) != 0 ||
            fcntl(tube[1], F_SETFD, 0) != 0)
            _exit(126);
        execve(p.chemin.c_str(), argv, envp.data());
        _exit(127);
    }
    close(nul);
    close(erreurs);
    close(tube[1]);
    std::string reste;
    const std::string pret = lire_ligne(tube[0], reste, 60e6, pty.master);
    if (pret != "ready") {
        f.erreur = pret.empty() ? "no readiness from the plugin (was kvrpilote loaded?)" : pret;
    } else {
        // At the line rate the plugin ends the run when its time is up,
        // whatever is left to write.
        if (s.lignes > 0 && !ecrire(pty.master, flux_de(s), s) && s.lignes_par_seconde == 0)
            f.erreur = "the panel stopped taking the flood";
        const std::string resultat = f.erreur.empty() ? lire_ligne(tube[0], reste, delai_max_us, pty.master) : "";
        std::istringstream champs(resultat);
        std::string mot;
        if (f.erreur.empty() && champs >> mot && mot == "result" &&
            champs >> f.cpu_us >> f.duree_us >> f.rss_pret_kib >> f.rss_fin_kib)
            f.ok = true;
        else if (f.erreur.empty())
            f.erreur = resultat.empty() ? "no result from the plugin" : resultat;
    }
    int statut = 0;
    if (!f.ok)
        kill(pid, SIGKILL);
    waitpid(pid, &statut, 0);
    close(tube[0]);
    close(pty.master);
    if (!f.ok) {
        std::FILE *lu = std::fopen(journal.c_str(), "r");
        char tampon[600] = {};
        if (lu) {
            const size_t n = std::fread(tampon, 1, sizeof tampon - 1, lu);
            tampon[n] = 0;
            std::fclose(lu);
            if (n > 0)
                f.erreur += std::string("; its standard error begins with:\n") + tampon;
        }
    }
    unlink(journal.c_str());
    return f;
}

// `cat` reading the same bytes from the slave side: what reading them costs
// at the least, with every wake-up the line rate brings.
Figure lancer_cat(const Programme &p, const Scenario &s)
{
    Figure f;
    const RawPty pty = openRawPty(O_NONBLOCK | O_CLOEXEC);
    const int esclave = pty.master < 0 ? -1 : open(pty.slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (esclave < 0) {
        f.erreur = std::string("cannot prepare the run: ") + std::strerror(errno);
        return f;
    }
    const int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(esclave, 0) < 0 || dup2(nul, 1) < 0)
            _exit(126);
        execl(p.chemin.c_str(), p.chemin.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(nul);
    const double debut = maintenant_us();
    bool ok = s.lignes == 0 || ecrire(pty.master, flux_de(s), s);
    // Until it has read the last byte.
    for (int attente = 0; ok; ++attente) {
        int en_attente = 0;
        if (ioctl(esclave, FIONREAD, &en_attente) != 0 || en_attente == 0)
            break;
        ok = attente < 10000;
        usleep(1000);
    }
    if (s.lignes == 0)
        usleep(useconds_t(s.secondes * 1000000));
    f.duree_us = maintenant_us() - debut;
    kill(pid, SIGTERM);
    int statut = 0;
    rusage usage{};
    wait4(pid, &statut, 0, &usage);
    close(esclave);
    close(pty.master);
    f.ok = ok;
    if (!ok)
        f.erreur = "cat did not take the bytes";
    f.cpu_us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    f.rss_fin_kib = usage.ru_maxrss;
    return f;
}

long argument(int argc, char *argv[], const char *nom, long defaut)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], nom) == 0)
            return std::strtol(argv[i + 1], nullptr, 10);
    return defaut;
}

const char *argument_texte(int argc, char *argv[], const char *nom)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], nom) == 0)
            return argv[i + 1];
    return nullptr;
}

// A build directory holds the program at its top; a program is taken as is.
std::string programme_de(const std::string &chemin)
{
    struct stat info
    {
    };
    if (stat(chemin.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return chemin + "/kvr-hmi";
    return chemin;
}

std::string charge_moyenne()
{
    std::FILE *f = std::fopen("/proc/loadavg", "r");
    char tampon[64] = {};
    if (f) {
        if (!std::fgets(tampon, sizeof tampon, f))
            tampon[0] = 0;
        std::fclose(f);
    }
    std::string texte = tampon;
    while (!texte.empty() && texte.back() == '\n')
        texte.pop_back();
    return texte;
}

struct Mesure
{
    std::string titre;
    std::string unite;
    Scenario scenario;
    // The programs measured, in the order of each round.
    std::vector<const Programme *> programmes;
    // What is compared: a figure from one run.
    double (*valeur)(const Figure &, const Scenario &);
    const char *format;
};

double par_ligne(const Figure &f, const Scenario &s)
{
    return f.cpu_us / double(s.lignes + 1);
}

double part_coeur(const Figure &f, const Scenario &)
{
    return 100 * f.cpu_us / f.duree_us;
}

double memoire(const Figure &f, const Scenario &)
{
    return f.rss_fin_kib / 1024.0;
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: kvr-bench-flux [--baseline BUILD] [--rounds N] [--lines N] [--rate-seconds N]\n"
                "                      [--idle-seconds N] [--memory-lines N]\n"
                "  --baseline BUILD  a build directory of kvr-hmi (or the program itself) to compare with\n"
                "  --rounds N        rounds, each program once per round (default 3)\n"
                "  --lines N         flood lines of 25 bytes (default 100000, 0 skips the flood)\n"
                "  --rate-seconds N  length of the 1 line/ms runs, shown and minimised (default 10, 0 skips them)\n"
                "  --idle-seconds N  length of the idle runs, port open (default 10, 0 skips them)\n"
                "  --memory-lines N  lines of the memory run, one round (default 1000000, 0 skips it)\n"
                "Floors: cat reading the same bytes (flood, line rate), the minimal maximised window (idle,\n"
                "memory). The flood has an identification reply every 25000 lines, the line rate every 1000.\n");
            return 0;
        }
    }
    const long tours = std::max(1L, argument(argc, argv, "--rounds", 3));
    const long lignes = argument(argc, argv, "--lines", 100000);
    const long secondes = argument(argc, argv, "--rate-seconds", 10);
    const long repos = argument(argc, argv, "--idle-seconds", 10);
    const long memoire_lignes = argument(argc, argv, "--memory-lines", 1000000);
    const char *base = argument_texte(argc, argv, "--baseline");

    const Programme courant{"kvr-hmi", KVR_PROGRAM, Genre::Panneau};
    const Programme reference{"baseline", base ? programme_de(base) : "", Genre::Panneau};
    const Programme chat{"cat", "/bin/cat", Genre::Cat};
    const Programme minimal{"minimal", KVR_MINIMAL_PROGRAM, Genre::Minimal};
    std::vector<const Programme *> tous{&courant, &chat, &minimal};
    if (base)
        tous.push_back(&reference);
    for (const Programme *p : tous) {
        if (access(p->chemin.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "kvr-bench-flux: %s: %s\n", p->chemin.c_str(), std::strerror(errno));
            return 1;
        }
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string modele = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvr-bench-flux.XXXXXX";
    if (!mkdtemp(modele.data())) {
        std::perror("kvr-bench-flux: mkdtemp");
        return 1;
    }
    const std::string repertoire = modele;
    signal(SIGPIPE, SIG_IGN);

    std::vector<const Programme *> panneaux{&courant};
    if (base)
        panneaux.push_back(&reference);
    const auto avec = [&](const Programme *plancher) {
        std::vector<const Programme *> liste{plancher};
        liste.insert(liste.end(), panneaux.begin(), panneaux.end());
        return liste;
    };

    std::vector<Mesure> mesures;
    if (lignes > 0)
        mesures.push_back({"flood: " + std::to_string(lignes) + " lines of 25 bytes as fast as they are taken",
                           "us CPU per line", Scenario{lignes, 0, 25000, 0, false}, avec(&chat), par_ligne, "%9.3f"});
    if (secondes > 0) {
        const Scenario shown{1000 * secondes, 1000, 1000, 0, false};
        Scenario minimised = shown;
        minimised.minimise = true;
        std::vector<const Programme *> liste = avec(&chat);
        mesures.push_back({"1 line/ms for " + std::to_string(secondes) + " s, window shown", "% of a core", shown,
                           liste, part_coeur, "%9.2f"});
        mesures.push_back({"1 line/ms for " + std::to_string(secondes) + " s, window minimised", "% of a core",
                           minimised, panneaux, part_coeur, "%9.2f"});
    }
    if (repos > 0)
        mesures.push_back({"idle for " + std::to_string(repos) + " s, port open, nothing received", "% of a core",
                           Scenario{0, 0, 0, repos, false}, avec(&minimal), part_coeur, "%9.3f"});
    if (memoire_lignes > 0)
        mesures.push_back({"memory after a flood of " + std::to_string(memoire_lignes) + " lines", "MiB resident",
                           Scenario{memoire_lignes, 0, 0, 0, false}, panneaux, memoire, "%9.1f"});

    std::printf("kvr-hmi:  %s\n", courant.chemin.c_str());
    if (base)
        std::printf("baseline: %s\n", reference.chemin.c_str());
    std::printf("offscreen platform, %ld rounds, programs alternating within each round, load average %s\n", tours,
                charge_moyenne().c_str());

    std::map<std::string, std::vector<double>> resultats;
    for (const Mesure &m : mesures) {
        const long n_tours = m.valeur == memoire ? 1 : tours;
        std::printf("\n%s (%s)\n  %6s", m.titre.c_str(), m.unite.c_str(), "round");
        for (const Programme *p : m.programmes)
            std::printf("%12s", p->nom.c_str());
        std::printf("\n");
        std::map<const Programme *, std::vector<double>> valeurs;
        for (long tour = 1; tour <= n_tours; ++tour) {
            std::printf("  %6ld", tour);
            for (const Programme *p : m.programmes) {
                // The minimal window has no port to choose.
                Scenario s = m.scenario;
                const Figure f = p->genre == Genre::Cat ? lancer_cat(*p, s)
                                 : p->genre == Genre::Minimal
                                     ? lancer_panneau(*p, std::string(KVR_PILOTE_PLUGIN_DIR), repertoire,
                                                      Scenario{0, 0, 0, s.lignes > 0 ? 1 : s.secondes, false})
                                     : lancer_panneau(*p, std::string(KVR_PILOTE_PLUGIN_DIR), repertoire, s);
                if (!f.ok) {
                    std::printf("   failed\n");
                    std::fprintf(stderr, "kvr-bench-flux: %s, %s, round %ld: %s\n", p->nom.c_str(), m.titre.c_str(),
                                 tour, f.erreur.c_str());
                    rmdir(repertoire.c_str());
                    return 1;
                }
                const double v =
                    p->genre == Genre::Minimal && m.valeur == memoire ? f.rss_fin_kib / 1024.0 : m.valeur(f, s);
                valeurs[p].push_back(v);
                std::printf("   ");
                std::printf(m.format, v);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        std::printf("  %6s", "median");
        for (const Programme *p : m.programmes) {
            std::printf("   ");
            std::printf(m.format, mediane(valeurs[p]));
        }
        std::printf("\n");
        const double ici = mediane(valeurs[&courant]);
        const Programme *plancher = m.programmes.front()->genre == Genre::Panneau ? nullptr : m.programmes.front();
        if (plancher)
            std::printf("  kvr-hmi / %s: %.2f\n", plancher->nom.c_str(), ici / mediane(valeurs[plancher]));
        if (base) {
            const double avant = mediane(valeurs[&reference]);
            if (plancher)
                std::printf("  baseline / %s: %.2f\n", plancher->nom.c_str(), avant / mediane(valeurs[plancher]));
            std::printf("  kvr-hmi / baseline: %.3f\n", ici / avant);
        }
        resultats[m.titre] = {ici};
        if (base)
            resultats[m.titre].push_back(mediane(valeurs[&reference]));
    }
    // The minimised window against the shown one, in each build.
    if (secondes > 0) {
        const std::string shown = "1 line/ms for " + std::to_string(secondes) + " s, window shown";
        const std::string minimised = "1 line/ms for " + std::to_string(secondes) + " s, window minimised";
        std::printf("\nminimised / shown: kvr-hmi %.2f", resultats[minimised][0] / resultats[shown][0]);
        if (base)
            std::printf(", baseline %.2f", resultats[minimised][1] / resultats[shown][1]);
        std::printf("\n");
    }
    rmdir(repertoire.c_str());
    return 0;
}
