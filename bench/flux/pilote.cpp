// A generic plugin that drives a panel program from the inside for
// kvr-bench-flux, without the program knowing: Qt creates it while
// constructing QGuiApplication when QT_QPA_GENERIC_PLUGINS names "kvrpilote".
// Once the event loop runs, it chooses the port named by KVR_PILOTE_PORT as
// an operator would, starts the motor, tells the benchmark on the descriptor
// KVR_PILOTE_FD that it is ready, and measures the process's CPU time from
// then on: until the monitor's last entry is the end mark (KVR_PILOTE_MS 0)
// or for KVR_PILOTE_MS milliseconds. It writes the figures on the same
// descriptor and ends the process.
//
// It knows the panel only by its controls' object names, so that any build
// of the panel can be measured alike; in a program without them (the minimal
// window) it measures the window as it is.
#include "mesure.h"

#include <QApplication>
#include <QComboBox>
#include <QGenericPlugin>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Past the identification request, which the panel sends 500 ms after the
// port opens and which drops what came before it.
constexpr int attente_identification_ms = 700;
const QString fin_attendue = QStringLiteral("RX: FIN-DU-BANC");

class Pilote : public QObject
{
    Q_OBJECT

public:
    Pilote(int fd, QString port, bool minimise, int duree_ms)
        : m_fd(fd), m_port(std::move(port)), m_minimise(minimise), m_duree_ms(duree_ms)
    {
        // The window exists and has been shown once the event loop runs.
        QTimer::singleShot(0, this, &Pilote::commencer);
    }

private:
    void commencer()
    {
        QWidget *fenetre = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->findChild<QComboBox *>(QStringLiteral("combo_ports")) || (!fenetre && w->isVisible()))
                fenetre = w;
        }
        if (!fenetre) {
            echouer("no window");
            return;
        }
        m_fenetre = fenetre;
        if (m_minimise)
            fenetre->showMinimized();
        auto *ports = fenetre->findChild<QComboBox *>(QStringLiteral("combo_ports"));
        m_texte = fenetre->findChild<QTextEdit *>(QStringLiteral("text_donnees_serie"));
        if (!ports || m_port.isEmpty()) {
            pret();
            return;
        }
        if (ports->findText(m_port) < 0)
            ports->addItem(m_port);
        ports->setCurrentIndex(ports->findText(m_port));
        QTimer::singleShot(attente_identification_ms, this, &Pilote::demarrer);
    }

    // A running motor, so that identification replies lower the speed and
    // the controller sends it, as at the bench.
    void demarrer()
    {
        if (auto *vitesse = m_fenetre->findChild<QSpinBox *>(QStringLiteral("spin_vitesse")))
            vitesse->setValue(300);
        if (auto *start = m_fenetre->findChild<QPushButton *>(QStringLiteral("bouton_start")))
            start->click();
        pret();
    }

    void pret()
    {
        m_rss_pret = rss_kib();
        m_cpu_debut = cpu_us();
        m_debut = maintenant_us();
        dire("ready\n");
        if (m_duree_ms > 0) {
            QTimer::singleShot(m_duree_ms, this, &Pilote::terminer);
            return;
        }
        if (!m_texte) {
            echouer("no monitor to watch");
            return;
        }
        auto *guet = new QTimer(this);
        connect(guet, &QTimer::timeout, this, [this] {
            if (m_texte->document()->lastBlock().text() == fin_attendue)
                terminer();
        });
        guet->start(100);
    }

    void terminer()
    {
        const double cpu = cpu_us() - m_cpu_debut;
        const double duree = maintenant_us() - m_debut;
        char ligne[160];
        std::snprintf(ligne, sizeof ligne, "result %.0f %.0f %ld %ld\n", cpu, duree, m_rss_pret, rss_kib());
        dire(ligne);
        std::_Exit(0);
    }

    void echouer(const char *raison)
    {
        dire(std::string("failed ") + raison + "\n");
        std::_Exit(3);
    }

    void dire(const std::string &texte)
    {
        if (write(m_fd, texte.data(), texte.size()) != ssize_t(texte.size()))
            std::_Exit(4);
    }

    const int m_fd;
    const QString m_port;
    const bool m_minimise;
    const int m_duree_ms;
    QWidget *m_fenetre = nullptr;
    QTextEdit *m_texte = nullptr;
    long m_rss_pret = 0;
    double m_cpu_debut = 0;
    double m_debut = 0;
};

class PluginPilote : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "kvrpilote.json")

public:
    QObject *create(const QString &cle, const QString &) override
    {
        if (cle.compare(QLatin1String("kvrpilote"), Qt::CaseInsensitive) != 0)
            return nullptr;
        bool ok = false;
        const int fd = qEnvironmentVariableIntValue("KVR_PILOTE_FD", &ok);
        if (!ok) {
            std::fprintf(stderr, "kvrpilote: KVR_PILOTE_FD is not set, nothing is measured\n");
            return nullptr;
        }
        return new Pilote(fd, qEnvironmentVariable("KVR_PILOTE_PORT"), qEnvironmentVariableIsSet("KVR_PILOTE_MINIMISE"),
                          qEnvironmentVariableIntValue("KVR_PILOTE_MS"));
    }
};

} // namespace

#include "pilote.moc"
