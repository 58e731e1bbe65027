#include "console_capture.h"
#include "framing_model.h"
#include "link_probes.h"
#include "pty_device.h"
#include "serial_comm.h"
#include "texts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSerialPortInfo>
#include <QTest>

#include <cstddef>

namespace {

using Chunks = QList<QByteArray>;
using Drains = QList<QStringList>;

// The model is written on its own, with its own bound, which must be the link's.
static_assert(FramingModel::bound == SerialCommunication::taille_max_ligne);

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

// A drain without a port: every line that the buffer holds complete.
QStringList cutAll(QByteArray &buffer)
{
    QStringList lines;
    while (const auto line = couper_ligne(buffer))
        lines += *line;
    return lines;
}

// The link opened on the device's port.
[[nodiscard]] bool openOn(const PtyDevice &device, SerialCommunication &link)
{
    return device.isValid() && link.connecter_port(device.portPath()).first;
}

// One row a stream: the seed of its generator.
void addSeedRows(quint32 first, quint32 count)
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = first; seed < first + count; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

constexpr quint32 firstSeed = 1;
constexpr quint32 seedCount = 300;
constexpr int longestRun = 20000;
constexpr quint32 firstPortSeed = 1001;
constexpr quint32 portSeedCount = 20;
constexpr int longestPortRun = 4000;

} // namespace

Q_DECLARE_METATYPE(PanneLien::Operation)

class TestSerialComm : public QObject
{
    Q_OBJECT

private slots:
    void cutsLinesAcrossDrains_data();
    void cutsLinesAcrossDrains();
    void refusesPlaceholderNames_data();
    void refusesPlaceholderNames();
    void nameThatCannotOpenLeavesLinkClosed_data();
    void nameThatCannotOpenLeavesLinkClosed();
    void reconnectingToOpenPortStartsAfresh();
    void drainWhileClosedKeepsBufferUntilNextOpen();
    void sendWhileClosedComplainsEachTime();
    void sendWritesExactlyTheText_data();
    void sendWritesExactlyTheText();
    void unencodableTextIsRefusedAndTheLinkStays_data();
    void unencodableTextIsRefusedAndTheLinkStays();
    void stuckDeviceEndsTheLink_data();
    void stuckDeviceEndsTheLink();
    void vanishedDeviceFailsOnceAndKeepsWhatArrived();
    void runWithoutSeparatorIsHandedOutAtTheBound_data();
    void runWithoutSeparatorIsHandedOutAtTheBound();
    void listsPortsByTheirDeviceNames();
    void detailsListTheSamePorts();
    void portDetails_data();
    void portDetails();
    void openFailureTooltip_data();
    void openFailureTooltip();
    void openFailureIsRecognised_data();
    void openFailureIsRecognised();
    void lostLinkTooltip_data();
    void lostLinkTooltip();
    void framingMatchesModel_data();
    void framingMatchesModel();
    void framingThroughPortMatchesModel_data();
    void framingThroughPortMatchesModel();
    void modelStreamsReachTheHardCases();
};

