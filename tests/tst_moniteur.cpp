// The serial monitor of the window: poll tick, trim, manual command, Erased,
// and entries that show what was received or typed, literally.
#include "console_capture.h"
#include "ihm.h"
#include "probes.h"
#include "pty_device.h"
#include "texts.h"
#include "widgets.h"
#include "window_controls.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// One entry of each kind: 0 TX, 1 RX, 2 identification, 3 error, 4 notice.
void writeOneEntry(TerminalSerie *t, int genre)
{
    t->clear();
    switch (genre) {
    case 0:
        t->ajouter_tx(QStringLiteral("$L1"));
        break;
    case 1:
        t->ajouter_rx(QStringLiteral("abc"));
        break;
    case 2:
        t->ajouter_identification(QStringLiteral("KVR-20"), 380);
        break;
    case 3:
        t->ajouter_erreur();
        break;
    default:
        t->ajouter_avis(QStringLiteral("Stop: 2 pasted commands not sent"));
    }
}

// Where the operator holds the mouse button in the monitor.
enum class Grip {
    ScrollBar, // on the vertical scroll bar's handle
    Selection, // in the text, dragging a selection
};

QPoint handleCentre(QScrollBar *barre)
{
    QStyleOptionSlider option;
    option.initFrom(barre);
    option.subControls = QStyle::SC_All;
    option.orientation = barre->orientation();
    option.minimum = barre->minimum();
    option.maximum = barre->maximum();
    option.sliderPosition = barre->sliderPosition();
    option.sliderValue = barre->value();
    option.singleStep = barre->singleStep();
    option.pageStep = barre->pageStep();
    return barre->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, barre).center();
}

} // namespace

Q_DECLARE_METATYPE(Grip)

class TestMoniteur : public QObject
{
    Q_OBJECT

    std::unique_ptr<PtyDevice> m_pty;
    std::unique_ptr<MonIHM> m_window;
    std::optional<WindowControls> m_ui;

    // The device sends `octets`; the tick runs once the link holds them.
    void receive(const QByteArray &octets)
    {
        QVERIFY(deliver(*m_pty, m_window->lien(), octets));
        m_window->lire_serie();
    }

    // The identification request, 500 ms after the connection, is off the
    // line: what the device reads next is the test's own.
    [[nodiscard]] bool identificationIsPast()
    {
        // On a timeout the text read so far lacks this ending and the result is false. Bytes that
        // came before the request are swallowed with it.
        return m_pty->readUntil("$DM\r\n", 3000).endsWith("$DM\r\n");
    }

    void fillWithTx(int n)
    {
        for (int i = 0; i < n; ++i)
            m_ui->text_donnees_serie->ajouter_tx(QStringLiteral("ancien %1").arg(i));
    }

private slots:
    void initTestCase()
    {
        // Set once for the whole process: the windows built in init() find the data files from
        // here.
        QVERIFY(QDir::setCurrent(dataDir));
    }

