/*
 * Checks how a byte stream that arrives in arbitrary pieces is cut into text lines. One table
 * spells out small cases by hand, with the lines that each drain must return. A second test feeds
 * random streams, reproducible by seed, to the framing and to an independent model and looks for
 * the first difference. The last one runs the model over streams built in the same way and counts
 * the hard cases, so both must use the same seeds and the same generator calls.
 */
#include "framing_model.h"
#include "framing_streams.h"
#include "trame.h"

#include <QTest>

namespace {

using Drains = QList<QStringList>;

// The model is written on its own, with its own bound, which must be the framing's.
static_assert(FramingModel::bound == taille_max_ligne);

// Seeds run from 1 to 300. The minimum counts in modelStreamsReachTheHardCases are totals over all
// of them, so fewer seeds or a shorter longestRun can make that test fail.
constexpr quint32 firstSeed = 1;
constexpr quint32 seedCount = 300;
constexpr int longestRun = 20000;

} // namespace

class TestTrame : public QObject
{
    Q_OBJECT

private slots:
    void cutsLinesAcrossDrains_data();
    void cutsLinesAcrossDrains();
    void framingMatchesModel_data();
    void framingMatchesModel();
    void modelStreamsReachTheHardCases();
};

void TestTrame::cutsLinesAcrossDrains_data()
{
    // Row: what arrives before each drain (an empty chunk brings nothing),
    // and what each drain hands out.
    QTest::addColumn<Chunks>("chunks");
    // The two lists may differ in length: a drain beyond the last chunk gets no new bytes, and a
    // chunk beyond the last drain must yield nothing.
    QTest::addColumn<Drains>("drains");

    // The empty second drain shows that nothing is handed out twice and nothing is left over.
    QTest::newRow("CR LF lines in one read") << Chunks{"ABC\r\nDEF\r\n"} << Drains{{"ABC", "DEF"}, {}};
    QTest::newRow("LF CR is one separator") << Chunks{"ABC\n\rDEF\n"} << Drains{{"ABC", "DEF"}};
    QTest::newRow("empty lines between vanish") << Chunks{"ABC\r\n\r\n\r\nDEF\r"} << Drains{{"ABC", "DEF"}};
    QTest::newRow("unfinished line waits for its separator") << Chunks{"ABC", "", "\r\n"} << Drains{{}, {}, {"ABC"}};
    QTest::newRow("line finished by a later read") << Chunks{"ABC\r\nDE", "F\r\n"} << Drains{{"ABC"}, {"DEF"}};
    // The line comes out at the CR without waiting for an LF. The LF that opens the next read then
    // ends an empty line, which vanishes, so the second drain gives DEF alone.
    QTest::newRow("CR LF split between reads") << Chunks{"ABC\r", "\nDEF\r\n"} << Drains{{"ABC"}, {"DEF"}, {}};
    QTest::newRow("spaces-only line first") << Chunks{"   \r\nDEF\r\n"} << Drains{{"DEF"}, {}};
    QTest::newRow("spaces-only line between") << Chunks{"ABC\r\n  \r\nDEF\r\n"} << Drains{{"ABC", "DEF"}, {}};
    // Three cuts in a row give no text: an empty line, one of spaces and one undecodable byte. A
    // drain that stopped at an empty result would leave X behind.
    QTest::newRow("empty cuts in a row") << Chunks{"\r\n  \r\n\xff\nX\r"} << Drains{{"X"}, {}};
    QTest::newRow("blank line after each record")
        << Chunks{"A000001\r\n \r\nA000002\r\n \r\nA000003\r\n \r\n"} << Drains{{"A000001", "A000002", "A000003"}, {}};
    QTest::newRow("undecodable line after each record")
        << Chunks{"A1\r\n\xff\xfe\r\nA2\n\x80\xc3\rA3\r\n\xed\xa0\x80\r\n"} << Drains{{"A1", "A2", "A3"}, {}};
    // The first drain passes four lines without text around A1 and keeps the unfinished "A". The
    // second read completes it to A2, and the tab counts as a line of its own because only spaces
    // are trimmed.
    QTest::newRow("blank and undecodable lines mixed, record split")
        << Chunks{" \r\n\xff\r\nA1\r\n   \n\xc0\xaf\r\nA", "2\r\n\t\r\n\r\n \r"} << Drains{{"A1"}, {"A2", "\t"}, {}};
    QTest::newRow("spaces trimmed, inner kept") << Chunks{"  A B  \r"} << Drains{{"A B"}};
    QTest::newRow("tab kept") << Chunks{"\tABC\r"} << Drains{{"\tABC"}};
    QTest::newRow("other white space kept")
        << Chunks{"ABC\xc2\xa0\x0b\r"} << Drains{{QStringLiteral("ABC\u00a0\u000b")}};
    QTest::newRow("undecodable-only line gives nothing") << Chunks{"\xff\rDEF\r"} << Drains{{"DEF"}};
    // Only the lead byte is dropped; the B after it is kept. The literal is split because B is a
    // hexadecimal digit and would otherwise become part of the \xc3 escape.
    QTest::newRow("lead byte not continued") << Chunks{"A\xc3"
                                                       "B\r"}
                                             << Drains{{"AB"}};
    QTest::newRow("two-byte character") << Chunks{"caf\xc3\xa9\r"} << Drains{{QStringLiteral("café")}};
    QTest::newRow("four-byte character") << Chunks{"\xf0\x9f\x98\x80!\r"} << Drains{{QStringLiteral("\U0001F600!")}};
    QTest::newRow("overlong encoding dropped") << Chunks{"A\xc0\xaf"
                                                         "B\r"}
                                               << Drains{{"AB"}};
    QTest::newRow("encoded surrogate dropped") << Chunks{"A\xed\xa0\x80"
                                                         "B\r"}
                                               << Drains{{"AB"}};
    // A four-byte character cut off after three bytes must not swallow the separator that follows
    // it.
    QTest::newRow("truncated sequence at line end") << Chunks{"A\xf0\x9f\x98\r"} << Drains{{"A"}};
    // The input may hold a genuine U+FFFD, so dropped bytes cannot be found by decoding first and
    // deleting replacement characters afterwards.
    QTest::newRow("encoded U+FFFD is a real character")
        << Chunks{"A\xef\xbf\xbd\r"} << Drains{{QStringLiteral("A\ufffd")}};
    // A decoder that skips an initial byte order mark would return ABC alone; here the mark is
    // kept as a character.
    QTest::newRow("byte order mark first is kept") << Chunks{"\xef\xbb\xbf"
                                                             "ABC\r"}
                                                   << Drains{{QStringLiteral("\ufeffABC")}};
    QTest::newRow("byte order mark alone is a line")
        << Chunks{"\xef\xbb\xbf\rDEF\r"} << Drains{{QStringLiteral("\ufeff"), "DEF"}};
    QTest::newRow("byte order mark after a dropped byte") << Chunks{"\xff\xef\xbb\xbf"
                                                                    "A\r"}
                                                          << Drains{{QStringLiteral("\ufeffA")}};
}