void TestSerialComm::cutsLinesAcrossDrains_data()
{
    // Row: what arrives before each drain (an empty chunk brings nothing),
    // and what each drain hands out.
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Drains>("drains");

    QTest::newRow("CR LF lines in one read") << Chunks{"ABC\r\nDEF\r\n"} << Drains{{"ABC", "DEF"}, {}};
    QTest::newRow("LF CR is one separator") << Chunks{"ABC\n\rDEF\n"} << Drains{{"ABC", "DEF"}};
    QTest::newRow("empty lines between vanish") << Chunks{"ABC\r\n\r\n\r\nDEF\r"} << Drains{{"ABC", "DEF"}};
    QTest::newRow("unfinished line waits for its separator") << Chunks{"ABC", "", "\r\n"} << Drains{{}, {}, {"ABC"}};
    QTest::newRow("line finished by a later read") << Chunks{"ABC\r\nDE", "F\r\n"} << Drains{{"ABC"}, {"DEF"}};
    QTest::newRow("CR LF split between reads") << Chunks{"ABC\r", "\nDEF\r\n"} << Drains{{"ABC"}, {"DEF"}, {}};
    QTest::newRow("spaces-only line first") << Chunks{"   \r\nDEF\r\n"} << Drains{{"DEF"}, {}};
    QTest::newRow("spaces-only line between") << Chunks{"ABC\r\n  \r\nDEF\r\n"} << Drains{{"ABC", "DEF"}, {}};
    QTest::newRow("empty cuts in a row") << Chunks{"\r\n  \r\n\xff\nX\r"} << Drains{{"X"}, {}};
    QTest::newRow("blank line after each record")
        << Chunks{"A000001\r\n \r\nA000002\r\n \r\nA000003\r\n \r\n"} << Drains{{"A000001", "A000002", "A000003"}, {}};
    QTest::newRow("undecodable line after each record")
        << Chunks{"A1\r\n\xff\xfe\r\nA2\n\x80\xc3\rA3\r\n\xed\xa0\x80\r\n"} << Drains{{"A1", "A2", "A3"}, {}};
    QTest::newRow("blank and undecodable lines mixed, record split")
        << Chunks{" \r\n\xff\r\nA1\r\n   \n\xc0\xaf\r\nA", "2\r\n\t\r\n\r\n \r"} << Drains{{"A1"}, {"A2", "\t"}, {}};
    QTest::newRow("spaces trimmed, inner kept") << Chunks{"  A B  \r"} << Drains{{"A B"}};
    QTest::newRow("tab kept") << Chunks{"\tABC\r"} << Drains{{"\tABC"}};
    QTest::newRow("other white space kept")
        << Chunks{"ABC\xc2\xa0\x0b\r"} << Drains{{QStringLiteral("ABC\u00a0\u000b")}};
    QTest::newRow("undecodable-only line gives nothing") << Chunks{"\xff\rDEF\r"} << Drains{{"DEF"}};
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
    QTest::newRow("truncated sequence at line end") << Chunks{"A\xf0\x9f\x98\r"} << Drains{{"A"}};
    QTest::newRow("encoded U+FFFD is a real character")
        << Chunks{"A\xef\xbf\xbd\r"} << Drains{{QStringLiteral("A\ufffd")}};
    QTest::newRow("byte order mark first is kept") << Chunks{"\xef\xbb\xbf"
                                                             "ABC\r"}
                                                   << Drains{{QStringLiteral("\ufeffABC")}};
    QTest::newRow("byte order mark alone is a line")
        << Chunks{"\xef\xbb\xbf\rDEF\r"} << Drains{{QStringLiteral("\ufeff"), "DEF"}};
    QTest::newRow("byte order mark after a dropped byte") << Chunks{"\xff\xef\xbb\xbf"
                                                                    "A\r"}
                                                          << Drains{{QStringLiteral("\ufeffA")}};
}

void TestSerialComm::cutsLinesAcrossDrains()
{
    QFETCH(Chunks, chunks);
    QFETCH(Drains, drains);

    QByteArray buffer;
    for (qsizetype i = 0; i < qMax(chunks.size(), drains.size()); ++i) {
        buffer += chunks.value(i);
        const QStringList expected = i < drains.size() ? drains[i] : QStringList();
        QCOMPARE(cutAll(buffer), expected);
    }
}

void TestSerialComm::refusesPlaceholderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("openBefore");

    QTest::newRow("empty, port open") << QString() << true;
    QTest::newRow("placeholder, port open") << QStringLiteral("Sélectionner un port") << true;
    QTest::newRow("upper case") << QStringLiteral("SÉLECTIONNER UN PORT") << true;
    QTest::newRow("mixed case") << QStringLiteral("sÉlEcTiOnNeR Un PoRt") << true;
    QTest::newRow("bare word") << QStringLiteral("sélectionner") << true;
    QTest::newRow("placeholder, closed") << QStringLiteral("Sélectionner un port") << false;
}

void TestSerialComm::refusesPlaceholderNames()
{
    QFETCH(QString, name);
    QFETCH(bool, openBefore);

    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;
    if (openBefore)
        QVERIFY(link.connecter_port(device.portPath()).first);
    link.recevoir("ABC\r\nDE");

    ConsoleCapture console;
    const auto result = link.connecter_port(name);
    QCOMPARE(result.first, false);
    QCOMPARE(result.second, QStringLiteral("Aucun port sélectionné"));
    QCOMPARE(console.lines(), QStringList());
    // Nothing at all has happened to the link.
    QCOMPARE(link.est_connecte(), openBefore);
    QCOMPARE(device.portHeldOpen(), openBefore);
    QCOMPARE(link.reception_retenue(), QByteArray("ABC\r\nDE"));
}

void TestSerialComm::nameThatCannotOpenLeavesLinkClosed_data()
{
    QTest::addColumn<QString>("name");

    // The window's own placeholder is not a refused name: it is tried, and
    // fails, like any name that matches no port.
    QTest::newRow("window placeholder") << portPlaceholder;
    QTest::newRow("placeholder without accent") << QStringLiteral("Selectionner un port");
    QTest::newRow("placeholder after a space") << QStringLiteral(" Sélectionner un port");
    QTest::newRow("missing device") << missingPort;
}

