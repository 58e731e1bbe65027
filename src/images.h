#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <future>

// The window's pictures, decoded where they cost the start the least.

// How start-up work runs beside the window's building. Under Wine a picture
// decoded on a thread of its own hung one start in four, for reasons not
// found: on Windows the pictures and the port list are made on the window's
// thread, when first needed.
#ifdef Q_OS_WIN
constexpr std::launch lancement_a_cote = std::launch::deferred;
#else
constexpr std::launch lancement_a_cote = std::launch::async;
#endif

// Starts decoding `fichiers` (names as the factories give them) beside the
// start-up, so that the window's factories find them ready.
void precharger_images(const QStringList &fichiers);

// The picture in `fichier`, as QPixmap(fichier) gives it: the one decoded
// beforehand, taken once, or decoded now. Null when the file is no picture.
QPixmap pixmap_de(const QString &fichier);

// The icon of `chemin`, as QIcon(chemin) gives it, that reads its file only
// once something needs its pictures: a window without decorations never does.
QIcon icone_a_la_demande(const QString &chemin);