void TestTrame::cutsLinesAcrossDrains()
{
    QFETCH(Chunks, chunks);
    QFETCH(Drains, drains);

    // One buffer lives through the whole row, so an unfinished line carries over from one drain to
    // the next.
    QByteArray buffer;
    for (qsizetype i = 0; i < qMax(chunks.size(), drains.size()); ++i) {
        // Past the end of the list value gives an empty array, so the remaining drains run on what
        // the buffer still holds.
        buffer += chunks.value(i);
        const QStringList expected = i < drains.size() ? drains[i] : QStringList();
        QCOMPARE(cutAll(buffer), expected);
    }
}

void TestTrame::framingMatchesModel_data()
{
    addSeedRows(firstSeed, seedCount);
}

void TestTrame::framingMatchesModel()
{
    QFETCH(quint32, seed);
    StreamGenerator generator(seed, longestRun);
    const QByteArray stream = generator.stream();
    const Chunks chunks = generator.chunks(stream);

    // What a read appends, then the cuts.
    QByteArray buffer;
    // Stands in for one read of the link. It works on the outer buffer by reference, the same one
    // handed to firstDifference, which can thus see what each drain leaves behind.
    const auto drain = [&](const QByteArray &arrived) {
        buffer += arrived;
        return cutAll(buffer);
    };
    const QString difference = firstDifference(chunks, drain, buffer);
    // An empty string means that no difference was found. The seed in the message is enough to run
    // the failing stream again.
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(difference)));
}