void TestSerialComm::nameThatCannotOpenLeavesLinkClosed()
{
    QFETCH(QString, name);

    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));
    QVERIFY(device.portHeldOpen());

    ConsoleCapture console;
    const auto result = link.connecter_port(name);
    QCOMPARE(result.first, false);
    QVERIFY2(result.second.startsWith(openFailure), qPrintable(result.second));
    QVERIFY2(result.second.size() > openFailure.size(), "no description of the failure");
    QCOMPARE(console.lines(), QStringList());
    QVERIFY(!link.est_connecte());
    QVERIFY(!link.est_connecte());
    // The port that was open has been let go of, not merely forgotten.
    QVERIFY(!device.portHeldOpen());
}

void TestSerialComm::reconnectingToOpenPortStartsAfresh()
{
    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));

    // Received before the reconnection, never drained: it must not survive.
    QVERIFY(deliver(device, link, "OLD\r\n"));
    link.recevoir("stale\r\npart");

    ConsoleCapture console;
    const auto result = link.connecter_port(device.portPath());
    QCOMPARE(result.first, true);
    QCOMPARE(result.second, QStringLiteral("Connecté au port ") + device.portPath());
    QVERIFY(link.est_connecte());
    QVERIFY(device.portHeldOpen());
    QCOMPARE(link.reception_retenue(), QByteArray());

    QVERIFY(deliver(device, link, "NEW\r\n"));
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList{"NEW"});
    link.envoyer_commande(QStringLiteral("$DM\r\n"));
    QCOMPARE(device.readUntil("\r\n", 2000), QByteArray("$DM\r\n"));
    QCOMPARE(console.lines(), QStringList());
}

void TestSerialComm::drainWhileClosedKeepsBufferUntilNextOpen()
{
    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));
    link.recevoir("ABC\r\nDE");

    ConsoleCapture console;
    link.deconnecter_port();
    QVERIFY(!link.est_connecte());
    QVERIFY(!link.est_connecte());
    QVERIFY(!device.portHeldOpen());
    QCOMPARE(link.reception_retenue(), QByteArray("ABC\r\nDE"));

    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(link.reception_retenue(), QByteArray("ABC\r\nDE"));

    // Closing twice is harmless.
    link.deconnecter_port();

    QVERIFY(link.connecter_port(device.portPath()).first);
    QCOMPARE(link.reception_retenue(), QByteArray());
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(console.lines(), QStringList());
}

void TestSerialComm::sendWhileClosedComplainsEachTime()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;

    ConsoleCapture console;
    // Never opened.
    for (const char *command : {"$L1\r\n", "$C100\r\n", "$O1\r\n", ""})
        link.envoyer_commande(QString::fromLatin1(command));
    QCOMPARE(console.lines(), QStringList(4, notConnected));

    // Opened and closed again.
    QVERIFY(link.connecter_port(device.portPath()).first);
    link.deconnecter_port();
    link.envoyer_commande(QStringLiteral("$DM\r\n"));
    QCOMPARE(console.lines(), QStringList(5, notConnected));
    QCOMPARE(device.readAvailable(100), QByteArray());
}

void TestSerialComm::sendWritesExactlyTheText_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("command") << QStringList{"$DM\r\n"} << QByteArray("$DM\r\n");
    QTest::newRow("no terminator added") << QStringList{"$C1500"} << QByteArray("$C1500");
    QTest::newRow("separators as given") << QStringList{"\n\r"} << QByteArray("\n\r");
    QTest::newRow("UTF-8") << QStringList{QStringLiteral("é°Ω\U0001F600\r\n")}
                           << QByteArray("\xc3\xa9\xc2\xb0\xce\xa9\xf0\x9f\x98\x80\r\n");
    QTest::newRow("sequence in order") << QStringList{"$L1\r\n", "$C100\r\n", "$A90\r\n", "$O1\r\n"}
                                       << QByteArray("$L1\r\n$C100\r\n$A90\r\n$O1\r\n");
    QTest::newRow("empty") << QStringList{""} << QByteArray();
}

void TestSerialComm::sendWritesExactlyTheText()
{
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, bytes);

    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));

    ConsoleCapture console;
    for (const QString &message : messages)
        link.envoyer_commande(message);
    QByteArray received = bytes.isEmpty() ? QByteArray() : device.readUntil(bytes, 2000);
    received += device.readAvailable(100);
    QCOMPARE(received, bytes);
    QCOMPARE(console.lines(), QStringList());
    QVERIFY(link.est_connecte());
}

void TestSerialComm::unencodableTextIsRefusedAndTheLinkStays_data()
{
    QTest::addColumn<QString>("message");

    QTest::newRow("lone high surrogate") << QStringLiteral("$C1") + QChar(0xD800) + QStringLiteral("\r\n");
    QTest::newRow("lone low surrogate") << QStringLiteral("$C1") + QChar(0xDE00) + QStringLiteral("\r\n");
    QTest::newRow("pair cut at the end") << QStringLiteral("$C1") + QChar(0xD83D);
}

