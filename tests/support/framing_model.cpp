/*
 * Rebuilds received lines from raw bytes by plain, separate steps. FramingModel::drain appends a
 * read to its buffer, finds each cut by separator or by length, then passes the bytes through
 * modelDecode and modelTrim before handing out the text. Bytes without a complete line stay in the
 * buffer for the next drain, so results depend on calling it with the reads in order.
 */
#include "framing_model.h"

#include <vector>

namespace {

// The well-formed UTF-8 byte sequences, after the Unicode standard's table:
// a range of lead bytes, the sequence length, and the range of the second
// byte; every later byte is 80..BF.
struct Utf8Form
{
    uchar leadFirst;
    uchar leadLast;
    int length;
    uchar secondFirst;
    uchar secondLast;
};
// The lead ranges do not overlap, so at most one row fits a byte. Leads in the gaps, 80..C1 and
// F5..FF, match no row. The narrowed second bytes shut out overlong forms (E0 80), surrogates (ED
// A0) and points above 10FFFF (F4 90).
constexpr Utf8Form wellFormedUtf8[] = {
    {0x00, 0x7F, 1, 0x00, 0x00}, {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

} // namespace

bool isSeparator(char c)
{
    return c == '\r' || c == '\n';
}

int wellFormedLength(const QByteArray &bytes, qsizetype at)
{
    const auto lead = uchar(bytes[at]);
    for (const Utf8Form &form : wellFormedUtf8) {
        if (lead < form.leadFirst || lead > form.leadLast)
            continue;
        // A sequence cut short by the end of the bytes counts as malformed, not as pending.
        if (at + form.length > bytes.size())
            return 0;
        for (int k = 1; k < form.length; ++k) {
            const auto next = uchar(bytes[at + k]);
            const bool inRange =
                k == 1 ? next >= form.secondFirst && next <= form.secondLast : next >= 0x80 && next <= 0xBF;
            if (!inRange)
                return 0;
        }
        return form.length;
    }
    return 0;
}

QString modelDecode(const QByteArray &bytes)
{
    std::vector<char32_t> points;
    points.reserve(std::size_t(bytes.size()));
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = wellFormedLength(bytes, at);
        if (length == 0) {
            // Skip one byte only, since the next may start a good sequence: C3 C3 A9 loses its
            // first C3 and still yields U+00E9.
            ++at;
            continue;
        }
        // The mask keeps the lead's payload bits, and each later byte adds six. E2 82 AC gives 2,
        // then 82, then 20AC (hex).
        char32_t point = uchar(bytes[at]) & (length == 1 ? 0x7F : 0xFF >> (length + 1));
        for (int k = 1; k < length; ++k)
            point = point << 6 | (uchar(bytes[at + k]) & 0x3F);
        points.push_back(point);
        at += length;
    }
    // By hand: QString::fromUcs4 would drop a leading byte order mark.
    QString text;
    text.reserve(qsizetype(points.size()) * 2);
    for (const char32_t point : points) {
        if (QChar::requiresSurrogates(point)) {
            text += QChar(QChar::highSurrogate(point));
            text += QChar(QChar::lowSurrogate(point));
        } else {
            text += QChar(char16_t(point));
        }
    }
    return text;
}

QString modelTrim(QString text)
{
    // By hand rather than with a regular expression: the fuzzer calls it for
    // every line.
    const auto trimmed = [](QChar c) { return c == u' ' || c == u'\r' || c == u'\n'; };
    const QStringView view(text);
    qsizetype first = 0;
    qsizetype last = view.size();
    // Text made only of trimmed characters brings first up to last, and the result is empty. Tabs
    // are kept.
    while (first < last && trimmed(view[first]))
        ++first;
    while (last > first && trimmed(view[last - 1]))
        --last;
    return text.mid(first, last - first);
}

QStringList FramingModel::drain(const QByteArray &arrived)
{
    buffer += arrived;
    QStringList lines;
    for (;;) {
        qsizetype end = 0;
        while (end < buffer.size() && !isSeparator(buffer[end]))
            ++end;
        qsizetype next = end;
        // A separator at index 8192 exactly still ends a normal line; with none, 8192 waiting
        // bytes are enough to force a cut.
        if (end > bound || (end == buffer.size() && buffer.size() >= bound)) {
            // Too long a run: the bytes up to the bound are a line, less
            // a character whose lead byte says it would straddle it.
            end = bound;
            // Step back over continuation bytes to the last lead. A three-byte lead at 8190 would
            // end at 8193, so the cut moves to 8190; at 8189 it fits and the cut stays at 8192.
            for (qsizetype lead = bound - 1; lead >= bound - 4; --lead) {
                const auto byte = uchar(buffer[lead]);
                if (byte >= 0x80 && byte <= 0xBF)
                    continue;
                const int length = byte >= 0xC2 && byte <= 0xDF   ? 2
                                   : byte >= 0xE0 && byte <= 0xEF ? 3
                                   : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                                  : 1;
                if (lead + length > bound)
                    end = lead;
                break;
            }
            next = end;
            ++boundCuts;
        } else if (end == buffer.size()) {
            return lines;
        } else {
            // The whole separator run goes with its line, so CR LF makes one cut. If a read ends
            // between them, the LF later yields an empty cut, which is skipped.
            while (next < buffer.size() && isSeparator(buffer[next]))
                ++next;
        }
        const QByteArray raw = buffer.left(end);
        const QString decoded = modelDecode(raw);
        const QString text = modelTrim(decoded);
        buffer.remove(0, next);
        if (text.isEmpty()) {
            if (hasSeparator())
                ++emptyCutsWithLinesBehind;
            continue;
        }
        // Compared before trimming, so that removed blanks do not count as dropped bytes.
        if (decoded.toUtf8().size() < raw.size())
            ++linesWithDroppedBytes;
        if (text.startsWith(u'\t') || text.endsWith(u'\t'))
            ++linesWithOuterTab;
        lines.append(text);
    }
}
