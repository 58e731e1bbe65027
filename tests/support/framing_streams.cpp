/*
 * Helpers around the stream comparison: utf8Of encodes the generator's code points, both forms of
 * shown render lines and bytes for its failure messages, and cutAll plays the link's side of a
 * drain directly on a buffer.
 */
#include "framing_streams.h"

#include "trame.h"

#include <QTest>

// Does no range check: a surrogate would come out as three malformed bytes, so callers must keep
// them out. U+00E9 becomes C3 A9.
QByteArray utf8Of(char32_t point)
{
    QByteArray out;
    if (point < 0x80) {
        out += char(point);
    } else if (point < 0x800) {
        out += char(0xC0 | point >> 6);
        out += char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += char(0xE0 | point >> 12);
        out += char(0x80 | (point >> 6 & 0x3F));
        out += char(0x80 | (point & 0x3F));
    } else {
        out += char(0xF0 | point >> 18);
        out += char(0x80 | (point >> 12 & 0x3F));
        out += char(0x80 | (point >> 6 & 0x3F));
        out += char(0x80 | (point & 0x3F));
    }
    return out;
}

QString shown(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        QString text;
        for (const QChar c : line) {
            if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
                text += c;
            else
                text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
        out += QLatin1Char('"') + text + QLatin1Char('"');
    }
    return QLatin1Char('[') + out.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString shown(const QByteArray &bytes)
{
    constexpr qsizetype shownAtMost = 48;
    const QString hex = QString::fromLatin1(bytes.left(shownAtMost).toHex(' '));
    return bytes.size() > shownAtMost ? hex + QStringLiteral(" ... (%1 bytes)").arg(bytes.size()) : hex;
}

void addSeedRows(quint32 first, quint32 count)
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = first; seed < first + count; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

QStringList cutAll(QByteArray &buffer)
{
    QStringList lines;
    // Each pass takes one line off the caller's buffer; what remains after the last stays there
    // for the next drain.
    while (const auto line = couper_ligne(buffer))
        lines += *line;
    return lines;
}