// The text is at fault, not the port: a healthy link stays open.
void TestSerialComm::unencodableTextIsRefusedAndTheLinkStays()
{
    QFETCH(QString, message);

    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));

    ConsoleCapture console;
    link.envoyer_commande(message);
    QCOMPARE(console.lines(), QStringList{QStringLiteral("Commande refusée: texte non encodable en UTF-8")});
    QVERIFY(link.est_connecte());
    QCOMPARE(device.readAvailable(100), QByteArray());

    link.envoyer_commande(QStringLiteral("$O0\r\n"));
    QCOMPARE(device.readUntil("$O0\r\n", 2000), QByteArray("$O0\r\n"));
    QVERIFY(link.est_connecte());
}

void TestSerialComm::stuckDeviceEndsTheLink_data()
{
    QTest::addColumn<int>("messageSize");
    QTest::addColumn<int>("maxSends");

    // Small commands fill the line until one can no longer be written; a
    // single command larger than the line can ever hold is itself the
    // write that does not complete.
    QTest::newRow("commands pile up") << 1024 << 4096;
    QTest::newRow("one command too big for the line") << 256 * 1024 << 1;
}

void TestSerialComm::stuckDeviceEndsTheLink()
{
    QFETCH(int, messageSize);
    QFETCH(int, maxSends);

    // Nobody ever reads the device's side.
    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));

    const QString message = QLatin1Char('$') + QString(messageSize - 3, QLatin1Char('x')) + QStringLiteral("\r\n");
    ConsoleCapture console;
    QList<qint64> durations;
    while (link.est_connecte() && durations.size() < maxSends) {
        QElapsedTimer timer;
        timer.start();
        link.envoyer_commande(message);
        durations.append(timer.elapsed());
    }

    QVERIFY2(!link.est_connecte(), "every send succeeded although the device reads nothing");
    QVERIFY(!link.est_connecte());
    const QStringList lines = console.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(sendFailure), qPrintable(lines[0]));
    QVERIFY2(lines[0].size() > sendFailure.size(), "no description of the failure");
    QCOMPARE(link.derniere_panne(), lines[0]);
    QCOMPARE(link.panne_lien().operation, PanneLien::Operation::Envoi);
    QCOMPARE(sendFailure + link.panne_lien().description, lines[0]);
    // The send that failed waited for its write; none waits for long.
    QVERIFY2(durations.last() >= 400, qPrintable(QString::number(durations.last())));
    for (qint64 duration : durations)
        QVERIFY2(duration < 5000, qPrintable(QString::number(duration)));

    // The failed write is no read failure: nothing more is reported later.
    QTest::qWait(250);
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(console.lines(), lines);
}

void TestSerialComm::vanishedDeviceFailsOnceAndKeepsWhatArrived()
{
    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));
    // Received by the program, not yet drained, when the cable is pulled.
    QVERIFY(deliver(device, link, "ABC\r\nDE"));

    ConsoleCapture console;
    const qint64 cpuBefore = processCpuNs();
    device.close();
    QTest::qWait(300);

    QCOMPARE(link.lire_toutes_les_lignes(), QStringList{"ABC"});
    QVERIFY(!link.est_connecte());
    QVERIFY(!link.est_connecte());
    QCOMPARE(link.reception_retenue(), QByteArray("DE"));

    // A vanished device keeps the port signalling for as long as it is open:
    // that must not turn into a busy loop or a flood of diagnostics.
    QTest::qWait(1000);
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    const qint64 cpu = processCpuNs() - cpuBefore;
    QVERIFY2(cpu < 500'000'000, qPrintable(QStringLiteral("%1 ms of CPU").arg(cpu / 1'000'000)));

    const QStringList lines = console.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(readFailure), qPrintable(lines[0]));
    QVERIFY2(lines[0].size() > readFailure.size(), "no description of the failure");
    QCOMPARE(link.reception_retenue(), QByteArray("DE"));
    QCOMPARE(link.derniere_panne(), lines[0]);
    QCOMPARE(link.panne_lien().operation, PanneLien::Operation::Lecture);
    QCOMPARE(readFailure + link.panne_lien().description, lines[0]);

    link.envoyer_commande(QStringLiteral("$DM\r\n"));
    QCOMPARE(console.lines(), lines + QStringList{notConnected});
    // A send while closed is no failure of the link.
    QCOMPARE(link.derniere_panne(), lines[0]);

    // The next open starts with a clean record.
    PtyDevice replacement;
    QVERIFY(openOn(replacement, link));
    QCOMPARE(link.derniere_panne(), QString());
    QCOMPARE(link.panne_lien().operation, PanneLien::Operation::Aucune);
}

