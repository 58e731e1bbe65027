// A generic plugin that times a program's start-up from the inside without the
// program knowing: Qt creates it while constructing QGuiApplication when
// QT_QPA_GENERIC_PLUGINS names "kvrprobe". Once the first window has been
// painted it writes the monotonic clock, in nanoseconds, to the file named by
// KVR_PROBE_OUT and ends the process: tearing down is not starting up.
//
// The file gets two lines: the first frame, then the moment Qt loaded the
// probe, which splits the start-up into the toolkit's and the program's part.
// With KVR_PROBE_IMAGE set, the first frame is also saved there as a picture.
#include "mesure.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

class Sonde : public QObject
{
    Q_OBJECT

public:
    explicit Sonde(QByteArray fichier) : m_fichier(std::move(fichier)), m_chargee_ns(maintenant_ns())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override
    {
        // A window's tree is painted in one go, the window first unless opaque
        // children cover it all, so the first widget painted marks the frame,
        // whichever it is. The paint of the rest of the tree and the flush
        // happen before control returns to the event loop: a queued call runs
        // only then, after the whole frame.
        if (!m_vu && evenement->type() == QEvent::Paint && objet->isWidgetType() &&
            static_cast<QWidget *>(objet)->window()->isVisible()) {
            m_vu = true;
            m_fenetre = static_cast<QWidget *>(objet)->window();
            QMetaObject::invokeMethod(this, &Sonde::terminer, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void terminer()
    {
        const long long image_ns = maintenant_ns();
        int code = 0;
        // The frame as painted, for comparing two builds pixel for pixel:
        // what the window's backing store holds, not a second rendering.
        if (const QByteArray image = qgetenv("KVR_PROBE_IMAGE"); !image.isEmpty() && m_fenetre) {
            QScreen *ecran = m_fenetre->screen();
            if (!ecran || !ecran->grabWindow(m_fenetre->winId()).save(QString::fromLocal8Bit(image)))
                code = 3;
        }
        if (std::FILE *sortie = std::fopen(m_fichier.constData(), "w")) {
            std::fprintf(sortie, "%lld\n%lld\n", image_ns, m_chargee_ns);
            if (std::fclose(sortie) != 0)
                code = 3;
        } else {
            std::perror(m_fichier.constData());
            code = 3;
        }
        std::_Exit(code);
    }

    const QByteArray m_fichier;
    const long long m_chargee_ns;
    bool m_vu = false;
    QPointer<QWidget> m_fenetre;
};

class PluginSonde : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "kvrprobe.json")

public:
    QObject *create(const QString &cle, const QString &) override
    {
        if (cle.compare(QLatin1String("kvrprobe"), Qt::CaseInsensitive) != 0)
            return nullptr;
        const QByteArray fichier = qgetenv("KVR_PROBE_OUT");
        if (fichier.isEmpty()) {
            std::fprintf(stderr, "kvrprobe: KVR_PROBE_OUT is not set, nothing is measured\n");
            return nullptr;
        }
        return new Sonde(fichier);
    }
};

} // namespace

#include "sonde.moc"
