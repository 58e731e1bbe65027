// Starts the minimal Qt Widgets program, kvr-hmi and, with --baseline,
// another build of kvr-hmi alternately, several times each, and prints how
// long each took from its exec to its first painted window, the medians and
// their ratios to the minimal program and to the baseline. Figures only:
// nothing here passes or fails.
//
// Both run on the offscreen platform with the kvrprobe generic plugin, which
// writes the moment of the first frame and ends the process. The start is read
// in the child right before execve, so neither fork nor the parent's own work
// is counted, only what the program does once the kernel runs it.
#include "mesure.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// A start-up that has not painted by then is taken as hung.
constexpr int delai_max_s = 60;

struct Programme
{
    const char *nom;
    const char *chemin;
};

struct Mesure
{
    bool ok = false;
    double image_ms = 0; // exec to the first painted window
    double qt_ms = 0;    // exec to the probe's loading, once the platform is up
    double cpu_ms = 0;   // user and system time of all its threads, less sensitive to a busy machine
    std::string erreur;
};

bool commence_par(const char *texte, const std::string &debut)
{
    return std::strncmp(texte, debut.c_str(), debut.size()) == 0;
}

std::vector<std::string> environnement(const std::string &fichier_sonde)
{
    static const char *const nos_variables[] = {"QT_QPA_PLATFORM", "QT_PLUGIN_PATH", "QT_QPA_GENERIC_PLUGINS",
                                                "KVR_PROBE_OUT"};
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        bool remplacee = false;
        for (const char *nom : nos_variables)
            remplacee = remplacee || commence_par(*e, std::string(nom) + '=');
        if (!remplacee)
            env.emplace_back(*e);
    }
    // Qt searches QT_PLUGIN_PATH besides its own plugin folder, where the
    // offscreen platform is: only the probe's folder needs adding.
    std::string chemins = KVR_PROBE_PLUGIN_DIR;
    if (const char *existants = std::getenv("QT_PLUGIN_PATH"); existants && *existants)
        chemins += std::string(":") + existants;
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("QT_PLUGIN_PATH=" + chemins);
    env.push_back("QT_QPA_GENERIC_PLUGINS=kvrprobe");
    env.push_back("KVR_PROBE_OUT=" + fichier_sonde);
    return env;
}

std::string fin_du_fichier(const std::string &chemin)
{
    std::ifstream entree(chemin);
    std::string tout((std::istreambuf_iterator<char>(entree)), std::istreambuf_iterator<char>());
    if (tout.size() > 600)
        tout = "..." + tout.substr(tout.size() - 600);
    return tout;
}

// Does nothing but interrupt wait4: its handler is installed without
// SA_RESTART.
void reveil(int) {}

bool attendre(pid_t pid, int &statut, rusage &usage)
{
    alarm(delai_max_s);
    const pid_t fini = wait4(pid, &statut, 0, &usage);
    alarm(0);
    return fini == pid;
}