void TestSerialComm::runWithoutSeparatorIsHandedOutAtTheBound_data()
{
    // Row: a run of 'x' up to `start`, then `character` and a tail ended by
    // CR LF. The first bytes to arrive end after `split` bytes of the
    // character, the second carry the rest. Offsets are from the bound.
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<int>("split");

    const QByteArray e = "\xc3\xa9"; // é
    const QByteArray euro = "\xe2\x82\xac";
    const QByteArray smiley = "\xf0\x9f\x98\x80";

    QTest::newRow("plain run reaches the bound") << 0 << QByteArray("y") << 1;
    QTest::newRow("character ends at the bound") << -2 << e << 2;
    QTest::newRow("2-byte character across the bound") << -1 << e << 2;
    QTest::newRow("3-byte character, 1 byte before") << -1 << euro << 3;
    QTest::newRow("4-byte character, 2 bytes before") << -2 << smiley << 4;
    QTest::newRow("4-byte character, 3 bytes before") << -3 << smiley << 4;
    QTest::newRow("read ends inside 2-byte character at the bound") << -1 << e << 1;
    QTest::newRow("read ends inside 3-byte character at the bound") << -2 << euro << 2;
    QTest::newRow("read ends inside 4-byte character at the bound") << -3 << smiley << 3;
}

void TestSerialComm::runWithoutSeparatorIsHandedOutAtTheBound()
{
    QFETCH(int, start);
    QFETCH(QByteArray, character);
    QFETCH(int, split);
    const qsizetype bound = SerialCommunication::taille_max_ligne;

    const QByteArray tail = "tail";
    const QByteArray first = QByteArray(bound + start, 'x') + character.left(split);
    const QByteArray second = character.mid(split) + tail + "\r\n";

    ConsoleCapture console;
    QByteArray buffer;
    QStringList lines;
    // Chunks as a tick would find them, with a drain after each; their size
    // does not divide the bound, so only `split` decides where a read ends
    // near it.
    const auto drainInChunks = [&](const QByteArray &bytes) {
        constexpr qsizetype chunkSize = 1000;
        for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
            buffer += bytes.mid(at, chunkSize);
            lines += cutAll(buffer);
            if (buffer.size() >= bound)
                return false;
        }
        return true;
    };
    QVERIFY2(drainInChunks(first), qPrintable(QStringLiteral("%1 bytes held").arg(buffer.size())));
    // The run reached the bound: it has been handed out, as one line.
    QCOMPARE(lines.size(), 1);
    QVERIFY(drainInChunks(second));
    lines += cutAll(buffer);

    QCOMPARE(buffer, QByteArray());
    for (const QString &line : std::as_const(lines))
        QVERIFY(line.toUtf8().size() <= bound);
    // Nothing lost, nothing added, no character split; the end of the run
    // first, where a fault shows.
    const QString received = lines.join(QString());
    const QString expected = QString::fromUtf8(first + second).chopped(2);
    QCOMPARE(received.mid(bound + start - 4), expected.mid(bound + start - 4));
    QCOMPARE(received, expected);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(console.lines(), QStringList());
}

void TestSerialComm::listsPortsByTheirDeviceNames()
{
    SerialCommunication link;
    QStringList expected;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        expected.append(info.systemLocation());

    const QStringList names = link.maj_ports_com();
    QCOMPARE(names, expected);
    QCOMPARE(link.maj_ports_com(), expected);
    for (const QString &name : names)
        QVERIFY2(name.startsWith(QStringLiteral("/dev/")), qPrintable(name));
    QVERIFY(!link.est_connecte());
}

void TestSerialComm::detailsListTheSamePorts()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication::ports_supplementaires = {
        DescriptionPort(device.portPath(), QStringLiteral("Simulated KVR-30 drive (demo)"))};
    const auto restore = qScopeGuard([] { SerialCommunication::ports_supplementaires.clear(); });
    SerialCommunication link;

    const QList<DescriptionPort> ports = link.details_ports_com();
    QStringList names;
    for (const DescriptionPort &port : ports)
        names.append(port.nom);
    QCOMPARE(names, link.maj_ports_com());
    QCOMPARE(names.last(), device.portPath());
    QCOMPARE(ports.last().description, QStringLiteral("Simulated KVR-30 drive (demo)"));

    const auto system = QSerialPortInfo::availablePorts();
    QCOMPARE(ports.size(), system.size() + 1);
    for (qsizetype i = 0; i < system.size(); ++i) {
        QCOMPARE(ports[i].nom, system[i].systemLocation());
        QCOMPARE(ports[i].description, system[i].description());
        QCOMPARE(ports[i].fabricant, system[i].manufacturer());
        QCOMPARE(ports[i].numero_serie, system[i].serialNumber());
        QCOMPARE(ports[i].id_vendeur.has_value(), system[i].hasVendorIdentifier());
        QCOMPARE(ports[i].id_produit.has_value(), system[i].hasProductIdentifier());
    }
}

