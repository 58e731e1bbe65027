#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reference rules of the receive framing, written apart from the link's code
// so that the link is checked against them rather than against itself: by
// the link's tests and by the framing's fuzzer.

bool isSeparator(char c);

// Length of the well-formed UTF-8 sequence that begins at `at`, or 0.
int wellFormedLength(const QByteArray &bytes, qsizetype at);

// The code points of the well-formed sequences; every other byte is left out.
QString modelDecode(const QByteArray &bytes);

// The text without the spaces, CRs and LFs at its ends.
QString modelTrim(QString text);

// The link's line buffer as the rules have it: a drain appends what has
// arrived, then cuts every complete line; a cut that yields no text gives
// nothing and the cutting goes on. Counts the cases a stream reached, to
// judge the streams themselves.
class FramingModel
{
public:
    static constexpr qsizetype bound = 8 * 1024;

    QStringList drain(const QByteArray &arrived);

    bool hasSeparator() const
    {
        return buffer.contains('\r') || buffer.contains('\n');
    }

    QByteArray buffer;
    int boundCuts = 0;
    int emptyCutsWithLinesBehind = 0;
    int linesWithDroppedBytes = 0;
    int linesWithOuterTab = 0;
};
