#pragma once

// What the fuzz targets and the replays of their corpora make of an input's
// bytes, and how a target reports a broken invariant. Qt Core only.

#include <QByteArray>
#include <QList>
#include <QString>

// Prints what broke and aborts: libFuzzer keeps the input, a replay fails.
[[noreturn]] void echec(const char *quoi, const QString &detail = QString());

inline void verifier(bool condition, const char *quoi)
{
    if (!condition)
        echec(quoi);
}

// `detail` gives the text of the report, only once the invariant broke.
template <typename Detail> void verifier(bool condition, const char *quoi, Detail detail)
{
    if (!condition)
        echec(quoi, detail());
}

// A text for a failure report: printable ASCII as it is, anything else as
// its code, cut after `longueur` characters.
QString en_clair(const QString &texte, qsizetype longueur = 60);

// The reads of a received stream: a byte N below 0xF0 announces a read of N
// bytes (0: a tick that finds nothing new), a byte 0xFH followed by a byte L
// a read of H * 256 + L bytes; the announced bytes follow. A read announced
// past the end takes what is left.
QList<QByteArray> lectures(const QByteArray &entree);

// Bytes as a text that may hold any UTF-16 code unit: a well-formed UTF-8
// sequence is its character, and so is the three-byte form of a surrogate
// (ED A0..BF 80..BF), which gives a half character; any other byte is the
// Latin-1 character of its value, so that a single byte reaches the C1
// controls.
QString texte_des_octets(const QByteArray &octets);

// An edit of the command line: the text that it would take, where its
// cursor stands in it, and the line's length. The first byte gives the
// length: bit 7 set, the panel's own; otherwise 1 to 128, so that texts
// overflow it. The second gives the cursor, modulo one more than the text's
// length; the text is the rest, by texte_des_octets.
struct Saisie
{
    QString texte;
    qsizetype curseur = 0;
    qsizetype longueur_max = 0;
};
Saisie saisie(const QByteArray &entree);

// The command line's length in the panel.
constexpr qsizetype longueur_ligne_panneau = 32767;