void TestSerialComm::portDetails_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<int>("vendor"); // -1: not known
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("details");

    QTest::newRow("USB adapter") << "FT232R USB UART"
                                 << "FTDI"
                                 << "A10K3X" << 0x0403 << 0x6001
                                 << "FT232R USB UART · FTDI · S/N A10K3X · USB 0403:6001";
    QTest::newRow("maker already in the description")
        << "Silicon Labs CP210x UART Bridge"
        << "silicon labs"
        << "0001" << 0x10c4 << 0xea60 << "Silicon Labs CP210x UART Bridge · S/N 0001 · USB 10c4:ea60";
    QTest::newRow("USB ids only") << ""
                                  << ""
                                  << "" << 0x1a86 << 0x7523 << "USB 1a86:7523";
    QTest::newRow("vendor id only") << ""
                                    << ""
                                    << "" << 0x0403 << -1 << "USB 0403";
    QTest::newRow("maker only, padded") << ""
                                        << "  Prolific  "
                                        << "" << -1 << -1 << "Prolific";
    QTest::newRow("built-in port: nothing known") << ""
                                                  << ""
                                                  << "" << -1 << -1 << "";
    QTest::newRow("blanks only") << "  "
                                 << " "
                                 << "\t" << -1 << -1 << "";
    QTest::newRow("an adapter that names itself with controls")
        << QStringLiteral("UART\x1b]0;OWNED\x07") << QStringLiteral("Evil\u202e Corp") << "" << -1 << -1
        << QStringLiteral("UART\u241b]0;OWNED\u2407 · Evil<U+202E> Corp");
    QTest::newRow("the demo's simulated drive") << "Simulated KVR-30 drive (demo)"
                                                << ""
                                                << "" << -1 << -1 << "Simulated KVR-30 drive (demo)";
}

void TestSerialComm::portDetails()
{
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(QString, serialNumber);
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QString, details);

    DescriptionPort port(QStringLiteral("/dev/ttyUSB0"), description);
    port.fabricant = manufacturer;
    port.numero_serie = serialNumber;
    if (vendor >= 0)
        port.id_vendeur = quint16(vendor);
    if (product >= 0)
        port.id_produit = quint16(product);
    QCOMPARE(details_port(port), details);
}

void TestSerialComm::openFailureTooltip_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("fileAccessible");
    QTest::addColumn<QString>("lock");
    QTest::addColumn<qint64>("lockPid");
    QTest::addColumn<QString>("lockProgram");
    QTest::addColumn<QString>("tooltip");

    const QString denied = QStringLiteral("Permission denied");
    const QString locked = QStringLiteral("Permission error while locking the device");
    const QString busy = QStringLiteral("Device or resource busy");
    const QString gone = QStringLiteral("No such file or directory");
    const QString lock = QStringLiteral("/var/lock/LCK..ttyUSB0");
    const QString permissionAdvice =
        QStringLiteral("\nYou may not use this port: serial ports belong to the dialout group.\n"
                       "Add yourself with \"sudo usermod -aG dialout $USER\",\n"
                       "then log out and in again, and pick the port.");
    const QString busyAdvice = QStringLiteral("\nAnother program is using this port (a terminal program, a second\n"
                                              "panel, ModemManager). Close it, then pick another entry first and\n"
                                              "this port again.");

    QTest::newRow("permission: device file closed to the user")
        << QSerialPort::PermissionError << denied << false << QString() << 0LL << QString()
        << couldNotOpen + denied + permissionAdvice;
    QTest::newRow("busy: lock file of a Qt program")
        << QSerialPort::PermissionError << locked << true << lock << 4242LL << "minicom"
        << couldNotOpen + locked + busyAdvice +
               "\nIts lock file /var/lock/LCK..ttyUSB0 names process 4242 (minicom)."
               "\nIf no program holds the port any more, delete that file.";
    QTest::newRow("busy: plain lock file, process id only")
        << QSerialPort::PermissionError << locked << true << lock << 4242LL << QString()
        << couldNotOpen + locked + busyAdvice +
               "\nIts lock file /var/lock/LCK..ttyUSB0 names process 4242."
               "\nIf no program holds the port any more, delete that file.";
    QTest::newRow("busy: unreadable lock file")
        << QSerialPort::PermissionError << locked << true << lock << 0LL << QString()
        << couldNotOpen + locked + busyAdvice +
               "\nIts lock file is /var/lock/LCK..ttyUSB0."
               "\nIf no program holds the port any more, delete that file.";
    // The lock is checked first: the facility stops at it before it touches
    // the device file.
    QTest::newRow("busy: locked, and the device file closed to the user")
        << QSerialPort::PermissionError << locked << false << lock << 4242LL << "kvr-hmi"
        << couldNotOpen + locked + busyAdvice +
               "\nIts lock file /var/lock/LCK..ttyUSB0 names process 4242 (kvr-hmi)."
               "\nIf no program holds the port any more, delete that file.";
    QTest::newRow("busy: held exclusively, no lock file") << QSerialPort::PermissionError << busy << true << QString()
                                                          << 0LL << QString() << couldNotOpen + busy + busyAdvice;
    QTest::newRow("gone: adapter unplugged")
        << QSerialPort::DeviceNotFoundError << gone << true << QString() << 0LL << QString()
        << couldNotOpen + gone +
               "\nThe port is gone: its adapter was unplugged or switched off.\nPlug it in, then pick its port again.";
    QTest::newRow("other: the description alone")
        << QSerialPort::ResourceError << "Input/output error" << true << QString() << 0LL << QString()
        << couldNotOpen + "Input/output error";
    QTest::newRow("unknown: the description alone") << QSerialPort::UnknownError << "Unknown error" << true << QString()
                                                    << 0LL << QString() << couldNotOpen + "Unknown error";
    QTest::newRow("no failure: nothing") << QSerialPort::NoError << QString() << true << QString() << 0LL << QString()
                                         << QString();
}

