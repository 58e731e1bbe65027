#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The window's pictures, decoded where they cost the start the least.

// Starts decoding `fichiers` (names as the factories give them) beside the
// start-up, so that the window's factories find them ready.
void precharger_images(const QStringList &fichiers);

// The picture in `fichier`, as QPixmap(fichier) gives it: the one decoded
// beforehand, taken once, or decoded now. Null when the file is no picture.
QPixmap pixmap_de(const QString &fichier);

// The icon of `chemin`, as QIcon(chemin) gives it, that reads its file only
// once something needs its pictures: a window without decorations never does.
QIcon icone_a_la_demande(const QString &chemin);
