// The data files beside the program: each name that the panel asks for is
// there, loads as what it should be, and the family that the styles request
// really resolves to the shipped font.
#include "texts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRawFont>
#include <QTest>

// Works on the shipped files through relative names, so every test depends on initTestCase()
// having made the data directory the working directory and registered the fonts. Most tests load a
// file the way the panel would and then examine the result: pixels, sizes, glyphs or the family
// that a style resolves to.
class TestDonnees : public QObject
{
    Q_OBJECT

    // Font ids of the registered data files, by file.
    QHash<QString, int> m_fontIds;

private slots:
    void initTestCase();
    void cleanup();

    void fileIsThere_data();
    void fileIsThere();
    void pictureReads_data();
    void pictureReads();
    void styleSheetPictureDraws_data();
    void styleSheetPictureDraws();
    void iconHasEverySize_data();
    void iconHasEverySize();
    void iconsDiffer_data();
    void iconsDiffer();
    void fontFamily_data();
    void fontFamily();
    void styledFamilyIsShippedFont_data();
    void styledFamilyIsShippedFont();
    void fontDrawsEveryText_data();
    void fontDrawsEveryText();
    void fontLicence_data();
    void fontLicence();
};

void TestDonnees::initTestCase()
{
    // As start-up does: the data directory is the working directory, and the
    // style sheets name their pictures relative to it.
    QVERIFY(QDir::setCurrent(dataDir));
    // Comes after the change of directory, as the names are relative. Registered once, the fonts
    // stay available to every test that follows.
    for (const QString &file :
         {QStringLiteral("fonts/Raleway-VariableFont_wght.ttf"), QStringLiteral("fonts/futur.ttf")}) {
        // Qt answers -1 when it cannot load the file as a font.
        const int id = QFontDatabase::addApplicationFont(file);
        QVERIFY2(id != -1, qPrintable(file));
        m_fontIds.insert(file, id);
    }
}

void TestDonnees::cleanup()
{
    // The application's style sheet outlives a test. Left in place after a row of
    // styledFamilyIsShippedFont(), it would restyle the widgets of the tests that follow; here it
    // goes even when a check failed.
    qApp->setStyleSheet(QString());
}

void TestDonnees::fileIsThere_data()
{
    QTest::addColumn<QString>("name");
    const char *const names[] = {
        "fonts/Raleway-VariableFont_wght.ttf",
        "fonts/futur.ttf",
        "fonts/LICENSE-Raleway-VariableFont_wght.txt",
        "fonts/LICENSE-futur.txt",
        "app_icon_kvr30.ico",
        "app_icon_kvr20.ico",
        "app_icon_kvr75.ico",
        "Images/fondmoteurs.png",
        "Images/LogoQuorvane.png",
        "Fleches/caret-vers-le-haut.png",
        "Fleches/caret-vers-le-bas.png",
        "Fleches/fleche-rotative-senshoraire",
        "Fleches/fleche-rotative-sens_anti_horaire",
    };
    // The file's name is the row's name as well, so a failure names the missing file.
    for (const char *name : names)
        QTest::newRow(name) << QString::fromLatin1(name);
}

// isFile() goes by the file system's own rules for case, while the directory listing gives names
// as they are stored. The exact comparison covers the last part of the path, not the directory's
// name.
void TestDonnees::fileIsThere()
{
    QFETCH(QString, name);
    const QFileInfo info(name);
    QVERIFY2(info.isFile(), qPrintable(name));
    QVERIFY(info.size() > 0);
    // The exact name, case included, and not merely one that a lookup would
    // accept: the direction pictures are named without a suffix.
    QVERIFY(info.dir().entryList(QDir::Files).contains(info.fileName()));
}

