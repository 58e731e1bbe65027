/*
 * Decodes pictures ahead of their use and puts off reading icon files. precharger_images stores
 * one future per existing file in a map keyed by name; pixmap_de takes that entry out and uses its
 * image if the file's size and date still match, else reads the file. The map has no lock. Icons
 * go another way: icone_a_la_demande wraps an engine that loads at first use.
 */
#include "images.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <future>
#include <optional>

namespace {

struct ImageAVenir
{
    // The file as it was when its decoding began: one changed since is read
    // again.
    qint64 taille = -1;
    QDateTime modifie;
    std::shared_future<QImage> image;
};

// Only the window's thread starts and takes the decodings.
QHash<QString, ImageAVenir> &images_a_venir()
{
    static QHash<QString, ImageAVenir> images;
    return images;
}

bool meme_fichier(const ImageAVenir &image, const QFileInfo &info)
{
    return info.exists() && info.size() == image.taille && info.lastModified() == image.modifie;
}

// Stands for QIcon(chemin) and becomes it at the first question that needs
// its pictures.
class MoteurIconeDiffere : public QIconEngine
{
public:
    explicit MoteurIconeDiffere(QString chemin) : _chemin(std::move(chemin)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A painter without a device counts as ratio 1; at ratio 2, a 16 by 16 rect asks for 32 by
        // 32 pixels.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, icone().pixmap(rect.size(), ratio, mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icone().actualSize(size, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icone().pixmap(size, mode, state);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icone().pixmap(size, scale, mode, state);
    }

    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icone().addPixmap(pixmap, mode, state);
    }

    void addFile(const QString &fichier, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        icone().addFile(fichier, size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icone().availableSizes(mode, state);
    }

    // Whether there will be a picture, from the file's header alone.
    bool isNull() override
    {
        // Does not call icone(), which would load the file; a missing file cannot be read and
        // counts as null.
        return _icone ? _icone->isNull() : !QImageReader(_chemin).canRead();
    }

    QString key() const override
    {
        return QStringLiteral("MoteurIconeDiffere");
    }

    QIconEngine *clone() const override
    {
        auto *copie = new MoteurIconeDiffere(_chemin);
        // A copy made before loading still waits and loads for itself; one made after shares the
        // loaded icon.
        copie->_icone = _icone;
        return copie;
    }

private:
    QIcon &icone()
    {
        // Filled even when the file cannot be read, so this engine loads it once.
        if (!_icone)
            _icone = QIcon(_chemin);
        return *_icone;
    }

    const QString _chemin;
    std::optional<QIcon> _icone;
};

} // namespace

void precharger_images(const QStringList &fichiers)
{
    for (const QString &fichier : fichiers) {
        const QFileInfo info(fichier);
        if (!info.exists())
            continue;
        // Size and date are taken before decoding starts, so a write that changes them meanwhile
        // is noticed. The task makes a QImage, which unlike a QPixmap may be built off the GUI
        // thread.
        images_a_venir().insert(fichier, {info.size(), info.lastModified(),
                                          std::async(lancement_a_cote, [fichier] { return QImage(fichier); })});
    }
}

QPixmap pixmap_de(const QString &fichier)
{
    // QPixmap(fichier) reads the file into an image and converts it just so.
    if (const auto a_venir = images_a_venir().find(fichier); a_venir != images_a_venir().end()) {
        // Copied first, since erasing invalidates the iterator. A stale entry goes too; get()
        // waits for an async decoding or runs a deferred one here.
        const ImageAVenir image = *a_venir;
        images_a_venir().erase(a_venir);
        if (meme_fichier(image, QFileInfo(fichier)))
            return QPixmap::fromImage(image.image.get());
    }
    return QPixmap(fichier);
}

QIcon icone_a_la_demande(const QString &chemin)
{
    return QIcon(new MoteurIconeDiffere(chemin));
}
