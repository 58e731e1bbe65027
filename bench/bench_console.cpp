// What a console line costs the thread that prints it, with a console that
// reads and with one that takes nothing, what the waiting lines hold then,
// and what the display rule of device text costs a line.
#include "mesure.h"
#include "texte.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <malloc.h>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int lignes_par_lot = 1000;
constexpr int lots = 50;

// Standard output goes to `fd` until the object goes.
class Sortie
{
public:
    explicit Sortie(int fd)
    {
        // Lines already queued or buffered must leave by the old descriptor, so both are emptied
        // before descriptor 1 changes hands.
        vider_console();
        std::fflush(stdout);
        _sauvee = ::dup(STDOUT_FILENO);
        ::dup2(fd, STDOUT_FILENO);
    }
    // Only the stdio buffer is flushed here: lines handed to ecrire_console must have been drained
    // with vider_console before the object goes, as both uses in main do.
    ~Sortie()
    {
        std::fflush(stdout);
        ::dup2(_sauvee, STDOUT_FILENO);
        ::close(_sauvee);
    }

private:
    int _sauvee = -1;
};

// Median over the batches of the wall time per line on the printing thread.
template <typename Ecrire> double us_par_ligne(const QString &ligne, Ecrire ecrire)
{
    std::vector<double> mesures;
    for (int lot = 0; lot < lots; ++lot) {
        const double debut = maintenant_us();
        for (int i = 0; i < lignes_par_lot; ++i)
            ecrire(ligne);
        // The clock stops before the drain below, so only the printing thread's share counts: a
        // batch of 2000 us gives 2 us per line.
        mesures.push_back((maintenant_us() - debut) / lignes_par_lot);
        // Each batch starts with the console caught up.
        vider_console();
    }
    return mediane(mesures);
}

// The yardstick for ecrire_console: flushing after every line makes the caller pay for the
// conversion and the write itself.
void ecrire_et_attendre(const QString &ligne)
{
    const QByteArray octets = ligne.toUtf8();
    std::fwrite(octets.constData(), 1, size_t(octets.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

double tas_kib()
{
    return double(mallinfo2().uordblks) / 1024;
}

} // namespace

int main()
{
    const QString ligne = QStringLiteral("Ecu détecté: KVR-20 - Vitesse max configurée: 380 rpm");
    // One byte per character in UTF-8, so 8193 bytes with the newline.
    const QString longue = QString(8 * 1024, u'x');
    const int nul = ::open("/dev/null", O_WRONLY);

    double attendu = 0;
    double confie = 0;
    {
        Sortie sortie(nul);
        attendu = us_par_ligne(ligne, ecrire_et_attendre);
        confie = us_par_ligne(ligne, ecrire_console);
    }

    // A pipe that nobody reads, filled: the console's writer stays stuck.
    int bouts[2];
    if (::pipe(bouts) != 0)
        return 1;
    ::fcntl(bouts[1], F_SETFL, ::fcntl(bouts[1], F_GETFL) | O_NONBLOCK);
    const QByteArray plein(4096, '#');
    // A non-blocking write of 4096 bytes, which Linux keeps whole in a pipe, fails once less room
    // than that is left; single bytes then fill the remainder. Blocking mode must come back
    // afterwards, or a writer would get an error instead of getting stuck.
    while (::write(bouts[1], plein.constData(), size_t(plein.size())) > 0) {
    }
    while (::write(bouts[1], plein.constData(), 1) > 0) {
    }
    ::fcntl(bouts[1], F_SETFL, ::fcntl(bouts[1], F_GETFL) & ~O_NONBLOCK);
    struct Bloquee
    {
        const QString *texte;
        double us;
        // KiB gained since before the first stuck line, so the entry for the long text includes
        // what the short one left.
        double tas;
    };
    std::vector<Bloquee> bloquees;
    double rattrape_ms = 0;
    // Declared outside the block because it can only be joined after `sortie` has gone: until then
    // standard output is itself a write end and the reader sees no end of file.
    std::thread lecteur;
    {
        Sortie sortie(bouts[1]);
        ::close(bouts[1]);
        const double tas_avant = tas_kib();
        // No vider_console between these batches: with nobody reading the pipe it would have
        // nothing to wait for but a stuck writer.
        for (const QString *texte : {&ligne, &longue}) {
            std::vector<double> mesures;
            for (int lot = 0; lot < lots; ++lot) {
                const double debut = maintenant_us();
                for (int i = 0; i < lignes_par_lot; ++i)
                    ecrire_console(*texte);
                mesures.push_back((maintenant_us() - debut) / lignes_par_lot);
            }
            bloquees.push_back({texte, mediane(mesures), tas_kib() - tas_avant});
        }
        // Read again: everything waiting comes out.
        const double debut = maintenant_us();
        // The reader has to be running before the drain below, which depends on it to make room in
        // the pipe.
        lecteur = std::thread([&] {
            char tampon[65536];
            while (::read(bouts[0], tampon, sizeof tampon) > 0) {
            }
        });
        vider_console();
        rattrape_ms = (maintenant_us() - debut) / 1e3;
    }
    // Standard output is back: the pipe's last write end has gone.
    lecteur.join();

    std::printf("a console line, on the printing thread (median of %d batches of %d lines; stuck: %d lines of "
                "each length in turn):\n",
                lots, lignes_par_lot, lots * lignes_par_lot);
    std::printf("  %5lld bytes to /dev/null, written and flushed there:   %8.2f us\n",
                static_cast<long long>(ligne.toUtf8().size()) + 1, attendu);
    std::printf("  %5lld bytes to /dev/null, handed to the console:       %8.2f us\n",
                static_cast<long long>(ligne.toUtf8().size()) + 1, confie);
    for (const Bloquee &b : bloquees)
        std::printf("  %5lld bytes, console stuck:                         %8.2f us; then %+.0f KiB of heap in use "
                    "over before it stuck\n",
                    static_cast<long long>(b.texte->toUtf8().size()) + 1, b.us, b.tas);
    std::printf("  console reading again: caught up after %.1f ms\n", rattrape_ms);

    std::printf("display rule of device text, per line (median of %d batches of %d lines):\n", lots, lignes_par_lot);
    const QString ordinaire = QStringLiteral("STATE run=1 speed=120 ok");
    // The five are ESC, BEL, U+2028, U+202E and U+0085, among 20 characters in all.
    const QString marquee = QStringLiteral("KVR\x1b]0;X\x07\u2028\u202e\u0085 speed=1");
    for (const QString *texte : {&ordinaire, &marquee}) {
        std::vector<double> mesures;
        // Summing the sizes gives the calls a result that is used, so they cannot be optimised
        // away; the check after the print is its only reader.
        qsizetype total = 0;
        for (int lot = 0; lot < lots; ++lot) {
            const double debut = maintenant_us();
            for (int i = 0; i < lignes_par_lot; ++i)
                total += texte_visible(*texte).size();
            mesures.push_back((maintenant_us() - debut) / lignes_par_lot);
        }
        std::printf("  %2lld characters, %-18s %8.3f us\n", static_cast<long long>(texte->size()),
                    texte == &ordinaire ? "nothing to mark:" : "five to mark:", mediane(mesures));
        if (total == 0)
            return 1;
    }
    return 0;
}