void TestDonnees::pictureReads_data()
{
    QTest::addColumn<QString>("name");
    // The picture must have at least this size and exactly this ratio of width to height.
    QTest::addColumn<QSize>("shownSize"); // size on screen: minimum size and shape
    QTest::addColumn<bool>("transparent");

    // Stretched over the whole maximised window; a backdrop needs no more.
    QTest::newRow("background") << "Images/fondmoteurs.png" << QSize(960, 540) << false;
    // Stretched into 300 x 100 without keeping the aspect ratio.
    QTest::newRow("logo") << "Images/LogoQuorvane.png" << QSize(300, 100) << true;
    QTest::newRow("caret up") << "Fleches/caret-vers-le-haut.png" << QSize(10, 10) << true;
    QTest::newRow("caret down") << "Fleches/caret-vers-le-bas.png" << QSize(10, 10) << true;
    // On a round 100 x 100 button.
    QTest::newRow("clockwise") << "Fleches/fleche-rotative-senshoraire" << QSize(100, 100) << true;
    QTest::newRow("counterclockwise") << "Fleches/fleche-rotative-sens_anti_horaire" << QSize(100, 100) << true;
}

void TestDonnees::pictureReads()
{
    QFETCH(QString, name);
    QFETCH(QSize, shownSize);
    QFETCH(bool, transparent);

    QImageReader reader(name);
    QCOMPARE(reader.fileName(), name); // read under its own name, no suffix added
    // The direction pictures have no suffix to go by, so for them the format has to come from the
    // content.
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QVERIFY(!QPixmap(name).isNull());

    // At least as large as shown, so that the picture is never scaled up.
    QVERIFY(image.width() >= shownSize.width());
    QVERIFY(image.height() >= shownSize.height());
    // Compares the two ratios by cross-multiplying, without rounding: for 1920 x 1080 shown at 960
    // x 540, both products are 1,036,800. The 64-bit type keeps large pictures from overflowing.
    QCOMPARE(qint64(image.width()) * shownSize.height(), qint64(image.height()) * shownSize.width());

    QCOMPARE(image.hasAlphaChannel(), transparent);
    // One known pixel format for the checks below, whatever the file holds.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The corner stands for the surroundings: it must be fully transparent, so that what lies
    // behind shows there.
    if (transparent)
        QCOMPARE(qAlpha(argb.pixel(0, 0)), 0);
    // Something is drawn: neither blank nor a single flat colour.
    bool opaque = false;
    // Set as soon as one pixel differs from the top left one. Together with `opaque` it rejects a
    // picture that is entirely transparent or of one colour.
    bool varied = false;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            opaque = opaque || qAlpha(argb.pixel(x, y)) == 255;
            varied = varied || argb.pixel(x, y) != argb.pixel(0, 0);
        }
    }
    QVERIFY(opaque);
    QVERIFY(varied);
}

void TestDonnees::styleSheetPictureDraws_data()
{
    QTest::addColumn<QString>("rule"); // the button's rule, without its image
    QTest::addColumn<QString>("name");
    // Whether adding the picture has to change the button's look.
    QTest::addColumn<bool>("drawn");

    const QString roundButton =
        QStringLiteral("border-radius: 50px; background-color: none; border: 0px solid #36537e;");
    const QString spinBoxArrow = QStringLiteral("background-color: #6ad444; border: none;");
    QTest::newRow("clockwise") << roundButton << "Fleches/fleche-rotative-senshoraire" << true;
    QTest::newRow("counterclockwise") << roundButton << "Fleches/fleche-rotative-sens_anti_horaire" << true;
    QTest::newRow("caret up") << spinBoxArrow << "Fleches/caret-vers-le-haut.png" << true;
    QTest::newRow("caret down") << spinBoxArrow << "Fleches/caret-vers-le-bas.png" << true;
    // Shows that the comparison can fail: a missing picture draws nothing.
    QTest::newRow("missing") << roundButton << "Fleches/absente" << false;
}

void TestDonnees::styleSheetPictureDraws()
{
    QFETCH(QString, rule);
    QFETCH(QString, name);
    QFETCH(bool, drawn);

    // Two buttons with the same size and the same rule, one with the picture: whatever differs
    // between them comes from the picture alone.
    QPushButton without;
    without.setFixedSize(100, 100);
    without.setStyleSheet(rule);
    QPushButton with;
    with.setFixedSize(100, 100);
    with.setStyleSheet(rule + QStringLiteral(" image: url(%1);").arg(name));

    // grab() renders a widget that was never shown, so no window has to appear.
    const QImage empty = without.grab().toImage();
    const QImage image = with.grab().toImage();
    // Images of different sizes also compare as different, which would pass for a drawn picture in
    // the next check.
    QCOMPARE(image.size(), empty.size());
    QCOMPARE(image != empty, drawn);
}

