// The receive framing under arbitrary bytes cut at arbitrary read
// boundaries: each read is appended to a line buffer and every complete line
// is cut off it, as the link's drain does, side by side with the framing
// model of the link's tests, which must hand out the same lines at the same
// drain and leave the same bytes held. Besides, what any framing must keep:
// no line empty, longer than 8 KiB, holding a separator, a half character or
// a space at an end; nothing complete, nor a run as long as the bound, left
// held after a drain; and the lines rejoin the received bytes less
// separators, trimmed spaces and undecodable bytes.
//
// The input is a series of reads (see lectures in entrees.h).
#include "entrees.h"
#include "framing_model.h"
#include "trame.h"

#include <QStringList>

#include <cstdint>

namespace {

static_assert(FramingModel::bound == taille_max_ligne);

bool ecartable(char octet)
{
    // What the framing may leave out: separators, the spaces it trims and
    // bytes outside any well-formed UTF-8 sequence, which are never ASCII.
    return octet == '\r' || octet == '\n' || octet == ' ' || static_cast<unsigned char>(octet) >= 0x80;
}

QStringList couper_tout(QByteArray &tampon)
{
    QStringList lignes;
    while (const auto ligne = couper_ligne(tampon))
        lignes += *ligne;
    return lignes;
}

// Appends each line's UTF-8 form to `sorties`.
void verifier_lignes(const QStringList &lignes, const QByteArray &tampon, QByteArray &sorties)
{
    for (const QString &ligne : lignes) {
        const QByteArray utf8 = ligne.toUtf8();
        verifier(!ligne.isEmpty(), "empty line handed out");
        verifier(texte_encodable(ligne), "half a character in a line", [&] { return en_clair(ligne); });
        verifier(utf8.size() <= taille_max_ligne, "line past 8 KiB", [&] { return en_clair(ligne); });
        verifier(!ligne.contains(u'\r') && !ligne.contains(u'\n'), "separator inside a line",
                 [&] { return en_clair(ligne); });
        verifier(!ligne.startsWith(u' ') && !ligne.endsWith(u' '), "space left at an end",
                 [&] { return en_clair(ligne); });
        sorties += utf8;
    }
    verifier(!tampon.contains('\r') && !tampon.contains('\n'), "complete line left after a drain");
    verifier(tampon.size() < taille_max_ligne, "run as long as the bound left after a drain");
}

QString difference(int lecture, const QStringList &lignes, const QStringList &attendues)
{
    QStringList texte;
    texte
        << QStringLiteral("drain %1: got %2 lines, the model %3").arg(lecture).arg(lignes.size()).arg(attendues.size());
    for (qsizetype i = 0; i < qMax(lignes.size(), attendues.size()); ++i) {
        if (lignes.value(i) != attendues.value(i)) {
            texte << QStringLiteral("line %1: [%2], the model [%3]")
                         .arg(i)
                         .arg(en_clair(lignes.value(i)), en_clair(attendues.value(i)));
            break;
        }
    }
    return texte.join(QStringLiteral("; "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lues =
        lectures(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    QByteArray tampon;
    FramingModel modele;
    QByteArray recu;
    QByteArray sorties;
    int numero = 0;

    const auto drainer = [&](const QByteArray &lu) {
        ++numero;
        recu += lu;
        tampon += lu;
        const QStringList lignes = couper_tout(tampon);
        const QStringList attendues = modele.drain(lu);
        verifier(lignes == attendues, "the framing and its model differ",
                 [&] { return difference(numero, lignes, attendues); });
        verifier_lignes(lignes, tampon, sorties);
        return lignes;
    };
    for (const QByteArray &lu : lues)
        drainer(lu);
    // Every complete line went with the drain of its read: a drain with
    // nothing new hands out nothing, and the same bytes stay held.
    verifier(drainer(QByteArray()).isEmpty(), "a drain with nothing new handed out lines");
    verifier(tampon == modele.buffer, "the framing and its model hold different bytes");

    // Every byte up to what is still held is in a line, in order, or one
    // that the framing may leave out.
    verifier(recu.endsWith(tampon), "held bytes are not the end of what came");
    const qsizetype passes = recu.size() - tampon.size();
    qsizetype position = 0;
    for (const char octet : std::as_const(sorties)) {
        while (position < passes && recu[position] != octet) {
            verifier(ecartable(recu[position]), "received byte missing from the lines",
                     [&] { return QString::number(position); });
            ++position;
        }
        verifier(position < passes, "the lines hold bytes that were not received");
        ++position;
    }
    for (; position < passes; ++position)
        verifier(ecartable(recu[position]), "received byte missing from the lines",
                 [&] { return QString::number(position); });
    return 0;
}
