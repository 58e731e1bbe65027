// The rules of the protocol that need neither a port nor a window: which
// received line identifies the motor, what the panel makes of a model name,
// which commands the command line's text holds and what the line takes of a
// text.
#include "controleur.h"

#include <QTest>

namespace {

// This character lies outside the Basic Multilingual Plane, so a QString holds it as two UTF-16
// code units, a surrogate pair. The admission rows count in such units: "$A" followed by it is 4
// long.
const QString emoji = QStringLiteral("\U0001F600");

} // namespace

// A slot whose name ends in _data fills a table, and QTest runs the slot of the same name once for
// each row. QFETCH finds a column by name and type, so a column that is renamed or retyped must
// change in both slots.
class TestProtocole : public QObject
{
    Q_OBJECT

private slots:
    void identificationReply_data();
    void identificationReply();
    void modelTable_data();
    void modelTable();
    void commandSplitting_data();
    void commandSplitting();
    void commandLineAdmission_data();
    void commandLineAdmission();
};

// The rows fix two separate searches. The marker "ECU:" may stand anywhere in the line and in any
// case, while the name starts after the first colon of the line, even when that colon belongs to
// other text.
void TestProtocole::identificationReply_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name"); // null: not an identification reply

    QTest::newRow("KVR-30") << "ECU: KVR-30"
                            << "KVR-30";
    QTest::newRow("KVR-30-XERA") << "ECU: KVR-30-XERA"
                                 << "KVR-30-XERA";
    QTest::newRow("KVR-20") << "ECU: KVR-20"
                            << "KVR-20";
    QTest::newRow("KVR-75") << "ECU: KVR-75"
                            << "KVR-75";
    QTest::newRow("lower case, name as received") << "ecu: kvr-20"
                                                  << "kvr-20";
    QTest::newRow("mixed case, no blank") << "eCu:X1"
                                          << "X1";
    QTest::newRow("text before the marker") << "Model ECU: X1"
                                            << "X1";
    QTest::newRow("marker inside a word") << "XECU:Y"
                                          << "Y";
    // The first colon is the one after "ID", so the marker itself ends up in the name. The model
    // table has a row for that very name and still finds KVR-20 in it.
    QTest::newRow("name after the first colon") << "ID: ECU: KVR-20"
                                                << "ECU: KVR-20";
    QTest::newRow("later colons stay in the name") << "ECU: KVR-20: rev 3"
                                                   << "KVR-20: rev 3";
    // The literal "" reaches the column as a QString that is empty but not null. This row
    // therefore expects a reply with an empty name, unlike the QString() rows further down.
    QTest::newRow("empty name") << "ECU:"
                                << "";
    QTest::newRow("only white space after the colon") << "ECU: \t "
                                                      << "";
    // More than blank and tab is trimmed from the ends: the no-break space U+00A0, the ideographic
    // space U+3000 and the control U+001F go too.
    QTest::newRow("name trimmed of white space") << QStringLiteral("ECU:\t\u00a0KVR-75\u3000\x1f") << "KVR-75";
    QTest::newRow("line not trimmed yet") << "\t ECU: KVR-30 \t"
                                          << "KVR-30";
    QTest::newRow("inner white space kept") << "ECU: ZX-9  proto"
                                            << "ZX-9  proto";
    QTest::newRow("no colon: only shown") << "ECU X1" << QString();
    // The colon must follow the three letters directly, or the line is no identification.
    QTest::newRow("blank before the colon") << "ECU : KVR-20" << QString();
    QTest::newRow("model name alone") << "KVR-20" << QString();
    QTest::newRow("other reply") << "STATE run=1 speed=120" << QString();
    QTest::newRow("empty line") << "" << QString();
}

void TestProtocole::identificationReply()
{
    QFETCH(QString, line);
    QFETCH(QString, name);

    const std::optional<QString> found = modele_identifie(line);
    // Null and empty must stay apart here: a null name expects no value, an empty one expects a
    // value. A test with isEmpty() would fail on the rows that have an empty name.
    QCOMPARE(found.has_value(), !name.isNull());
    if (found) {
        QCOMPARE(*found, name);
        // An empty name is still a name: the window is told of it.
        QVERIFY(!found->isNull());
    }
}