void TestDonnees::iconHasEverySize_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("kvr30") << "app_icon_kvr30.ico";
    QTest::newRow("kvr20") << "app_icon_kvr20.ico";
    QTest::newRow("kvr75") << "app_icon_kvr75.ico";
}

void TestDonnees::iconHasEverySize()
{
    QFETCH(QString, name);

    QImageReader reader(name);
    QCOMPARE(reader.format(), QByteArray("ico"));
    // Four images and, further down, four different sizes that must all be among them: none can be
    // missing or there twice.
    QCOMPARE(reader.imageCount(), 4);
    QList<QSize> readSizes;
    // The reader starts on the first image, so it reads before it jumps; the loop ends when no
    // image is left.
    do {
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        readSizes << image.size();
    } while (reader.jumpToNextImage());

    // Each size drawn for itself rather than scaled by the window system.
    const QIcon icon(name);
    QVERIFY(!icon.isNull());
    for (int side : {16, 32, 48, 256}) {
        QVERIFY2(readSizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        // The icon as Qt offers it must list the size too, not just the file.
        QVERIFY(icon.availableSizes().contains(QSize(side, side)));
    }
}

// Three icons make three pairs, so each is compared with both others.
void TestDonnees::iconsDiffer_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::newRow("30 and 20") << "app_icon_kvr30.ico"
                               << "app_icon_kvr20.ico";
    QTest::newRow("30 and 75") << "app_icon_kvr30.ico"
                               << "app_icon_kvr75.ico";
    QTest::newRow("20 and 75") << "app_icon_kvr20.ico"
                               << "app_icon_kvr75.ico";
}

void TestDonnees::iconsDiffer()
{
    QFETCH(QString, one);
    QFETCH(QString, other);
    // Down to the title bar's size, the model must show.
    for (int side : {16, 32, 48, 256}) {
        const QSize size(side, side);
        const QImage a = QIcon(one).pixmap(size).toImage();
        const QImage b = QIcon(other).pixmap(size).toImage();
        // An icon that failed to load would differ from a good one, and the comparison below would
        // pass for the wrong reason.
        QVERIFY(!a.isNull() && !b.isNull());
        QVERIFY2(a != b, qPrintable(QString::number(side)));
    }
}

void TestDonnees::fontFamily_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("families");
    // The family comes from inside the font file and need not resemble the file's name, as here;
    // styles have to ask for the family.
    QTest::newRow("Raleway") << "fonts/Raleway-VariableFont_wght.ttf" << QStringList{"Manrope"};
    QTest::newRow("futur") << "fonts/futur.ttf" << QStringList{"futur"};
}

void TestDonnees::fontFamily()
{
    QFETCH(QString, file);
    QFETCH(QStringList, families);
    // A file that was never registered gives the id -1, which has no families, so the comparison
    // fails.
    QCOMPARE(QFontDatabase::applicationFontFamilies(m_fontIds.value(file, -1)), families);
}

void TestDonnees::styledFamilyIsShippedFont_data()
{
    QTest::addColumn<QString>("global"); // the application's style sheet
    QTest::addColumn<QString>("own");    // the label's own
    // Whether the label must end up in the shipped font; false means that it must not.
    QTest::addColumn<bool>("futur");
    QTest::addColumn<bool>("bold");

    const QString consolas = QStringLiteral("* { font-family: \"Consolas\", sans-serif; }");
    QTest::newRow("alone") << QString() << "font-family: 'futur';" << true << false;
    QTest::newRow("under the global sheet") << consolas << "font-family: 'futur';" << true << false;
    QTest::newRow("button") << consolas
                            << "background-color: #0066cc; color: white;"
                               " font-family: 'futur'; font-size: 25px; font-weight: bold;"
                            << true << true;
    QTest::newRow("status") << consolas << styleConnected << true << true;
    QTest::newRow("double quotes") << consolas << "font-family: \"futur\"; font-size: 20px;" << true << false;
    // A style without a family takes the global one, not the shipped font.
    QTest::newRow("no family") << consolas << "font-size: 15px;" << false << false;
}