Mesure lancer(const Programme &programme, const std::vector<char *> &envp, const std::string &repertoire,
              const std::string &fichier_sonde)
{
    Mesure mesure;
    const std::string journal = repertoire + "/stderr.txt";
    unlink(fichier_sonde.c_str());
    const int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int erreurs = open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The child writes its start here: the page stays the parent's after exec.
    void *page = mmap(nullptr, sizeof(long long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (nul < 0 || erreurs < 0 || page == MAP_FAILED) {
        mesure.erreur = std::string("cannot prepare the run: ") + std::strerror(errno);
        for (const int fd : {nul, erreurs})
            if (fd >= 0)
                close(fd);
        if (page != MAP_FAILED)
            munmap(page, sizeof(long long));
        return mesure;
    }
    auto *depart_ns = static_cast<long long *>(page);
    *depart_ns = 0;
    char *const argv[] = {const_cast<char *>(programme.chemin), nullptr};

    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(nul, 0) < 0 || dup2(nul, 1) < 0 || dup2(erreurs, 2) < 0 || chdir(repertoire.c_str()) != 0)
            _exit(126);
        *depart_ns = maintenant_ns();
        execve(programme.chemin, argv, envp.data());
        _exit(127);
    }
    close(nul);
    close(erreurs);
    if (pid < 0) {
        munmap(page, sizeof(long long));
        mesure.erreur = std::string("fork: ") + std::strerror(errno);
        return mesure;
    }

    int statut = 0;
    rusage usage{};
    if (!attendre(pid, statut, usage)) {
        kill(pid, SIGKILL);
        waitpid(pid, &statut, 0);
        mesure.erreur = "no painted window within " + std::to_string(delai_max_s) + " s";
    } else if (!WIFEXITED(statut) || WEXITSTATUS(statut) != 0) {
        mesure.erreur = WIFEXITED(statut) ? "exit status " + std::to_string(WEXITSTATUS(statut))
                                          : "killed by signal " + std::to_string(WTERMSIG(statut));
    } else {
        long long image_ns = 0;
        long long qt_ns = 0;
        std::ifstream entree(fichier_sonde);
        if (!(entree >> image_ns >> qt_ns) || *depart_ns == 0) {
            mesure.erreur = "ended without the probe's time (was kvrprobe loaded?)";
        } else {
            mesure.ok = true;
            mesure.image_ms = (image_ns - *depart_ns) / 1e6;
            mesure.qt_ms = (qt_ns - *depart_ns) / 1e6;
            mesure.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        }
    }
    munmap(page, sizeof(long long));
    if (!mesure.ok) {
        const std::string sortie = fin_du_fichier(journal);
        if (!sortie.empty())
            mesure.erreur += "; its standard error ends with:\n" + sortie;
    }
    unlink(journal.c_str());
    return mesure;
}

double mediane_des_ecarts(const std::vector<double> &fins, const std::vector<double> &debuts)
{
    std::vector<double> ecarts;
    for (size_t k = 0; k < fins.size(); ++k)
        ecarts.push_back(fins[k] - debuts[k]);
    return mediane(ecarts);
}

long argument(int argc, char *argv[], const char *nom, long defaut)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], nom) == 0)
            return std::strtol(argv[i + 1], nullptr, 10);
    return defaut;
}