// A model is recognised when a key of the table occurs in the name, in any case. Without a match
// the limit and the icon are those of KVR-30, so the last column alone tells an unknown model from
// a KVR-30.
void TestProtocole::modelTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("recognised");

    const QString icon30 = QStringLiteral("app_icon_kvr30.ico");
    const QString icon20 = QStringLiteral("app_icon_kvr20.ico");
    const QString icon75 = QStringLiteral("app_icon_kvr75.ico");

    QTest::newRow("KVR-30") << "KVR-30" << 250 << icon30 << true;
    // Row 1 matches first; both rows hold the same values.
    QTest::newRow("KVR-30-XERA") << "KVR-30-XERA" << 250 << icon30 << true;
    QTest::newRow("KVR-20") << "KVR-20" << 380 << icon20 << true;
    QTest::newRow("KVR-75") << "KVR-75" << 250 << icon75 << true;
    QTest::newRow("lower case") << "kvr-20" << 380 << icon20 << true;
    QTest::newRow("white space at the ends") << QStringLiteral("\t kvr-75\u00a0") << 250 << icon75 << true;
    // "KVR-200" contains "KVR-20" and so gets 380: the key is searched as a plain substring,
    // whatever follows it.
    QTest::newRow("key inside a longer name: KVR-200") << "KVR-200" << 380 << icon20 << true;
    QTest::newRow("key inside a longer name: KVR-300") << "KVR-300" << 250 << icon30 << true;
    QTest::newRow("key inside a longer name: KVR-750") << "KVR-750" << 250 << icon75 << true;
    QTest::newRow("name after the first colon") << "ECU: KVR-20" << 380 << icon20 << true;
    // The table's order decides, not the order in the name.
    QTest::newRow("two keys: the earlier row wins") << "KVR-20/KVR-30" << 250 << icon30 << true;
    // With the row above, this fixes the order KVR-30, KVR-20, KVR-75. KVR-75 comes first in the
    // name, yet the values of KVR-20 are expected.
    QTest::newRow("two keys, other way round") << "KVR-75 KVR-20" << 380 << icon20 << true;
    QTest::newRow("unknown model") << "XYZ" << 250 << icon30 << false;
    QTest::newRow("text before the marker") << "X1" << 250 << icon30 << false;
    QTest::newRow("key broken by a blank") << "KVR 20" << 250 << icon30 << false;
    QTest::newRow("key cut short") << "KVR-2" << 250 << icon30 << false;
    QTest::newRow("empty name") << "" << 250 << icon30 << false;
}

void TestProtocole::modelTable()
{
    QFETCH(QString, name);
    QFETCH(int, limit);
    QFETCH(QString, icon);
    QFETCH(bool, recognised);

    const ConfigMoteur config = config_moteur(name);
    QCOMPARE(config.vitesse_max, limit);
    QCOMPARE(config.icon, icon);
    QCOMPARE(config.reconnu, recognised);
}

// Line breaks and NUL separate commands; each piece is trimmed and dropped when nothing remains.
// Characters inside a piece are kept, controls included.
void TestProtocole::commandSplitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("commands");

    QTest::newRow("CR LF, LF") << QStringLiteral("$C100\r\n$O1\nZ") << QStringList{"$C100", "$O1", "Z"};
    QTest::newRow("NUL ends a command, other controls stay")
        << QStringLiteral("$A") + QChar(0) + QStringLiteral("B\u0001C\r\n$O1") << QStringList{"$A", "B\u0001C", "$O1"};
    QTest::newRow("lone CR") << QStringLiteral("$L1\r$S0") << QStringList{"$L1", "$S0"};
    // The pieces are "$L1 ", an empty one, "  \t", "\t$C5  " and two more empty ones. After
    // trimming, two commands are left.
    QTest::newRow("blank lines give nothing, each line trimmed")
        << QStringLiteral("$L1 \r\n\r\n  \t\n\t$C5  \n\n") << QStringList{"$L1", "$C5"};
    QTest::newRow("one line, trimmed") << QStringLiteral("$DM \t") << QStringList{"$DM"};
    QTest::newRow("one line and its line end") << QStringLiteral("$O0\r\n") << QStringList{"$O0"};
    QTest::newRow("dollar alone") << QStringLiteral("$") << QStringList{"$"};
    // Every line break that the monitor draws ends a command there too.
    QTest::newRow("vertical tab") << QStringLiteral("$C100\u000b$O1") << QStringList{"$C100", "$O1"};
    QTest::newRow("form feed") << QStringLiteral("$C100\u000c$O1") << QStringList{"$C100", "$O1"};
    QTest::newRow("next line") << QStringLiteral("$C100\u0085$O1") << QStringList{"$C100", "$O1"};
    QTest::newRow("line separator") << QStringLiteral("$C100\u2028$O1") << QStringList{"$C100", "$O1"};
    QTest::newRow("paragraph separator") << QStringLiteral("$C100\u2029$O1") << QStringList{"$C100", "$O1"};
    QTest::newRow("tab and inner blanks stay") << QStringLiteral("$A\t9 0") << QStringList{"$A\t9 0"};
    QTest::newRow("information separator stays inside") << QStringLiteral("$A\u001c1") << QStringList{"$A\u001c1"};
    // The result is an empty list, not a list with one empty string, so a loop over the commands
    // has nothing to go through.
    QTest::newRow("only line breaks") << QStringLiteral("\r\n\u2028\u0085") << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{};
}