void TestDonnees::styledFamilyIsShippedFont()
{
    QFETCH(QString, global);
    QFETCH(QString, own);
    QFETCH(bool, futur);
    QFETCH(bool, bold);

    // The application's sheet first, then the label's own, which has to win where both name a
    // family.
    qApp->setStyleSheet(global);
    QLabel label(noConnection);
    label.setStyleSheet(own);
    // A label that is never shown has not had its style sheet applied yet; without this call,
    // font() could still be the default.
    label.ensurePolished();
    // QFontInfo tells which font is really used, whereas the QFont would only repeat the family
    // asked for.
    const QFontInfo info(label.font());
    QCOMPARE(info.family() == QLatin1String("futur"), futur);
    QCOMPARE(info.bold(), bold);
}

void TestDonnees::fontDrawsEveryText_data()
{
    QTest::addColumn<QString>("text");
    const char *const texts[] = {
        "Start",
        "Stop",
        "Index",
        "Speed Mode",
        "Angle Mode",
        "Clockwise",
        "Counterclockwise",
        "No connection",
        "Connected to port /dev/ttyUSB0",
        "Connected to port COM3",
        "SERIAL MONITOR :",
    };
    for (const char *text : texts)
        QTest::newRow(text) << QString::fromLatin1(text);
}

void TestDonnees::fontDrawsEveryText()
{
    QFETCH(QString, text);
    // The shipped font itself must draw every character, without falling
    // back to another family.
    QFont font(QStringLiteral("futur"));
    // The size and weight of the button row in styledFamilyIsShippedFont_data().
    font.setPixelSize(25);
    font.setBold(true);
    // A raw font is one physical font without fallback, so a character it lacks shows up as
    // missing instead of being drawn from another family.
    const QRawFont raw = QRawFont::fromFont(font);
    QVERIFY(raw.isValid());
    // Had the system substituted another font for the request, the glyph checks would examine that
    // one.
    QCOMPARE(raw.familyName(), QStringLiteral("futur"));
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    // One glyph for each character, so that the same index serves both lists in the loop.
    QCOMPARE(glyphs.size(), text.size());
    for (int i = 0; i < text.size(); ++i) {
        // A space has nothing to draw, so its empty outline would fail the check below.
        if (text.at(i).isSpace())
            continue;
        // Index 0 is the glyph that fonts keep for characters they do not have.
        QVERIFY2(glyphs.at(i) != 0, qPrintable(text.mid(i, 1)));
        // A character can be mapped to a glyph that is blank; the outline shows that there is
        // something to draw.
        QVERIFY2(!raw.pathForGlyph(glyphs.at(i)).isEmpty(), qPrintable(text.mid(i, 1)));
    }
}

void TestDonnees::fontLicence_data()
{
    QTest::addColumn<QString>("licence");
    QTest::addColumn<QString>("font");
    QTest::newRow("Raleway") << "fonts/LICENSE-Raleway-VariableFont_wght.txt"
                             << "fonts/Raleway-VariableFont_wght.ttf";
    QTest::newRow("futur") << "fonts/LICENSE-futur.txt"
                           << "fonts/futur.ttf";
}

void TestDonnees::fontLicence()
{
    QFETCH(QString, licence);
    QFETCH(QString, font);
    QFile file(licence);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Says which font it covers and where that came from, then the terms.
    const QString header = QString::fromUtf8(file.readLine());
    // The line begins with the font's relative name, for example "fonts/futur.ttf is ", so a
    // licence file swapped with the other one fails here.
    QVERIFY2(header.startsWith(font + QStringLiteral(" is ")), qPrintable(header));
    QVERIFY(header.contains(QStringLiteral("Debian package")));
    // readLine() has consumed the header, so the word has to occur in the terms after it.
    QVERIFY(file.readAll().contains("License"));
}

// Widgets, pixmaps and fonts need a running application object; the macro creates it before the
// first test.
QTEST_MAIN(TestDonnees)
#include "tst_donnees.moc"