    void init()
    {
        m_pty = std::make_unique<PtyDevice>();
        QVERIFY(m_pty->isValid());
        m_window = std::make_unique<MonIHM>();
        m_ui.emplace(*m_window);
        // Ticks are run by hand, so each test sees exactly one.
        child<QTimer>(*m_window, QStringLiteral("minuterie_lecture"))->stop();
        // Wide enough for the monitor beside the run controls, in view.
        m_window->showNormal();
        m_window->resize(1600, 900);
        QVERIFY(QTest::qWaitFor([this] { return m_window->size() == QSize(1600, 900); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        m_window->selection_port(m_pty->portPath());
        QVERIFY(m_window->lien().est_connecte());
    }

    void cleanup()
    {
        m_ui.reset();
        m_window.reset();
        m_pty.reset();
    }

    void tickWithoutLinesChangesNothing()
    {
        fillWithTx(300);
        QScrollBar *barre = m_ui->text_donnees_serie->verticalScrollBar();
        barre->setValue(barre->maximum() / 2);
        const int position = barre->value();
        m_window->lire_serie();
        QCOMPARE(m_ui->text_donnees_serie->document()->blockCount(), 300);
        QCOMPARE(barre->value(), position);
    }

    void shownAgainAsIfNeverMinimised_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::newRow("a tick's lines meanwhile") << true;
        QTest::newRow("a TX entry meanwhile") << false;
    }

    // A minimised window lays out nothing; shown again, the monitor shows
    // what it would have shown had the window stayed up: the same
    // paragraphs, laid out, at the end after a tick that brought lines, or
    // where the operator left the view.
    void shownAgainAsIfNeverMinimised()
    {
        QFETCH(bool, tick);
        TerminalSerie *t = m_ui->text_donnees_serie;
        fillWithTx(150);
        QScrollBar *barre = t->verticalScrollBar();
        barre->setValue(barre->maximum() / 2);
        const int position = barre->value();
        QStringList attendu = paragraphs(t);

        m_window->showMinimized();
        QVERIFY(m_window->isMinimized());
        if (tick) {
            QByteArray lignes;
            for (int i = 0; i < 120; ++i) {
                lignes += QStringLiteral("L%1\r\n").arg(i).toLatin1();
                attendu << QStringLiteral("RX: L%1").arg(i);
            }
            receive(lignes);
            attendu = attendu.mid(attendu.size() - TerminalSerie::paragraphes_max);
        } else {
            t->ajouter_tx(QStringLiteral("pendant"));
            attendu << QStringLiteral("TX: pendant");
        }
        // In the document at once, and not laid out.
        QCOMPARE(paragraphs(t), attendu);
        QCOMPARE(t->document()->lastBlock().layout()->lineCount(), 0);

        m_window->showMaximized();
        QVERIFY(!m_window->isMinimized());
        QCOMPARE(paragraphs(t), attendu);
        for (QTextBlock b = t->document()->begin(); b.isValid(); b = b.next())
            QVERIFY(b.layout()->lineCount() > 0);
        QCOMPARE(barre->value(), tick ? barre->maximum() : position);
    }

    // `avant` counts the TX entries before the tick, `premier_garde` is the number of the oldest
    // one left, and `apres` is the count of all entries after the tick.
    void trim_data()
    {
        QTest::addColumn<int>("avant");
        QTest::addColumn<QByteArray>("recu");
        QTest::addColumn<int>("premier_garde");
        QTest::addColumn<int>("apres");
        QTest::addColumn<QString>("dernier");

        // 200 and the received line make 201, so "ancien 0" goes and "ancien 1" is first.
        QTest::newRow("200 + 1") << 200 << QByteArray("hello\r\n") << 1 << 200 << "RX: hello";
        // The reply brings two entries, its RX line and the identification: 202, so two go and
        // "ancien 2" is first.
        QTest::newRow("identification reply")
            << 200 << QByteArray("ECU: KVR-30\r\n") << 2 << 200 << "KVR-30 detected - Speed max: 250 rpm";
        // 251 entries lose 51 at once: one tick takes away the whole surplus, including what was
        // there before it.
        QTest::newRow("250 through TX lines") << 250 << QByteArray("x\n") << 51 << 200 << "RX: x";
        QTest::newRow("under the limit") << 10 << QByteArray("x\n") << 0 << 11 << "RX: x";
    }

    void trim()
    {
        QFETCH(int, avant);
        QFETCH(QByteArray, recu);
        QFETCH(int, premier_garde);
        QFETCH(int, apres);
        QFETCH(QString, dernier);

        fillWithTx(avant);
        receive(recu);
        const QStringList p = paragraphs(m_ui->text_donnees_serie);
        QCOMPARE(p.size(), apres);
        QCOMPARE(p.first(), QStringLiteral("TX: ancien %1").arg(premier_garde));
        QCOMPARE(p.last(), dernier);
        QScrollBar *barre = m_ui->text_donnees_serie->verticalScrollBar();
        QCOMPARE(barre->value(), barre->maximum());
    }

    void trimRemovesWrappedParagraphWhole()
    {
        m_ui->text_donnees_serie->resize(500, 300);
        m_ui->text_donnees_serie->ajouter_tx(QString(400, u'w'));
        fillWithTx(199);
        QVERIFY(m_ui->text_donnees_serie->document()->firstBlock().layout()->lineCount() >= 3);
        receive("z\r\n");
        const QStringList p = paragraphs(m_ui->text_donnees_serie);
        QCOMPARE(p.size(), 200);
        QCOMPARE(p.first(), QStringLiteral("TX: ancien 0"));
    }

    void twoLinesInOneTickKeepTheirOrder()
    {
        receive("ECU: KVR-20\r\nsecond\r\n");
        QCOMPARE(paragraphs(m_ui->text_donnees_serie),
                 QStringList({"RX: ECU: KVR-20", "KVR-20 detected - Speed max: 380 rpm", "RX: second"}));
    }

    void lineOfTabsGivesEmptyEntry()
    {
        m_window->effacer_donnees_serie();
        receive("\t\t\r\n");
        QCOMPARE(paragraphs(m_ui->text_donnees_serie), QStringList({"RX: "}));
    }

    // Received text must show as the characters that came, whatever mark-up
    // they spell, and must never make the monitor load anything.
    void receivedTextShowsLiterally_data()
    {
        QTest::addColumn<QByteArray>("ligne");
        QTest::newRow("image") << QByteArray("<img src=\"/dev/zero\">");
        QTest::newRow("table") << QByteArray("<table><tr><td>a</td></tr></table>");
        QTest::newRow("bold") << QByteArray("<b>gras</b> & &amp;");
        QTest::newRow("comparisons") << QByteArray("I < 5 > 3");
        QTest::newRow("percent") << QByteArray("%1 %2 ECU-ish");
    }

    void receivedTextShowsLiterally()
    {
        QFETCH(QByteArray, ligne);
        m_window->effacer_donnees_serie();
        receive(ligne + "\r\n");
        QCOMPARE(paragraphs(m_ui->text_donnees_serie), QStringList({"RX: " + QString::fromUtf8(ligne)}));
        QVERIFY(!holdsRichContent(m_ui->text_donnees_serie->document()));
    }

    // Characters that a text cursor would turn into new paragraphs: each
    // entry stays one paragraph, so the trim still leaves 200.
    void oneEntryOneParagraph_data()
    {
        QTest::addColumn<QByteArray>("ligne");
        QTest::addColumn<QString>("montree");
        QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9"
                                                           "b")
                                             << QStringLiteral("a<U+2029>b");
        QTest::newRow("frame marks") << QByteArray("a\xEF\xB7\x90"
                                                   "b\xEF\xB7\x91")
                                     << QStringLiteral("a\uFFFDb\uFFFD");
    }

    void oneEntryOneParagraph()
    {
        QFETCH(QByteArray, ligne);
        QFETCH(QString, montree);
        m_window->effacer_donnees_serie();
        fillWithTx(TerminalSerie::paragraphes_max);
        receive(ligne + "\r\n");
        QStringList p = paragraphs(m_ui->text_donnees_serie);
        QCOMPARE(p.size(), TerminalSerie::paragraphes_max);
        QCOMPARE(p.last(), QStringLiteral("RX: ") + montree);

        // A TX entry given line breaks shows them as their pictures.
        m_ui->text_donnees_serie->ajouter_tx(QStringLiteral("$A\nB\rC"));
        p = paragraphs(m_ui->text_donnees_serie);
        QCOMPARE(p.size(), TerminalSerie::paragraphes_max + 1);
        QCOMPARE(p.last(), QStringLiteral("TX: $A\u240aB\u240dC"));
    }

    // What the device sent is visible: controls other than the tab show as
    // their pictures, in received lines and TX entries alike.
    void controlsShowAsPictures_data()
    {
        QTest::addColumn<QByteArray>("ligne");
        QTest::addColumn<QString>("montree");
        QTest::newRow("NUL inside") << QByteArray("A\0B", 3) << QStringLiteral("A\u2400B");
        QTest::newRow("bell, escape, delete")
            << QByteArray("\x07[\x1b[1m]\x7f") << QStringLiteral("\u2407[\u241b[1m]\u2421");
        QTest::newRow("every C0 but the tab")
            << QByteArray(
                   "x\x01\x02\x03\x04\x05\x06\x08\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1c"
                   "\x1d\x1e\x1fx")
            << QStringLiteral("x\u2401\u2402\u2403\u2404\u2405\u2406\u2408\u240b\u240c\u240e\u240f\u2410\u2411\u2412"
                              "\u2413\u2414\u2415\u2416\u2417\u2418\u2419\u241a\u241c\u241d\u241e\u241fx");
        QTest::newRow("tab kept inside") << QByteArray("a\tb") << QStringLiteral("a\tb");
    }

    void controlsShowAsPictures()
    {
        QFETCH(QByteArray, ligne);
        QFETCH(QString, montree);
        m_window->effacer_donnees_serie();
        receive(ligne + "\r\n");
        m_ui->text_donnees_serie->ajouter_tx(QString::fromUtf8(ligne));
        QCOMPARE(paragraphs(m_ui->text_donnees_serie), QStringList({"RX: " + montree, "TX: " + montree}));
    }

    // Nothing that came from the device breaks an entry's line or reorders
    // it: the marks stand where the characters came, in RX and TX entries.
    void nothingBreaksOrReordersAnEntry_data()
    {
        QTest::addColumn<QByteArray>("ligne");
        QTest::addColumn<QString>("montree");
        QTest::newRow("line separator posing as a sent Stop")
            << QByteArray("OK\xE2\x80\xA8TX: $O0") << QStringLiteral("OK<U+2028>TX: $O0");
        QTest::newRow("paragraph separator")
            << QByteArray("OK\xE2\x80\xA9TX: $O0") << QStringLiteral("OK<U+2029>TX: $O0");
        QTest::newRow("next line") << QByteArray("OK\xC2\x85TX: $O0") << QStringLiteral("OK<U+0085>TX: $O0");
        QTest::newRow("vertical tab, form feed") << QByteArray("A\x0b"
                                                               "B\x0c"
                                                               "C")
                                                 << QStringLiteral("A\u240bB\u240cC");
        QTest::newRow("C1 control sequence introducer") << QByteArray("\xC2\x9B"
                                                                      "2J x")
                                                        << QStringLiteral("<U+009B>2J x");
        QTest::newRow("right-to-left override")
            << QByteArray("detected\xE2\x80\xAE - 380 rpm") << QStringLiteral("detected<U+202E> - 380 rpm");
        QTest::newRow("isolate left open") << QByteArray("x\xE2\x81\xA7"
                                                         "abc")
                                           << QStringLiteral("x<U+2067>abc");
        QTest::newRow("letter and directional marks") << QByteArray("\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F"
                                                                    "a")
                                                      << QStringLiteral("<U+061C><U+200E><U+200F>a");
    }

    void nothingBreaksOrReordersAnEntry()
    {
        QFETCH(QByteArray, ligne);
        QFETCH(QString, montree);
        m_window->effacer_donnees_serie();
        receive(ligne + "\r\n");
        m_ui->text_donnees_serie->ajouter_tx(QString::fromUtf8(ligne));
        QCOMPARE(paragraphs(m_ui->text_donnees_serie), QStringList({"RX: " + montree, "TX: " + montree}));
        for (QTextBlock bloc = m_ui->text_donnees_serie->document()->firstBlock(); bloc.isValid(); bloc = bloc.next()) {
            QCOMPARE(bloc.layout()->lineCount(), 1);
            QCOMPARE(bloc.textDirection(), Qt::LeftToRight);
        }
    }

    // An entry that begins with the device's right-to-left text still reads
    // left to right: the panel's words stay after the name, also after
    // Erased.
    void rightToLeftIdentificationReadsLeftToRight()
    {
        for (int fois = 0; fois < 2; ++fois) {
            m_window->effacer_donnees_serie();
            receive("ECU: \xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA 20\r\n");
            const QTextBlock bloc = m_ui->text_donnees_serie->document()->lastBlock();
            QCOMPARE(bloc.text(), QStringLiteral("\u05e2\u05d1\u05e8\u05d9\u05ea 20 detected - Speed max: 250 rpm"));
            QCOMPARE(bloc.textDirection(), Qt::LeftToRight);
            const QTextLine ligne = bloc.layout()->lineAt(0);
            QVERIFY(ligne.cursorToX(int(bloc.text().indexOf(u'd'))) > ligne.cursorToX(0));
        }
    }

    // A screen reader reads the monitor through its accessible text: an
    // entry holding a NUL must not hide the entries after it.
    void accessibleTextIsWhole()
    {
        m_window->effacer_donnees_serie();
        receive(QByteArray("ECU: KVR\0-20\r\n", 14));
        m_ui->text_donnees_serie->ajouter_tx(QString(QChar(0)) + QStringLiteral("$DM"));
        receive("la plus recente\r\n");
        QAccessibleInterface *acces = QAccessible::queryAccessibleInterface(m_ui->text_donnees_serie);
        QVERIFY(acces);
        QAccessibleTextInterface *texte = acces->textInterface();
        QVERIFY(texte);
        const QString lu = texte->text(0, texte->characterCount());
        QVERIFY2(!lu.contains(QChar(0)), qPrintable(lu));
        QVERIFY2(lu.endsWith(QStringLiteral("RX: la plus recente")), qPrintable(lu));
        QVERIFY2(lu.contains(QStringLiteral("RX: ECU: KVR\u2400-20")), qPrintable(lu));
        QVERIFY2(lu.contains(QStringLiteral("TX: \u2400$DM")), qPrintable(lu));
    }

    // A letter with more marks than a grapheme holds keeps them all, in
    // order: past the thirtieth, they go on a dotted circle.
    void endlessMarksKeptInOrder_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("base_montree");
        QTest::addColumn<QString>("marque");
        QTest::addColumn<int>("nombre");
        QTest::newRow("30 marks: one grapheme") << "a"
                                                << "a" << QStringLiteral("\u0301") << 30;
        QTest::newRow("31 marks") << "a"
                                  << "a" << QStringLiteral("\u0301") << 31;
        QTest::newRow("4095 marks") << "a"
                                    << "a" << QStringLiteral("\u0301") << 4095;
        QTest::newRow("marks outside the BMP") << "a"
                                               << "a" << QStringLiteral("\U0001D167") << 100;
        QTest::newRow("base outside the BMP")
            << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600") << QStringLiteral("\u20DD") << 70;
        // The control stands alone; its picture takes the marks.
        QTest::newRow("marks after a control")
            << QStringLiteral("\u0001") << QStringLiteral("\u2401") << QStringLiteral("\u0301") << 40;
    }