void TestSerialComm::openFailureTooltip()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(QString, description);
    QFETCH(bool, fileAccessible);
    QFETCH(QString, lock);
    QFETCH(qint64, lockPid);
    QFETCH(QString, lockProgram);
    QFETCH(QString, tooltip);

    EchecOuverture failure;
    failure.erreur = error;
    // As the link fills it: the console's French is not the operator's.
    failure.message = openFailure + description;
    failure.description = description;
    failure.fichier_accessible = fileAccessible;
    failure.verrou = lock;
    failure.pid_verrou = lockPid;
    failure.programme_verrou = lockProgram;
    QCOMPARE(infobulle_echec_ouverture(failure), tooltip);
}

void TestSerialComm::openFailureIsRecognised_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<QString>("advice"); // the tooltip's second line begins so

    QTest::newRow("missing device") << "missing" << QSerialPort::DeviceNotFoundError << "The port is gone";
    QTest::newRow("held by another program")
        << "held" << QSerialPort::PermissionError << "Another program is using this port";
    QTest::newRow("device file closed to the user")
        << "closed" << QSerialPort::PermissionError << "You may not use this port";
}

void TestSerialComm::openFailureIsRecognised()
{
    QFETCH(QString, cause);
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(QString, advice);

    PtyDevice device;
    QVERIFY(device.isValid());
    // Another program with the port open: another link, which locks it as
    // any program built on Qt does.
    SerialCommunication holder;
    QString name = device.portPath();
    if (cause == u"missing") {
        name = QStringLiteral("/dev/does-not-exist");
    } else if (cause == u"held") {
        QVERIFY(openOn(device, holder));
    } else {
        if (!PtyDevice::permissionsApply())
            QSKIP("running as root, whom no file permission stops");
        QVERIFY(device.setAccessible(false));
    }

    SerialCommunication link;
    ConsoleCapture console;
    const auto result = link.connecter_port(name);
    QCOMPARE(result.first, false);
    const EchecOuverture &failure = link.derniere_erreur_ouverture();
    QCOMPARE(failure.erreur, error);
    QCOMPARE(failure.message, result.second);
    QVERIFY2(!failure.description.isEmpty(), "no description of the failure");
    QCOMPARE(result.second, openFailure + failure.description);
    const QStringList tooltip = infobulle_echec_ouverture(failure).split(u'\n');
    QCOMPARE(tooltip.first(), couldNotOpen + failure.description);
    QVERIFY2(tooltip.value(1).startsWith(advice), qPrintable(tooltip.join(u'\n')));
    if (cause == u"held") {
        // The lock file names this very process.
        QVERIFY2(QFile::exists(failure.verrou), qPrintable(failure.verrou));
        QCOMPARE(failure.pid_verrou, QCoreApplication::applicationPid());
        QCOMPARE(failure.programme_verrou, QCoreApplication::applicationName());
    }
    if (cause == u"closed")
        QVERIFY(!failure.fichier_accessible);
    QCOMPARE(console.lines(), QStringList());

    // Once the cause is gone, the port opens and nothing is left to tell.
    holder.deconnecter_port();
    QVERIFY(device.setAccessible(true));
    QVERIFY(openOn(device, link));
    QCOMPARE(link.derniere_erreur_ouverture().erreur, QSerialPort::NoError);
    QCOMPARE(infobulle_echec_ouverture(link.derniere_erreur_ouverture()), QString());
}

