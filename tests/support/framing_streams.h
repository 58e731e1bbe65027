#pragma once

#include "framing_model.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstddef>

// Streams of received bytes for checking a framing against the model, and
// the comparison itself: for the framing's tests and the link's.

using Chunks = QList<QByteArray>;

// The UTF-8 form of one code point.
QByteArray utf8Of(char32_t point);

// Random received bytes made to hit the framing where it is fragile, and
// random reads to cut them into. The same seed gives the same stream.
class StreamGenerator
{
public:
    StreamGenerator(quint32 seed, int longestRun) : m_random(seed), m_longestRun(longestRun) {}

    QByteArray stream()
    {
        QByteArray out;
        for (int lines = below(40); lines > 0; --lines)
            out += line() + separators();
        // Half the streams end in an unfinished line.
        if (below(2) == 0)
            out += line();
        return out;
    }

    // The reads, in order; an empty one is a drain that finds nothing new.
    Chunks chunks(const QByteArray &stream)
    {
        Chunks out;
        for (qsizetype at = 0; at < stream.size();) {
            // Mostly short reads, so that they often end inside a separator
            // run or a character.
            const int pick = below(100);
            const int size = pick < 8 ? 0 : pick < 65 ? between(1, 8) : pick < 97 ? between(9, 64) : between(65, 1024);
            out += stream.mid(at, size);
            at += size;
        }
        return out;
    }

private:
    int below(int bound)
    {
        return int(m_random.bounded(bound));
    }
    int between(int first, int last)
    {
        return first + below(last - first + 1);
    }
    template <typename T, std::size_t N> const T &oneOf(const T (&items)[N])
    {
        return items[below(int(N))];
    }

    QByteArray line()
    {
        QByteArray out;
        switch (below(12)) {
        case 0:
            break;
        case 1:
            for (int n = between(1, 4); n > 0; --n)
                out += blank();
            break;
        case 2:
            for (int n = between(1, 3); n > 0; --n)
                out += invalid();
            break;
        case 3:
            out = QByteArray(below(4), ' ') + character() + token() + QByteArray(below(4), ' ');
            break;
        case 4:
            if (below(5) == 0) {
                const int length = between(1000, m_longestRun);
                while (out.size() < length)
                    out += below(4) == 0 ? character() : QByteArray(1, char(between(0x21, 0x7E)));
                break;
            }
            [[fallthrough]];
        default:
            for (int n = between(1, 12); n > 0; --n)
                out += token();
        }
        return out;
    }

    QByteArray token()
    {
        switch (below(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            return QByteArray(1, char(between(0x21, 0x7E)));
        case 4:
        case 5:
            return blank();
        case 6:
        case 7:
            return character();
        default:
            return invalid();
        }
    }

    QByteArray blank()
    {
        return QByteArray(1, below(3) == 0 ? '\t' : ' ');
    }

    QByteArray character()
    {
        // Boundaries of each length, white space that only the monitor trims,
        // and code points next to the surrogates.
        static constexpr char32_t edges[] = {0x80,   0xA0,   0x7FF,  0x800,  0x2028,  0xD7FF,
                                             0xE000, 0xFEFF, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
        switch (below(4)) {
        case 0:
            return utf8Of(char32_t(between(0x80, 0x7FF)));
        case 1: {
            const int point = between(0x800, 0xFFFF - 0x800);
            return utf8Of(char32_t(point < 0xD800 ? point : point + 0x800));
        }
        case 2:
            return utf8Of(char32_t(between(0x10000, 0x10FFFF)));
        default:
            return utf8Of(oneOf(edges));
        }
    }

    QByteArray invalid()
    {
        static const char *const malformed[] = {
            "\xc0\x80",         "\xc1\xbf",         "\xe0\x80\x80",     "\xe0\x9f\xbf",     "\xf0\x80\x80\x80",
            "\xf0\x8f\xbf\xbf", "\xed\xa0\x80",     "\xed\xbf\xbf",     "\xf4\x90\x80\x80", "\xf7\xbf\xbf\xbf",
            "\xf8\x88\x80\x80", "\xfc\x80\x80\x80", "\xe1\x80\xe1\x80", "\xc3\xc3"};
        static constexpr uchar neverInUtf8[] = {0xC0, 0xC1, 0xF5, 0xF8, 0xFB, 0xFE, 0xFF};
        switch (below(4)) {
        case 0:
            return QByteArray(1, char(between(0x80, 0xBF)));
        case 1:
            return QByteArray(1, char(oneOf(neverInUtf8)));
        case 2: {
            const QByteArray whole = character();
            return whole.left(between(1, int(whole.size()) - 1));
        }
        default:
            return QByteArray(oneOf(malformed));
        }
    }

    QByteArray separators()
    {
        static const char *const usual[] = {"\r\n", "\n", "\r", "\n\r", "\r\n\r\n", "\r\r\n"};
        if (below(3) > 0)
            return QByteArray(oneOf(usual));
        QByteArray run;
        for (int n = between(1, 6); n > 0; --n)
            run += below(2) == 0 ? '\r' : '\n';
        return run;
    }

    QRandomGenerator m_random;
    int m_longestRun;
};

QString shown(const QStringList &lines);
QString shown(const QByteArray &bytes);

// Hands the chunks to the link and to the model side by side, one drain per
// chunk, then drains on with no new bytes until the model has nothing left
// to hand out. `drain` gives the link the bytes of one read and returns what
// that drain handed out; `buffer` is the link's line buffer. Returns the
// first difference, or nothing.
template <typename Drain> QString firstDifference(const Chunks &chunks, Drain drain, const QByteArray &buffer)
{
    FramingModel model;
    int index = 0;
    const auto compare = [&](const QByteArray &arrived) {
        const QStringList expected = model.drain(arrived);
        const QStringList actual = drain(arrived);
        ++index;
        if (actual == expected)
            return QString();
        return QStringLiteral("drain %1 (the stream came in %2 reads), which read [%3]: got %4, expected %5")
            .arg(index)
            .arg(chunks.size())
            .arg(shown(arrived), shown(actual), shown(expected));
    };

    for (const QByteArray &chunk : chunks) {
        if (QString difference = compare(chunk); !difference.isEmpty())
            return difference;
    }
    // Every complete line has gone with the drain of its read: a drain with
    // nothing new hands out nothing.
    bool done = false;
    while (!done) {
        done = !model.hasSeparator();
        if (QString difference = compare(QByteArray()); !difference.isEmpty())
            return difference;
    }
    if (buffer != model.buffer)
        return QStringLiteral("left in the buffer: %1, expected %2").arg(shown(buffer), shown(model.buffer));
    return QString();
}

// A drain without a port: every line that the buffer holds complete, as
// the framing cuts them.
QStringList cutAll(QByteArray &buffer);

// One row a stream: the seed of its generator.
void addSeedRows(quint32 first, quint32 count);