    void endlessMarksKeptInOrder()
    {
        QFETCH(QString, base);
        QFETCH(QString, base_montree);
        QFETCH(QString, marque);
        QFETCH(int, nombre);
        const QString suite = marque.repeated(nombre) + QStringLiteral("z");
        m_window->effacer_donnees_serie();
        receive((base + suite).toUtf8() + "\r\n");
        const QStringList p = paragraphs(m_ui->text_donnees_serie);
        QCOMPARE(p.size(), 1);
        const QString cercle(QChar(0x25CC));
        QCOMPARE(QString(p.first()).remove(cercle), QStringLiteral("RX: ") + base_montree + suite);
        QCOMPARE(p.first().count(cercle), qMax(0, nombre - 1) / 30);
        // No grapheme longer than a base and thirty marks.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, p.first());
        qsizetype debut = 0;
        for (qsizetype fin = graphemes.toNextBoundary(); fin != -1; fin = graphemes.toNextBoundary()) {
            QVERIFY2(p.first().mid(debut, fin - debut).toUcs4().size() <= 31, qPrintable(QString::number(debut)));
            debut = fin;
        }
    }

    void localPictureNeverLoaded()
    {
        // A readable picture: an unescaped entry would embed it.
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("pixel.png"));
        QImage(4, 4, QImage::Format_RGB32).save(image);
        m_window->effacer_donnees_serie();
        receive("<img src=\"" + image.toUtf8() + "\">\r\n");
        m_ui->text_donnees_serie->ajouter_tx(QStringLiteral("<img src=\"%1\">").arg(image));
        m_window->configurer_vitesse_max_ecu(QStringLiteral("<img src=\"%1\">").arg(image));
        QVERIFY(!holdsRichContent(m_ui->text_donnees_serie->document()));
        QVERIFY(m_window->windowTitle().endsWith(QStringLiteral("<img src=\"%1\">").arg(image)));
    }

    void trimDoesNotStallOnMarkup()
    {
        for (int i = 0; i < 250; ++i)
            m_ui->text_donnees_serie->ajouter_rx(QStringLiteral("<table><tr><td>%1</td></tr></table>").arg(i));
        receive("<table><tr><td>fin</td></tr></table>\r\n");
        const QStringList p = paragraphs(m_ui->text_donnees_serie);
        QCOMPARE(p.size(), 200);
        QCOMPARE(p.last(), QStringLiteral("RX: <table><tr><td>fin</td></tr></table>"));
    }

    void entryColours_data()
    {
        QTest::addColumn<int>("genre");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("couleur");
        QTest::newRow("TX") << 0 << "TX: $L1"
                            << "#4488ff";
        QTest::newRow("RX") << 1 << "RX: abc"
                            << "#2d2d2d";
        QTest::newRow("identification") << 2 << "KVR-20 detected - Speed max: 380 rpm"
                                        << "#2ea043";
        QTest::newRow("error") << 3 << errorEntry << "#ff4444";
        // What was not sent looks like the error that it is.
        QTest::newRow("notice") << 4 << "Stop: 2 pasted commands not sent"
                                << "#ff4444";
    }

    void entryColours()
    {
        QFETCH(int, genre);
        QFETCH(QString, texte);
        QFETCH(QString, couleur);
        TerminalSerie *t = m_ui->text_donnees_serie;
        writeOneEntry(t, genre);
        QCOMPARE(paragraphs(t), QStringList({texte}));
        const QTextBlock b = t->document()->firstBlock();
        QCOMPARE(b.begin().fragment().charFormat().foreground().color(), QColor(couleur));
    }

    // Each entry must look as its mark-up says: same colour, same size, same
    // weight as a rich-text span with that style.
    void entryLooksLikeItsMarkup_data()
    {
        QTest::addColumn<int>("genre");
        QTest::addColumn<QString>("balisage");
        QTest::newRow("TX") << 0 << "<span style='color: #4488ff;'>TX: $L1</span>";
        QTest::newRow("RX") << 1 << "<span style='color: #2d2d2d;font-size: 18px;'>RX: abc</span>";
        QTest::newRow("identification") << 2
                                        << "<span style='color: #2ea043; font-weight: light; font-size: 18px;'>KVR-20 "
                                           "detected - Speed max: 380 rpm</span>";
        QTest::newRow("error") << 3 << "<span style='color: #ff4444;'>Erreur: Port série non connecté</span>";
    }

    void entryLooksLikeItsMarkup()
    {
        QFETCH(int, genre);
        QFETCH(QString, balisage);
        QTextEdit reference;
        reference.append(balisage);
        TerminalSerie *t = m_ui->text_donnees_serie;
        writeOneEntry(t, genre);
        const QTextBlock attendu = reference.document()->firstBlock();
        const QTextBlock obtenu = t->document()->firstBlock();
        QCOMPARE(obtenu.text(), attendu.text());
        const QTextCharFormat fa = attendu.begin().fragment().charFormat();
        const QTextCharFormat fo = obtenu.begin().fragment().charFormat();
        QCOMPARE(fo.foreground().color(), fa.foreground().color());
        QCOMPARE(fo.property(QTextFormat::FontPixelSize), fa.property(QTextFormat::FontPixelSize));
        QCOMPARE(fo.fontWeight(), fa.fontWeight());
        QCOMPARE(fo.fontItalic(), fa.fontItalic());
        QCOMPARE(obtenu.blockFormat().alignment(), attendu.blockFormat().alignment());
    }

    // A tick that receives more lines than the monitor keeps ends with the
    // newest ones, identification lines and the controller's TX lines among
    // them in their order.
    void tickLongerThanTheMonitor()
    {
        // A running motor, past the identification request.
        QVERIFY(identificationIsPast());
        m_ui->spin_vitesse->setValue(300);
        m_window->envoyer_start();
        QCOMPARE(m_window->controleur_moteur().start(), 1);
        ConsoleCapture console;
        QByteArray flot;
        for (int i = 0; i < 450; ++i) {
            flot += "L" + QByteArray::number(i) + "\r\n";
            if (i == 100)
                flot += "ECU: KVR-20\r\n";
            if (i == 300)
                flot += "ECU: KVR-75\r\n";
        }
        receive(flot);
        const QStringList p = paragraphs(m_ui->text_donnees_serie);
        QCOMPARE(p.size(), 200);
        // The reply after L300 brought three paragraphs: RX, TX of the lowered speed, identification.
        QCOMPARE(p.first(), QStringLiteral("RX: L253"));
        QCOMPARE(p.last(), QStringLiteral("RX: L449"));
        const int id = p.indexOf(QStringLiteral("RX: ECU: KVR-75"));
        QVERIFY(id > 0);
        QCOMPARE(p.mid(id, 4),
                 QStringList({"RX: ECU: KVR-75", "TX: $C250", "KVR-75 detected - Speed max: 250 rpm", "RX: L301"}));
        QCOMPARE(console.lines(),
                 QStringList(
                     {"Ecu détecté: KVR-20 - Vitesse max configurée: 380 rpm", "Icône changée pour: app_icon_kvr20.ico",
                      "Ecu détecté: KVR-75 - Vitesse max configurée: 250 rpm",
                      "Envoi commande vitesse: $C250 (valeur: 250)", "Icône changée pour: app_icon_kvr75.ico"}));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("KVR HMI - KVR-75"));
        QScrollBar *barre = m_ui->text_donnees_serie->verticalScrollBar();
        QCOMPARE(barre->value(), barre->maximum());
    }

    void innerSpacesKept()
    {
        m_window->effacer_donnees_serie();
        receive("a    b\t\tc\r\n");
        QCOMPARE(paragraphs(m_ui->text_donnees_serie), QStringList({"RX: a    b\t\tc"}));
    }

    void manualCommand_data()
    {
        QTest::addColumn<QString>("saisie");
        QTest::addColumn<QByteArray>("envoye");
        QTest::addColumn<QString>("tx");
        QTest::newRow("command") << "$C100" << QByteArray("$C100\r\n") << "TX: $C100";
        QTest::newRow("dollar alone") << "$" << QByteArray("$\r\n") << "TX: $";
        QTest::newRow("trailing blanks") << "$DM  \t" << QByteArray("$DM\r\n") << "TX: $DM";
        QTest::newRow("mark-up") << "$<b>x</b>" << QByteArray("$<b>x</b>\r\n") << "TX: $<b>x</b>";
    }

    void manualCommand()
    {
        QFETCH(QString, saisie);
        QFETCH(QByteArray, envoye);
        QFETCH(QString, tx);
        m_pty->readAvailable();
        m_window->effacer_donnees_serie();
        fillWithTx(200);
        m_ui->line_commande->setText(saisie);
        QTest::keyClick(m_ui->line_commande, Qt::Key_Return);
        QCOMPARE(m_pty->readUntil(envoye, 3000), envoye);
        const QStringList p = paragraphs(m_ui->text_donnees_serie);
        // No trim on a send: only received lines trim.
        QCOMPARE(p.size(), 201);
        QCOMPARE(p.last(), tx);
        QCOMPARE(m_ui->line_commande->text(), QStringLiteral("$"));
        QCOMPARE(m_ui->line_commande->cursorPosition(), 1);
    }

    // A pasted text of several lines: each line goes out as its own command
    // with its own TX entry, as the splitting rule gives them (its own table
    // is in tst_protocole); the line has left out the other controls.
    void pastedCommand_data()
    {
        QTest::addColumn<QString>("collee");
        QTest::addColumn<QByteArray>("envoye");
        QTest::addColumn<QStringList>("tx");
        QTest::newRow("CR LF, LF") << QStringLiteral("$C100\r\n$O1\nZ") << QByteArray("$C100\r\n$O1\r\nZ\r\n")
                                   << QStringList{"TX: $C100", "TX: $O1", "TX: Z"};
        QTest::newRow("NUL and line separator end a command, other controls left out")
            << QStringLiteral("A") + QChar(0) + QStringLiteral("B\u0001C\u2028$O1") << QByteArray("$A\r\nBC\r\n$O1\r\n")
            << QStringList{"TX: $A", "TX: BC", "TX: $O1"};
    }

    void pastedCommand()
    {
        QFETCH(QString, collee);
        QFETCH(QByteArray, envoye);
        QFETCH(QStringList, tx);
        QVERIFY(identificationIsPast());
        m_window->effacer_donnees_serie();
        QGuiApplication::clipboard()->setText(collee);
        m_ui->line_commande->selectAll();
        m_ui->line_commande->paste();
        QVERIFY(m_ui->line_commande->text().startsWith(u'$'));
        m_ui->bouton_envoyer->click();
        QByteArray recu = m_pty->readUntil(envoye, 3000);
        recu += m_pty->readAvailable(100);
        QCOMPARE(recu, envoye);
        QCOMPARE(paragraphs(m_ui->text_donnees_serie), tx);
        QCOMPARE(m_ui->line_commande->text(), QStringLiteral("$"));
    }

    // A paste longer than the line: what goes out are the complete commands
    // that the line kept, the one across its end left out whole.
    void pasteTooLongSendsWholeCommands()
    {
        QVERIFY(identificationIsPast());
        m_window->effacer_donnees_serie();
        QStringList collees{QStringLiteral("$Z")};
        for (int i = 0; i < 5000; ++i)
            collees.append(QStringLiteral("$C%1").arg(10000 + i));
        QGuiApplication::clipboard()->setText(collees.join(QStringLiteral("\r\n")));
        m_ui->line_commande->selectAll();
        m_ui->line_commande->paste();
        m_ui->bouton_envoyer->click();

        const QStringList gardees = collees.mid(0, 4096);
        const QByteArray envoye = (gardees.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
        QByteArray recu = m_pty->readUntil(envoye, 5000);
        recu += m_pty->readAvailable(300);
        QCOMPARE(recu, envoye);
        QStringList attendu{QStringLiteral("Paste cut after 4096 commands: 905 commands left out")};
        for (const QString &commande : gardees)
            attendu.append(QStringLiteral("TX: ") + commande);
        QCOMPARE(paragraphs(m_ui->text_donnees_serie), attendu);
    }

    // Enter while a paste is still going out: the new commands go out behind
    // it, in the order given, a single one included.
    void sendDuringPasteWaitsItsTurn()
    {
        QVERIFY(identificationIsPast());
        QStringList collees;
        for (int i = 0; i < 4000; ++i)
            collees.append(QStringLiteral("$C%1").arg(10000 + i));
        m_ui->line_commande->setText(collees.join(u'\n'));
        QTest::keyClick(m_ui->line_commande, Qt::Key_Return);
        m_ui->line_commande->setText(QStringLiteral("$O0"));
        QTest::keyClick(m_ui->line_commande, Qt::Key_Return);

        const QByteArray envoye =
            ((collees + QStringList{QStringLiteral("$O0")}).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
                .toLatin1();
        QByteArray recu = m_pty->readUntil("$O0\r\n", 5000);
        recu += m_pty->readAvailable(300);
        QCOMPARE(recu, envoye);
        QCOMPARE(lastParagraph(m_ui->text_donnees_serie), QStringLiteral("TX: $O0"));
    }

    // Text that reached the line past its rule, as a program could set it: a
    // command that cannot be encoded is refused in the monitor, and the link
    // stays for the next one.
    void unencodableCommandRefused()
    {
        QVERIFY(identificationIsPast());
        ConsoleCapture console;
        QLineEdit *ligne = m_ui->line_commande;
        const bool bloques = ligne->blockSignals(true);
        ligne->setText(QStringLiteral("$C1") + QChar(0xD83D));
        ligne->blockSignals(bloques);
        QTest::keyClick(ligne, Qt::Key_Return);

        QCOMPARE(lastParagraph(m_ui->text_donnees_serie),
                 QStringLiteral("Command not sent: it holds half a character"));
        QVERIFY(m_window->lien().est_connecte());
        QVERIFY(m_ui->line_commande->isEnabled());
        QCOMPARE(m_pty->readAvailable(100), QByteArray());
        QVERIFY(console.lines().isEmpty());

        ligne->setText(QStringLiteral("$O0"));
        QTest::keyClick(ligne, Qt::Key_Return);
        QCOMPARE(m_pty->readUntil("$O0\r\n", 3000), QByteArray("$O0\r\n"));
    }

    void manualCommandWithPortClosed()
    {
        m_window->selection_port(portPlaceholder);
        QVERIFY(!m_window->lien().est_connecte());
        ConsoleCapture console;
        fillWithTx(50);
        QScrollBar *barre = m_ui->text_donnees_serie->verticalScrollBar();
        barre->setValue(0);
        m_ui->line_commande->setText(QStringLiteral("$O1"));
        // As Send does, which the window offers no longer.
        m_window->envoyer_commande_manuelle();
        QCOMPARE(paragraphs(m_ui->text_donnees_serie).last(), errorEntry);
        QCOMPARE(m_ui->line_commande->text(), QStringLiteral("$O1"));
        QCOMPARE(barre->value(), 0);
        QVERIFY(console.lines().isEmpty());
    }

    // Entries written outside a tick (the controller's TX lines) keep a view
    // that showed the end at the end, and leave a scrolled-back view alone.
    void entryOutsideTickFollowsTheEnd()
    {
        fillWithTx(100);
        QScrollBar *barre = m_ui->text_donnees_serie->verticalScrollBar();
        barre->setValue(barre->maximum());
        m_window->envoyer_stop();
        QCOMPARE(paragraphs(m_ui->text_donnees_serie).last(), QStringLiteral("TX: $O0"));
        QVERIFY(barre->maximum() > 0);
        QCOMPARE(barre->value(), barre->maximum());
        barre->setValue(10);
        m_window->envoyer_stop();
        QCOMPARE(barre->value(), 10);
    }

    void erasedThenOneLine()
    {
        fillWithTx(20);
        m_ui->bouton_clear->click();
        QVERIFY(m_ui->text_donnees_serie->toPlainText().isEmpty());
        QVERIFY(!m_ui->text_donnees_serie->document()->isUndoAvailable());
        receive("seule\r\n");
        QCOMPARE(paragraphs(m_ui->text_donnees_serie), QStringList({"RX: seule"}));
        QCOMPARE(m_ui->line_commande->text(), QStringLiteral("$"));
    }

    // While the operator holds the mouse button in the monitor, the text
    // under the pointer holds still, and the identification still takes
    // effect at once. Once released, the monitor shows what it would have
    // shown: the newest 200 entries in order, the end in view.
    void holdsStillUnderTheMouse_data()
    {
        QTest::addColumn<Grip>("prise");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("selection_gardee");

        QTest::newRow("scroll bar, one tick") << Grip::ScrollBar << 1 << false;
        QTest::newRow("scroll bar, four ticks") << Grip::ScrollBar << 4 << false;
        QTest::newRow("selection, one tick") << Grip::Selection << 1 << true;
        // Its text is trimmed away.
        QTest::newRow("selection, four ticks") << Grip::Selection << 4 << false;
    }

    void holdsStillUnderTheMouse()
    {
        QFETCH(Grip, prise);
        QFETCH(int, ticks);
        QFETCH(bool, selection_gardee);

        ConsoleCapture console;
        TerminalSerie *t = m_ui->text_donnees_serie;
        QStringList attendu;
        for (int i = 0; i < 150; ++i) {
            t->ajouter_tx(QStringLiteral("ancien %1").arg(i));
            attendu << QStringLiteral("TX: ancien %1").arg(i);
        }
        QScrollBar *barre = t->verticalScrollBar();
        barre->setValue(barre->maximum() - 40);

        QWidget *tenu = prise == Grip::ScrollBar ? static_cast<QWidget *>(barre) : t->viewport();
        const QPoint appui = prise == Grip::ScrollBar ? handleCentre(barre) : QPoint(20, 10);
        const QPoint lache = prise == Grip::ScrollBar ? appui : QPoint(150, 70);
        QTest::mousePress(tenu, Qt::LeftButton, {}, appui);
        if (prise == Grip::ScrollBar) {
            QVERIFY(barre->isSliderDown());
        } else {
            QTest::mouseMove(tenu, lache);
            QVERIFY(t->textCursor().hasSelection());
        }
        QVERIFY(t->est_tenu());
        const QString texte = t->toPlainText();
        const int valeur = barre->value();
        const QString choisi = t->textCursor().selectedText();

        for (int k = 0; k < ticks; ++k) {
            // A TX line between ticks, as the controller writes them.
            t->ajouter_tx(QStringLiteral("entre %1").arg(k));
            attendu << QStringLiteral("TX: entre %1").arg(k);
            QByteArray lignes;
            if (k == 0) {
                lignes += "ECU: KVR-20\r\n";
                attendu << QStringLiteral("RX: ECU: KVR-20") << QStringLiteral("KVR-20 detected - Speed max: 380 rpm");
            }
            for (int i = 0; i < 60; ++i) {
                lignes += QStringLiteral("L%1_%2\r\n").arg(k).arg(i).toLatin1();
                attendu << QStringLiteral("RX: L%1_%2").arg(k).arg(i);
            }
            receive(lignes);
            QCOMPARE(m_window->windowTitle(), QStringLiteral("KVR HMI - KVR-20"));
            QCOMPARE(m_ui->spin_vitesse->maximum(), 380);
            QCOMPARE(t->toPlainText(), texte);
            QCOMPARE(barre->value(), valeur);
            QCOMPARE(t->textCursor().selectedText(), choisi);
        }

        QTest::mouseRelease(tenu, Qt::LeftButton, {}, lache);
        QVERIFY(!t->est_tenu());
        QCOMPARE(paragraphs(t), attendu.mid(attendu.size() - TerminalSerie::paragraphes_max));
        QCOMPARE(barre->value(), barre->maximum());
        if (prise == Grip::Selection)
            QCOMPARE(t->textCursor().selectedText(), selection_gardee ? choisi : QString());
    }

    // A selection stays on the text it covers while entries come and the
    // trim takes the oldest, and goes with its text when that is trimmed.
    void finishedSelectionKeepsItsText_data()
    {
        QTest::addColumn<int>("premiere"); // first selected entry
        QTest::addColumn<int>("derniere"); // last one; -1: up to the end of the document
        QTest::addColumn<bool>("gardee");

        QTest::newRow("in the middle") << 40 << 42 << true;
        QTest::newRow("up to the end") << 95 << -1 << true;
        QTest::newRow("trimmed away") << 0 << 5 << false;
    }

    void finishedSelectionKeepsItsText()
    {
        QFETCH(int, premiere);
        QFETCH(int, derniere);
        QFETCH(bool, gardee);

        TerminalSerie *t = m_ui->text_donnees_serie;
        fillWithTx(100);
        QTextDocument *doc = t->document();
        QTextCursor selection(doc);
        selection.setPosition(doc->findBlockByNumber(premiere).position());
        if (derniere < 0) {
            selection.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        } else {
            const QTextBlock bloc = doc->findBlockByNumber(derniere);
            selection.setPosition(bloc.position() + bloc.length() - 1, QTextCursor::KeepAnchor);
        }
        t->setTextCursor(selection);
        const QString choisi = selection.selectedText();

        // 220 entries: the 20 oldest go.
        QByteArray lignes;
        for (int i = 0; i < 120; ++i)
            lignes += "R" + QByteArray::number(i) + "\r\n";
        receive(lignes);
        t->ajouter_tx(QStringLiteral("ensuite"));
        QCOMPARE(paragraphs(t).first(), QStringLiteral("TX: ancien 20"));
        QCOMPARE(t->textCursor().selectedText(), gardee ? choisi : QString());
    }

    void noUndoHistory()
    {
        fillWithTx(300);
        receive("a\r\n");
        QTextDocument *doc = m_ui->text_donnees_serie->document();
        QVERIFY(!doc->isUndoRedoEnabled());
        QCOMPARE(doc->availableUndoSteps(), 0);
        m_window->effacer_donnees_serie();
        QVERIFY(!doc->isUndoRedoEnabled());
    }
};

QTEST_MAIN(TestMoniteur)
#include "tst_moniteur.moc"