void TestTrame::modelStreamsReachTheHardCases()
{
    // The comparisons above are only as strong as their streams: the seeds
    // must reach the cases where framing faults hide.
    int splitPairs = 0;
    int splitCharacters = 0;
    int longRuns = 0;
    // One model serves all seeds, since its counters must add up over them.
    FramingModel model;
    for (quint32 seed = firstSeed; seed < firstSeed + seedCount; ++seed) {
        StreamGenerator generator(seed, longestRun);
        const QByteArray stream = generator.stream();
        qsizetype at = 0;
        for (const QByteArray &chunk : generator.chunks(stream)) {
            at += chunk.size();
            model.drain(chunk);
            // An empty chunk adds no new split position, and at the end of the stream there is no
            // byte at index at to look at. The model has already drained the chunk by then, so
            // skipping loses nothing.
            if (chunk.isEmpty() || at == stream.size())
                continue;
            if (isSeparator(stream[at - 1]) && isSeparator(stream[at]))
                ++splitPairs;
            // A UTF-8 character has at most four bytes, so one that crosses the split starts at
            // most three bytes before it. With a split at 10, a three-byte character at 8 ends at
            // 11 and counts as split.
            for (qsizetype lead = qMax<qsizetype>(0, at - 3); lead < at; ++lead) {
                if (lead + wellFormedLength(stream, lead) > at)
                    ++splitCharacters;
            }
        }
        // Drains without new bytes until no separator is left, so that lines still waiting in the
        // model are counted as well.
        while (model.hasSeparator())
            model.drain(QByteArray());
        // The unfinished rest of this stream would otherwise become the start of the next seed's
        // first line.
        model.buffer.clear();

        qsizetype run = 0;
        for (const char byte : stream) {
            run = isSeparator(byte) ? 0 : run + 1;
            // Testing for equality counts a run once, as it reaches 1000: a run of 5000 bytes adds
            // 1, where a test for "at least" would add 4001.
            if (run == 1000)
                ++longRuns;
        }
    }

    const QString counts =
        QStringLiteral("separator runs split by a read %1, characters split by a read %2, long runs %3, "
                       "empty cuts with lines behind %4, lines with dropped bytes %5, lines with an outer tab %6, "
                       "cuts at the bound %7")
            .arg(splitPairs)
            .arg(splitCharacters)
            .arg(longRuns)
            .arg(model.emptyCutsWithLinesBehind)
            .arg(model.linesWithDroppedBytes)
            .arg(model.linesWithOuterTab)
            .arg(model.boundCuts);
    // The rare cases, long runs and cuts at the bound, need 10 hits and the others 100. On failure
    // all seven counts are printed, not only the one that fell short.
    QVERIFY2(splitPairs >= 100 && splitCharacters >= 100 && longRuns >= 10 && model.emptyCutsWithLinesBehind >= 100 &&
                 model.linesWithDroppedBytes >= 100 && model.linesWithOuterTab >= 100 && model.boundCuts >= 10,
             qPrintable(counts));
}

// Framing needs no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestTrame)
#include "tst_trame.moc"