std::string charge_moyenne()
{
    std::ifstream entree("/proc/loadavg");
    std::string une, cinq, quinze;
    entree >> une >> cinq >> quinze;
    return une + " " + cinq + " " + quinze;
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: kvr-bench-demarrage [--runs N] [--series N] [--baseline BUILD]\n"
                        "  --runs N          starts of each program per series, interleaved (default 9)\n"
                        "  --series N        series one after the other, the later ones warm (default 2)\n"
                        "  --baseline BUILD  a build directory of kvr-hmi (or the program itself) to compare with\n");
            return 0;
        }
    }
    const long essais = argument(argc, argv, "--runs", 9);
    const long series = argument(argc, argv, "--series", 2);
    if (essais < 1 || series < 1) {
        std::fprintf(stderr, "kvr-bench-demarrage: --runs and --series need a positive count\n");
        return 2;
    }

    std::vector<Programme> programmes = {{"minimal", KVR_MINIMAL_PROGRAM}, {"kvr-hmi", KVR_PROGRAM}};
    // Another build of the panel, started in turn with the two others.
    std::string base;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--baseline") == 0)
            base = argv[i + 1];
    if (!base.empty()) {
        struct stat info
        {
        };
        if (stat(base.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            base += "/kvr-hmi";
        programmes.push_back({"baseline", base.c_str()});
    }
    const size_t n = programmes.size();
    for (const Programme &programme : programmes) {
        if (access(programme.chemin, X_OK) != 0) {
            std::fprintf(stderr, "kvr-bench-demarrage: %s: %s\n", programme.chemin, std::strerror(errno));
            return 1;
        }
    }
    if (access(KVR_PROBE_PLUGIN_FILE, R_OK) != 0) {
        std::fprintf(stderr, "kvr-bench-demarrage: %s: %s\n", KVR_PROBE_PLUGIN_FILE, std::strerror(errno));
        return 1;
    }

    // An empty folder of our own, so neither program starts where its data is.
    const char *tmp = std::getenv("TMPDIR");
    std::string modele = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvr-bench-demarrage.XXXXXX";
    if (!mkdtemp(modele.data())) {
        std::perror("kvr-bench-demarrage: mkdtemp");
        return 1;
    }
    const std::string repertoire = modele;
    const std::string fichier_sonde = repertoire + "/probe.txt";
    std::vector<std::string> env = environnement(fichier_sonde);
    std::vector<char *> envp;
    for (std::string &variable : env)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    struct sigaction alarme = {};
    alarme.sa_handler = reveil;
    sigemptyset(&alarme.sa_mask);
    sigaction(SIGALRM, &alarme, nullptr);

    for (const Programme &programme : programmes)
        std::printf("%s: %s\n", programme.nom, programme.chemin);
    std::printf("offscreen platform, probe %s, started in %s, load average %s\n", KVR_PROBE_PLUGIN_FILE,
                repertoire.c_str(), charge_moyenne().c_str());
    std::printf("ms from execve to the first painted window; in brackets, to the platform being up "
                "(the probe loaded)\n");

    for (long serie = 1; serie <= series; ++serie) {
        std::printf("\nseries %ld of %ld%s, %ld runs each, interleaved:\n", serie, series,
                    serie == 1 ? " (the first runs may find cold caches)" : " (warm)", essais);
        std::printf("  %6s", "run");
        for (const Programme &programme : programmes)
            std::printf("%19s", programme.nom);
        std::printf("\n");
        std::vector<std::vector<double>> image(n), qt(n), cpu(n);
        for (long essai = 1; essai <= essais; ++essai) {
            std::printf("  %6ld", essai);
            for (size_t i = 0; i < n; ++i) {
                const Mesure mesure = lancer(programmes[i], envp, repertoire, fichier_sonde);
                if (!mesure.ok) {
                    // Medians over the starts that happened to work would
                    // compare different things: stop instead.
                    std::printf("  %17s\n", "failed");
                    std::fflush(stdout);
                    std::fprintf(stderr, "kvr-bench-demarrage: %s, series %ld, run %ld: %s\n", programmes[i].nom, serie,
                                 essai, mesure.erreur.c_str());
                    unlink(fichier_sonde.c_str());
                    rmdir(repertoire.c_str());
                    return 1;
                }
                std::printf("  %8.2f (%6.2f)", mesure.image_ms, mesure.qt_ms);
                image[i].push_back(mesure.image_ms);
                qt[i].push_back(mesure.qt_ms);
                cpu[i].push_back(mesure.cpu_ms);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        std::printf("  %6s", "median");
        for (size_t i = 0; i < n; ++i)
            std::printf("  %8.2f (%6.2f)", mediane(image[i]), mediane(qt[i]));
        std::printf("\n  after the platform is up (median of the differences):");
        for (size_t i = 0; i < n; ++i)
            std::printf(" %s %.2f ms", programmes[i].nom, mediane_des_ecarts(image[i], qt[i]));
        std::printf("\n  CPU time to the first window (median):");
        for (size_t i = 0; i < n; ++i)
            std::printf(" %s %.2f ms", programmes[i].nom, mediane(cpu[i]));
        std::printf("\n");
        const double m0 = mediane(image[0]);
        for (size_t i = 1; i < n; ++i)
            std::printf("  ratio of the medians, %s / minimal: %.2f (CPU %.2f)\n", programmes[i].nom,
                        mediane(image[i]) / m0, mediane(cpu[i]) / mediane(cpu[0]));
        if (n > 2)
            std::printf("  ratio of the medians, kvr-hmi / baseline: %.3f (CPU %.3f)\n",
                        mediane(image[1]) / mediane(image[2]), mediane(cpu[1]) / mediane(cpu[2]));
    }

    unlink(fichier_sonde.c_str());
    rmdir(repertoire.c_str());
    return 0;
}
