// Pastes a long script into the command line of the shown window and sends
// it to a pseudo-terminal, then prints how long the window was held: the
// paste, Enter, the longest stall of the event loop while the commands go out,
// and how long an Escape pressed meanwhile takes to get "$O0" to the device.
// Figures only: nothing here passes or fails.
#include "ihm.h"
#include "mesure.h"
#include "raw_pty.h"
#include "window_controls.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

QtMessageHandler message_suivant = nullptr;

void filtrer_messages(QtMsgType type, const QMessageLogContext &contexte, const QString &message)
{
    if (message != QLatin1String("This plugin does not support propagateSizeHints()"))
        message_suivant(type, contexte, message);
}

// The device: a thread that reads the master side as fast as it comes and
// stamps each read.
class Appareil
{
public:
    explicit Appareil(int maitre) : m_maitre(maitre)
    {
        m_lecteur = std::thread([this] {
            char tampon[65536];
            while (!m_fin) {
                pollfd p{m_maitre, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                    continue;
                const ssize_t n = read(m_maitre, tampon, sizeof tampon);
                if (n <= 0)
                    continue;
                const std::lock_guard<std::mutex> verrou(m_verrou);
                m_recu.append(tampon, size_t(n));
                m_lectures.push_back({maintenant_ns(), m_recu.size()});
            }
        });
    }
    ~Appareil()
    {
        m_fin = true;
        m_lecteur.join();
    }
    Appareil(const Appareil &) = delete;
    Appareil &operator=(const Appareil &) = delete;

    std::string recu()
    {
        const std::lock_guard<std::mutex> verrou(m_verrou);
        return m_recu;
    }
    // When the read that completed the first `aiguille` at or after `depuis`
    // returned; -1 while it has not come.
    long long arrivee(const std::string &aiguille, size_t depuis = 0)
    {
        const std::lock_guard<std::mutex> verrou(m_verrou);
        const size_t trouve = m_recu.find(aiguille, depuis);
        if (trouve == std::string::npos)
            return -1;
        for (const Lecture &l : m_lectures) {
            if (l.fin >= trouve + aiguille.size())
                return l.ns;
        }
        return -1;
    }

private:
    struct Lecture
    {
        long long ns;
        size_t fin; // size of everything received once this read was in
    };
    int m_maitre;
    std::thread m_lecteur;
    std::atomic<bool> m_fin{false};
    std::mutex m_verrou;
    std::string m_recu;
    std::vector<Lecture> m_lectures;
};

// Runs the event loop until `fait` holds or `delai_ms` has passed, and gives
// the longest gap between two turns of a 1 ms probe timer meanwhile.
template <class Condition> double boucler(Condition fait, int delai_ms)
{
    QEventLoop boucle;
    QTimer sonde;
    sonde.setInterval(1);
    long long precedent = maintenant_ns();
    double pire_ms = 0;
    const long long limite = precedent + delai_ms * 1000000LL;
    QObject::connect(&sonde, &QTimer::timeout, &boucle, [&] {
        const long long t = maintenant_ns();
        pire_ms = std::max(pire_ms, (t - precedent) / 1e6);
        precedent = t;
        if (fait() || t > limite)
            boucle.quit();
    });
    sonde.start();
    boucle.exec();
    return pire_ms;
}

QString script(int lignes)
{
    QStringList commandes;
    for (int i = 0; i < lignes - 1; ++i)
        commandes.append(QStringLiteral("$C%1").arg(10000 + i));
    commandes.append(QStringLiteral("$O0"));
    return commandes.join(QStringLiteral("\r\n"));
}

struct Mesure
{
    double collage_ms = 0;
    double entree_ms = 0;
    double envoi_ms = 0;
    double arret_pire_ms = 0; // longest stall of the loop while sending
    double echap_ms = -1;     // Escape to "$O0" at the device
    long gardees = 0;         // commands the line held
    long apres_arret = -1;    // pasted commands the device got after "$O0"
    QString derniere_entree;
};

Mesure mesurer(int lignes, bool echap)
{
    const RawPty pty = openRawPty(O_CLOEXEC);
    if (pty.master < 0) {
        std::perror("openpty");
        std::exit(1);
    }
    Mesure r;
    {
        Appareil appareil(pty.master);
        MonIHM w;
        const WindowControls c(w);
        w.activateWindow();
        w.selection_port(pty.slavePath);
        boucler([] { return false; }, 700); // past the identification request
        if (echap) {
            c.bouton_start->click();
            boucler([] { return false; }, 50);
        }
        const size_t debut = appareil.recu().size();

        QGuiApplication::clipboard()->setText(script(lignes));
        c.line_commande->setFocus();
        c.line_commande->selectAll();
        long long t = maintenant_ns();
        QTest::keySequence(c.line_commande, QKeySequence::Paste);
        r.collage_ms = (maintenant_ns() - t) / 1e6;
        const QStringList gardees = c.line_commande->text().split(QRegularExpression(QStringLiteral("[\r\n]+")));
        r.gardees = gardees.size();
        const std::string derniere = gardees.last().toStdString() + "\r\n";

        long long touche = -1;
        if (echap) {
            // The key comes through the event loop 100 ms after Enter, as an
            // operator's key would; it counts from when it was pressed, not
            // from when the window got to it.
            touche = maintenant_ns() + 100 * 1000000LL;
            QTimer::singleShot(100, &w, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
        }
        t = maintenant_ns();
        QTest::keyClick(c.line_commande, Qt::Key_Return);
        r.entree_ms = (maintenant_ns() - t) / 1e6;
        r.arret_pire_ms = boucler(
            [&] {
                return echap ? maintenant_ns() > touche && appareil.arrivee("$O0\r\n", debut) >= 0
                             : appareil.arrivee(derniere, debut) >= 0;
            },
            30000);
        if (echap) {
            const long long arrivee = appareil.arrivee("$O0\r\n", debut);
            r.echap_ms = arrivee >= 0 ? (arrivee - touche) / 1e6 : -1;
            boucler([] { return false; }, 300);
            const std::string recu = appareil.recu();
            const size_t arret = recu.find("$O0\r\n", debut);
            if (arret != std::string::npos) {
                r.apres_arret = 0;
                for (size_t p = recu.find("$C", arret); p != std::string::npos; p = recu.find("$C", p + 1))
                    ++r.apres_arret;
            }
        } else {
            r.envoi_ms = (appareil.arrivee(derniere, debut) - t) / 1e6;
        }
        r.derniere_entree = c.text_donnees_serie->document()->lastBlock().text();
    }
    close(pty.master);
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
    message_suivant = qInstallMessageHandler(filtrer_messages);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help"))) {
        std::printf("usage: kvr-bench-collage [--lines N] [--rounds N]\n"
                    "  --lines N   lines of the pasted script, the last one \"$O0\" (default 10000)\n"
                    "  --rounds N  rounds of each measurement; medians are printed (default 5)\n");
        return 0;
    }
    QDir::setCurrent(QStringLiteral(KVR_DATA_DIR));
    // The window's own console lines would only add noise to the figures.
    FILE *sortie = fdopen(dup(fileno(stdout)), "w");
    if (!sortie || !std::freopen("/dev/null", "w", stdout))
        return 1;
    setvbuf(sortie, nullptr, _IOLBF, 0);

    const int lignes = int(argument(args, QStringLiteral("--lines"), 10000));
    const long rondes = argument(args, QStringLiteral("--rounds"), 5);

    std::vector<double> collage, entree, envoi, pire, echap, pire_echap;
    Mesure m;
    Mesure e;
    for (long i = 0; i < rondes; ++i) {
        m = mesurer(lignes, false);
        collage.push_back(m.collage_ms);
        entree.push_back(m.entree_ms);
        envoi.push_back(m.envoi_ms);
        pire.push_back(m.arret_pire_ms);
        e = mesurer(lignes, true);
        echap.push_back(e.echap_ms);
        pire_echap.push_back(e.arret_pire_ms);
    }
    std::fprintf(sortie, "a %d-line script pasted into the command line, sent with Enter (medians of %ld rounds):\n",
                 lignes, rondes);
    std::fprintf(sortie, "  commands the line held:           %8ld\n", m.gardees);
    std::fprintf(sortie, "  the paste held the window:        %8.1f ms\n", mediane(collage));
    std::fprintf(sortie, "  Enter held the window:            %8.1f ms\n", mediane(entree));
    std::fprintf(sortie, "  longest stall while sending:      %8.1f ms\n", mediane(pire));
    std::fprintf(sortie, "  Enter to the last command:        %8.1f ms\n", mediane(envoi));
    std::fprintf(sortie, "  monitor's last entry:             %s\n", qPrintable(m.derniere_entree));
    std::fprintf(sortie, "motor running, Escape 100 ms after Enter:\n");
    std::fprintf(sortie, "  Escape to \"$O0\" at the device:    %8.1f ms\n", mediane(echap));
    std::fprintf(sortie, "  longest stall until then:         %8.1f ms\n", mediane(pire_echap));
    std::fprintf(sortie, "  pasted commands after \"$O0\":      %8ld\n", e.apres_arret);
    std::fprintf(sortie, "  monitor's last entry:             %s\n", qPrintable(e.derniere_entree));
    std::fclose(sortie);
    return 0;
}