void TestProtocole::commandSplitting()
{
    QFETCH(QString, text);
    QFETCH(QStringList, commands);
    QCOMPARE(decouper_commandes(text), commands);
}

// Admission cleans the text, carries the cursor over from the old text to the new one, and cuts
// what exceeds the limit at the end of a command. Cursor and limit count UTF-16 code units, while
// leftOut counts commands.
void TestProtocole::commandLineAdmission_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("kept"); // null: refused
    QTest::addColumn<int>("cursorAfter");
    QTest::addColumn<int>("leftOut");

    // Longer than any text that is paired with it, so in those rows nothing is cut and the
    // cleaning is tested alone.
    const int roomy = 100;
    // Built from a QChar because a C string literal would end at the NUL on its way into a
    // QString.
    const QString nul(QChar(0));

    QTest::newRow("a command is taken as it is") << "$C100" << 5 << roomy << "$C100" << 5 << 0;
    QTest::newRow("NUL becomes a line break") << "$A" + nul + "$O1" << 6 << roomy << "$A\n$O1" << 6 << 0;
    QTest::newRow("each run of line breaks becomes one LF")
        << QStringLiteral("$L1\r\n\r\n$C5\u000b\u000c$S0\u0085$I\u2028\u2029$O1") << 0 << roomy
        << "$L1\n$C5\n$S0\n$I\n$O1" << 0 << 0;
    // The text is 10 units long, so cursor 14 lies past its end and comes out at 4, the end of
    // "$A90".
    QTest::newRow("other controls are left out")
        << QStringLiteral("$A\u0001\u001b9\u007f\u00800\u009f\u001c") << 14 << roomy << "$A90" << 4 << 0;
    // The line would read "$C159" while "$C951" is sent.
    QTest::newRow("a right-to-left override is left out")
        << QStringLiteral("$C\u202e951") << 6 << roomy << "$C951" << 5 << 0;
    // Cursor 3 stands behind the first control that is dropped. Two kept characters come before
    // it, "$" and "A", so it becomes 2.
    QTest::newRow("every bidirectional control is left out")
        << QStringLiteral("$A\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u20699") << 3 << roomy
        << "$A9" << 2 << 0;
    // U+2029 is a neighbour too, but as a paragraph separator it turns into LF instead of staying
    // as it is.
    QTest::newRow("next to the bidirectional controls, characters stay")
        << QStringLiteral("$A\u061b\u061d\u2027\u2029\u202f") << 0 << roomy
        << QStringLiteral("$A\u061b\u061d\u2027\n\u202f") << 0 << 0;
    // Each range of Unicode's default-ignorable code points, and its
    // neighbours: "$C3", the first, "0", the last, "0" reads "$C300", and is
    // sent so.
    struct Ignorables
    {
        // Both ends of a range belong to it. The type is char32_t because the last three ranges
        // lie above U+FFFF.
        char32_t first, last, before, after;
    };
    // The neighbours touch their range, with one exception: before U+202A stands U+2027, because
    // U+2028 and U+2029 are line breaks and would not come out unchanged.
    for (const Ignorables &r : {Ignorables{0x00AD, 0x00AD, 0x00AC, 0x00AE},
                                {0x034F, 0x034F, 0x034E, 0x0350},
                                {0x061C, 0x061C, 0x061B, 0x061D},
                                {0x115F, 0x1160, 0x115E, 0x1161},
                                {0x17B4, 0x17B5, 0x17B3, 0x17B6},
                                {0x180B, 0x180F, 0x180A, 0x1810},
                                {0x200B, 0x200F, 0x200A, 0x2010},
                                {0x202A, 0x202E, 0x2027, 0x202F},
                                {0x2060, 0x206F, 0x205F, 0x2070},
                                {0x3164, 0x3164, 0x3163, 0x3165},
                                {0xFE00, 0xFE0F, 0xFDFF, 0xFE10},
                                {0xFEFF, 0xFEFF, 0xFEFE, 0xFF00},
                                {0xFFA0, 0xFFA0, 0xFF9F, 0xFFA1},
                                {0xFFF0, 0xFFF8, 0xFFEF, 0xFFF9},
                                {0x1BCA0, 0x1BCA3, 0x1BC9F, 0x1BCA4},
                                {0x1D173, 0x1D17A, 0x1D172, 0x1D17B},
                                {0xE0000, 0xE0FFF, 0xDFFFF, 0xE1000}}) {
        // Not QString::fromUcs4, which takes U+FEFF for a byte order mark.
        const auto ch = [](char32_t u) {
            // Casting a larger value to char16_t would cut it to another character: 0x1BCA0 would
            // become 0xBCA0.
            if (!QChar::requiresSurrogates(u))
                return QString(QChar(char16_t(u)));
            // U+1BCA0, for example, becomes the pair D82F DCA0. Admission has to join the two
            // units again to see that the character is in a range.
            const QChar pair[] = {QChar(QChar::highSurrogate(u)), QChar(QChar::lowSurrogate(u))};
            return QString(pair, 2);
        };
        const QString neighbours = ch(r.before) + ch(r.after);
        QTest::addRow("U+%04X..U+%04X left out, U+%04X and U+%04X stay", uint(r.first), uint(r.last), uint(r.before),
                      uint(r.after))
            << "$C3" + ch(r.first) + "0" + ch(r.last) + "0" + neighbours << 0 << roomy << "$C300" + neighbours << 0
            << 0;
    }
    // These three lie inside their ranges, not at the ends: U+E0041, U+2065 and U+E0100. A check
    // of the end points alone would let them through.
    QTest::newRow("a tag character inside the range is left out")
        << QStringLiteral("$C3\U000E00410\u20650\U000E0100") << 0 << roomy << "$C300" << 0 << 0;
    QTest::newRow("tabs stay") << "$A\t90" << 5 << roomy << "$A\t90" << 5 << 0;
    // D83D and DE00 would form one character side by side. The "1" between them makes each a lone
    // half, which has no UTF-8 form.
    QTest::newRow("lone surrogates are left out")
        << QStringLiteral("$A") + QChar(0xD83D) + "1" + QChar(0xDE00) + "2" << 0 << roomy << "$A12" << 0 << 0;
    QTest::newRow("a whole character stays") << "$A" + emoji << 4 << roomy << "$A" + emoji << 4 << 0;
    // Cursor 3 stands before "A" with two dropped controls in front of it, so it moves to 1 and
    // still stands before "A".
    QTest::newRow("the cursor stays behind the same characters")
        << QStringLiteral("$\u0001\u0002AB") << 3 << roomy << "$AB" << 1 << 0;
    QTest::newRow("a cursor inside a run of line breaks goes behind it")
        << "$A\r\n$B" << 3 << roomy << "$A\n$B" << 3 << 0;

    QTest::newRow("text that fits exactly") << "$C1\n$C2" << 7 << 7 << "$C1\n$C2" << 7 << 0;
    // The limit of 9 falls just behind the third "$". The text goes back to the end of "$C2", at
    // 7, without the line break that followed, and the cursor is pulled from 11 to the new end.
    QTest::newRow("cut after the last command that fits") << "$C1\n$C2\n$C3" << 11 << 9 << "$C1\n$C2" << 7 << 1;
    QTest::newRow("the limit inside a command: it is left out whole") << "$C159\n$C160" << 11 << 8 << "$C159" << 5 << 1;
    QTest::newRow("the limit on a line break") << "$C1\r\n$C2" << 0 << 3 << "$C1" << 0 << 1;
    QTest::newRow("the limit inside a character") << "$A\n$" + emoji << 6 << 4 << "$A" << 2 << 1;
    // The text that is kept ends with the blank line, which is no command, so leftOut is 2 and not
    // 3.
    QTest::newRow("blank lines left out count for nothing") << "$C1\n  \n$C2\n$C3" << 0 << 9 << "$C1\n  " << 0 << 2;
    // The text has 5 units, as many as the limit, yet its second command is left out: one "$" in
    // front already makes it 6.
    QTest::newRow("the $ put back in front takes a place") << "C1\nC2" << 0 << 5 << "C1" << 0 << 1;
    // The first command alone has 8 units. Nothing is kept, and "$O0" counts as left out as well
    // although it would fit by itself: commands are kept from the front or not at all.
    QTest::newRow("one command longer than the line: refused") << "$C123456\n$O0" << 0 << 5 << QString() << 0 << 2;
}

void TestProtocole::commandLineAdmission()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, limit);
    QFETCH(QString, kept);
    QFETCH(int, cursorAfter);
    QFETCH(int, leftOut);

    const SaisieAdmise admitted = admettre_saisie(text, cursor, limit);
    QCOMPARE(admitted.refusee, kept.isNull());
    QCOMPARE(admitted.commandes_omises, qsizetype(leftOut));
    // A refusal is checked for its flag and its count; text and cursor are left unchecked, since
    // the row has no expectation for them.
    if (kept.isNull())
        return;
    QCOMPARE(admitted.texte, kept);
    QCOMPARE(admitted.curseur, qsizetype(cursorAfter));
    // Nothing is lost between the commands kept and those left out.
    QCOMPARE(decouper_commandes(admitted.texte).size() + leftOut, decouper_commandes(text).size());
}

// No application object is created, as the functions under test are called directly and need no
// event loop.
QTEST_APPLESS_MAIN(TestProtocole)
#include "tst_protocole.moc"