void TestSerialComm::lostLinkTooltip_data()
{
    QTest::addColumn<PanneLien::Operation>("operation");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("consoleLine");
    QTest::addColumn<QString>("tooltip");

    const QString advice =
        QStringLiteral("\nThe panel closed the port. Check the device and its cable,\nthen pick its port again.");
    QTest::newRow("read failure") << PanneLien::Operation::Lecture << "Input/output error"
                                  << readFailure + "Input/output error"
                                  << lostWhileReading + "Input/output error" + advice;
    QTest::newRow("send failure") << PanneLien::Operation::Envoi << "Operation timed out"
                                  << sendFailure + "Operation timed out"
                                  << lostWhileSending + "Operation timed out" + advice;
    QTest::newRow("no failure: nothing") << PanneLien::Operation::Aucune << QString() << QString() << QString();
}

// In English, whatever the console line says.
void TestSerialComm::lostLinkTooltip()
{
    QFETCH(PanneLien::Operation, operation);
    QFETCH(QString, description);
    QFETCH(QString, consoleLine);
    QFETCH(QString, tooltip);
    QCOMPARE(infobulle_lien_perdu(PanneLien{operation, description, consoleLine}), tooltip);
}

void TestSerialComm::framingMatchesModel_data()
{
    addSeedRows(firstSeed, seedCount);
}

void TestSerialComm::framingMatchesModel()
{
    QFETCH(quint32, seed);
    StreamGenerator generator(seed, longestRun);
    const QByteArray stream = generator.stream();
    const Chunks chunks = generator.chunks(stream);

    // What a read appends, then the cuts.
    QByteArray buffer;
    const auto drain = [&](const QByteArray &arrived) {
        buffer += arrived;
        return cutAll(buffer);
    };
    const QString difference = firstDifference(chunks, drain, buffer);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(difference)));
}

void TestSerialComm::framingThroughPortMatchesModel_data()
{
    addSeedRows(firstPortSeed, portSeedCount);
}

void TestSerialComm::framingThroughPortMatchesModel()
{
    QFETCH(quint32, seed);
    StreamGenerator generator(seed, longestPortRun);
    const Chunks chunks = generator.chunks(generator.stream());

    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));

    ConsoleCapture console;
    int lost = -1;
    int index = 0;
    // Each chunk is one read: all of it is waiting when the drain runs.
    const auto drain = [&](const QByteArray &arrived) {
        ++index;
        if (!arrived.isEmpty() && !deliver(device, link, arrived) && lost < 0)
            lost = index;
        return link.lire_toutes_les_lignes();
    };
    const QString difference = firstDifference(chunks, drain, link.reception_retenue());
    QVERIFY2(lost < 0, qPrintable(QStringLiteral("seed %1: read %2 never reached the link").arg(seed).arg(lost)));
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(difference)));
    QVERIFY(link.est_connecte());
    QCOMPARE(console.lines(), QStringList());
}

void TestSerialComm::modelStreamsReachTheHardCases()
{
    // The comparisons above are only as strong as their streams: the seeds
    // must reach the cases where framing faults hide.
    int splitPairs = 0;
    int splitCharacters = 0;
    int longRuns = 0;
    FramingModel model;
    for (quint32 seed = firstSeed; seed < firstSeed + seedCount; ++seed) {
        StreamGenerator generator(seed, longestRun);
        const QByteArray stream = generator.stream();
        qsizetype at = 0;
        for (const QByteArray &chunk : generator.chunks(stream)) {
            at += chunk.size();
            model.drain(chunk);
            if (chunk.isEmpty() || at == stream.size())
                continue;
            if (isSeparator(stream[at - 1]) && isSeparator(stream[at]))
                ++splitPairs;
            for (qsizetype lead = qMax<qsizetype>(0, at - 3); lead < at; ++lead) {
                if (lead + wellFormedLength(stream, lead) > at)
                    ++splitCharacters;
            }
        }
        while (model.hasSeparator())
            model.drain(QByteArray());
        model.buffer.clear();

        qsizetype run = 0;
        for (const char byte : stream) {
            run = isSeparator(byte) ? 0 : run + 1;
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
    QVERIFY2(splitPairs >= 100 && splitCharacters >= 100 && longRuns >= 10 && model.emptyCutsWithLinesBehind >= 100 &&
                 model.linesWithDroppedBytes >= 100 && model.linesWithOuterTab >= 100 && model.boundCuts >= 10,
             qPrintable(counts));
}

QTEST_GUILESS_MAIN(TestSerialComm)
#include "tst_serial_comm.moc"
