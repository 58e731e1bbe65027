#include "texte.h"

#include <QByteArray>

#include <cstdio>

void ecrire_console(const QString &ligne)
{
    const QByteArray octets = ligne.toUtf8();
    std::fwrite(octets.constData(), 1, static_cast<size_t>(octets.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString retirer_aux_bouts(const QString &texte, bool (*a_retirer)(QChar))
{
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && a_retirer(texte.at(debut)))
        ++debut;
    while (fin > debut && a_retirer(texte.at(fin - 1)))
        --fin;
    return texte.mid(debut, fin - debut);
}

QString retirer_blancs(const QString &texte)
{
    return retirer_aux_bouts(texte, [](QChar c) { return c.isSpace() || (c.unicode() >= 28 && c.unicode() <= 31); });
}
