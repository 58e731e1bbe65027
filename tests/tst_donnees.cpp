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

// Qt Test runs the private slots in the order declared, and calls a slot named with the suffix
// _data first to fill the rows that its namesake then goes through one by one. The fonts are
// registered once, in initTestCase(), and stay registered for the whole run; police() reads their
// ids from m_polices, while the family and glyph tests rely on the registration itself.
class TestDonnees : public QObject
{
    Q_OBJECT

    // Font ids of the registered data files, by file.
    QHash<QString, int> m_polices;

private slots:
    void initTestCase();
    void cleanup();

    void fichier_present_data();
    void fichier_present();
    void image_lisible_data();
    void image_lisible();
    void image_de_feuille_de_style_data();
    void image_de_feuille_de_style();
    void icone_data();
    void icone();
    void icones_distinctes_data();
    void icones_distinctes();
    void police_data();
    void police();
    void famille_demandee_par_les_styles_data();
    void famille_demandee_par_les_styles();
    void glyphes_des_textes_data();
    void glyphes_des_textes();
    void licence_data();
    void licence();
};

// Runs once before the other slots. A failed check here makes Qt Test skip the rest, which is
// right: with another working directory the relative names in the tables would find nothing.
void TestDonnees::initTestCase()
{
    // As start-up does: the data directory is the working directory, and the
    // style sheets name their pictures relative to it.
    QVERIFY(QDir::setCurrent(dataDir));
    for (const QString &fichier :
         {QStringLiteral("fonts/Raleway-VariableFont_wght.ttf"), QStringLiteral("fonts/futur.ttf")}) {
        // addApplicationFont() returns -1 when the file cannot be read or is not a font. Stopping
        // at once keeps a bad id out of m_polices, where police() uses -1 for a file that was not
        // registered.
        const int id = QFontDatabase::addApplicationFont(fichier);
        QVERIFY2(id != -1, qPrintable(fichier));
        m_polices.insert(fichier, id);
    }
}

void TestDonnees::cleanup()
{
    // Runs after each row. The application's style sheet outlives the widgets of a test, so
    // without this the global font rule of one row in famille_demandee_par_les_styles() would
    // carry over into the next row and into the tests after it.
    qApp->setStyleSheet(QString());
}

void TestDonnees::fichier_present_data()
{
    QTest::addColumn<QString>("nom");
    const char *const noms[] = {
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
    // The file name serves both as the row's tag and as its value, so a failure report names the
    // file concerned.
    for (const char *nom : noms)
        QTest::newRow(nom) << QString::fromLatin1(nom);
}

void TestDonnees::fichier_present()
{
    QFETCH(QString, nom);
    const QFileInfo info(nom);
    // isFile() is false for a directory as well as for a missing entry, so a folder of the same
    // name does not pass.
    QVERIFY2(info.isFile(), qPrintable(nom));
    QVERIFY(info.size() > 0);
    // The exact name, case included, and not merely one that a lookup would
    // accept: the direction pictures are named without a suffix.
    QVERIFY(info.dir().entryList(QDir::Files).contains(info.fileName()));
}

void TestDonnees::image_lisible_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QSize>("affichage"); // size on screen: minimum size and shape
    QTest::addColumn<bool>("transparente");

    // Stretched over the whole maximised window; a backdrop needs no more.
    QTest::newRow("fond") << "Images/fondmoteurs.png" << QSize(960, 540) << false;
    // Stretched into 300 x 100 without keeping the aspect ratio.
    QTest::newRow("logo") << "Images/LogoQuorvane.png" << QSize(300, 100) << true;
    QTest::newRow("caret haut") << "Fleches/caret-vers-le-haut.png" << QSize(10, 10) << true;
    QTest::newRow("caret bas") << "Fleches/caret-vers-le-bas.png" << QSize(10, 10) << true;
    // On a round 100 x 100 button.
    QTest::newRow("horaire") << "Fleches/fleche-rotative-senshoraire" << QSize(100, 100) << true;
    QTest::newRow("anti-horaire") << "Fleches/fleche-rotative-sens_anti_horaire" << QSize(100, 100) << true;
}

void TestDonnees::image_lisible()
{
    QFETCH(QString, nom);
    QFETCH(QSize, affichage);
    QFETCH(bool, transparente);

    // Two of the pictures have no suffix, so the reader has to recognise the format from the
    // content. The checks on the name and the format come before read(), so a failure tells a
    // wrong file from a damaged one.
    QImageReader lecteur(nom);
    QCOMPARE(lecteur.fileName(), nom); // read under its own name, no suffix added
    QCOMPARE(lecteur.format(), QByteArray("png"));
    const QImage image = lecteur.read();
    QVERIFY2(!image.isNull(), qPrintable(lecteur.errorString()));
    // Loads the file a second time through QPixmap, the class used for drawing on screen, which
    // has its own conversion step after decoding.
    QVERIFY(!QPixmap(nom).isNull());

    QVERIFY(image.width() >= affichage.width());
    QVERIFY(image.height() >= affichage.height());
    // Compares the two aspect ratios by cross multiplication, without rounding. A 600 x 200 logo
    // shown at 300 x 100 gives 600 * 100 = 200 * 300 = 60000 and passes; 600 x 210 gives 60000
    // against 63000 and fails. The 64-bit factors keep the products from overflowing.
    QCOMPARE(qint64(image.width()) * affichage.height(), qint64(image.height()) * affichage.width());

    // This tells only that the pixel format has an alpha channel, not that it is used. The corner
    // pixel below shows real transparency.
    QCOMPARE(image.hasAlphaChannel(), transparente);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (transparente)
        QCOMPARE(qAlpha(argb.pixel(0, 0)), 0);
    // Something is drawn: neither blank nor a single flat colour.
    bool opaque = false;
    bool varie = false;
    // Goes through the whole picture. One pixel of full alpha sets opaque, and one pixel unlike
    // the top left corner sets varie. With a transparent corner, the first implies the second; for
    // the backdrop it is varie that rejects a flat colour.
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            opaque = opaque || qAlpha(argb.pixel(x, y)) == 255;
            varie = varie || argb.pixel(x, y) != argb.pixel(0, 0);
        }
    }
    QVERIFY(opaque);
    QVERIFY(varie);
}

void TestDonnees::image_de_feuille_de_style_data()
{
    QTest::addColumn<QString>("regle"); // the button's rule, without its image
    QTest::addColumn<QString>("nom");
    QTest::addColumn<bool>("dessinee");

    // A radius of 50 px is half the side of the 100 x 100 button built in the test, which makes
    // the button a circle.
    const QString bouton_rond =
        QStringLiteral("border-radius: 50px; background-color: none; border: 0px solid #36537e;");
    const QString fleche_de_spinbox = QStringLiteral("background-color: #6ad444; border: none;");
    QTest::newRow("horaire") << bouton_rond << "Fleches/fleche-rotative-senshoraire" << true;
    QTest::newRow("anti-horaire") << bouton_rond << "Fleches/fleche-rotative-sens_anti_horaire" << true;
    QTest::newRow("caret haut") << fleche_de_spinbox << "Fleches/caret-vers-le-haut.png" << true;
    QTest::newRow("caret bas") << fleche_de_spinbox << "Fleches/caret-vers-le-bas.png" << true;
    // Shows that the comparison can fail: a missing picture draws nothing.
    QTest::newRow("absente") << bouton_rond << "Fleches/absente" << false;
}

void TestDonnees::image_de_feuille_de_style()
{
    QFETCH(QString, regle);
    QFETCH(QString, nom);
    QFETCH(bool, dessinee);

    // Two buttons of the same size and rule differ only by the image property, so a difference
    // between their renderings can come only from the picture. The url is relative and resolves
    // against the working directory set in initTestCase().
    QPushButton sans;
    sans.setFixedSize(100, 100);
    sans.setStyleSheet(regle);
    QPushButton avec;
    avec.setFixedSize(100, 100);
    avec.setStyleSheet(regle + QStringLiteral(" image: url(%1);").arg(nom));

    // grab() renders a widget without showing it, so the test needs no visible window.
    const QImage vide = sans.grab().toImage();
    const QImage image = avec.grab().toImage();
    // Images of different sizes also compare as unequal. Checking the size first keeps such a
    // difference from passing for a drawn picture.
    QCOMPARE(image.size(), vide.size());
    QCOMPARE(image != vide, dessinee);
}

void TestDonnees::icone_data()
{
    QTest::addColumn<QString>("nom");
    QTest::newRow("kvr30") << "app_icon_kvr30.ico";
    QTest::newRow("kvr20") << "app_icon_kvr20.ico";
    QTest::newRow("kvr75") << "app_icon_kvr75.ico";
}

void TestDonnees::icone()
{
    QFETCH(QString, nom);

    QImageReader lecteur(nom);
    QCOMPARE(lecteur.format(), QByteArray("ico"));
    QCOMPARE(lecteur.imageCount(), 4);
    QList<QSize> lues;
    // The reader starts on the first image, so it is read before the first jump. jumpToNextImage()
    // returns false after the last one, which ends the loop.
    do {
        const QImage image = lecteur.read();
        QVERIFY2(!image.isNull(), qPrintable(lecteur.errorString()));
        lues << image.size();
    } while (lecteur.jumpToNextImage());

    // Each size drawn for itself rather than scaled by the window system.
    const QIcon icone(nom);
    QVERIFY(!icone.isNull());
    // With the image count fixed at 4 above, finding these four different sizes also means that no
    // size is there twice.
    for (int cote : {16, 32, 48, 256}) {
        QVERIFY2(lues.contains(QSize(cote, cote)), qPrintable(QString::number(cote)));
        QVERIFY(icone.availableSizes().contains(QSize(cote, cote)));
    }
}

void TestDonnees::icones_distinctes_data()
{
    QTest::addColumn<QString>("une");
    QTest::addColumn<QString>("autre");
    QTest::newRow("30 et 20") << "app_icon_kvr30.ico"
                              << "app_icon_kvr20.ico";
    QTest::newRow("30 et 75") << "app_icon_kvr30.ico"
                              << "app_icon_kvr75.ico";
    QTest::newRow("20 et 75") << "app_icon_kvr20.ico"
                              << "app_icon_kvr75.ico";
}

void TestDonnees::icones_distinctes()
{
    QFETCH(QString, une);
    QFETCH(QString, autre);
    // Down to the title bar's size, the model must show.
    for (int cote : {16, 32, 48, 256}) {
        const QSize taille(cote, cote);
        const QImage a = QIcon(une).pixmap(taille).toImage();
        const QImage b = QIcon(autre).pixmap(taille).toImage();
        // A null image differs from a valid one, so without this check an icon that failed to load
        // would count as distinct.
        QVERIFY(!a.isNull() && !b.isNull());
        QVERIFY2(a != b, qPrintable(QString::number(cote)));
    }
}

void TestDonnees::police_data()
{
    QTest::addColumn<QString>("fichier");
    QTest::addColumn<QStringList>("familles");
    // The expected family is the name stored inside the font, which need not match the file name:
    // this file answers to "Manrope". A style sheet has to ask for the stored name.
    QTest::newRow("Raleway") << "fonts/Raleway-VariableFont_wght.ttf" << QStringList{"Manrope"};
    QTest::newRow("futur") << "fonts/futur.ttf" << QStringList{"futur"};
}

void TestDonnees::police()
{
    QFETCH(QString, fichier);
    QFETCH(QStringList, familles);
    // A file missing from m_polices gives id -1, which belongs to no registered font, so the
    // comparison with a non-empty list fails instead of looking at another font.
    QCOMPARE(QFontDatabase::applicationFontFamilies(m_polices.value(fichier, -1)), familles);
}

void TestDonnees::famille_demandee_par_les_styles_data()
{
    QTest::addColumn<QString>("globale"); // the application's style sheet
    QTest::addColumn<QString>("propre");  // the label's own
    QTest::addColumn<bool>("futur");
    QTest::addColumn<bool>("gras");

    const QString consolas = QStringLiteral("* { font-family: \"Consolas\", sans-serif; }");
    QTest::newRow("seule") << QString() << "font-family: 'futur';" << true << false;
    QTest::newRow("sous la feuille globale") << consolas << "font-family: 'futur';" << true << false;
    QTest::newRow("bouton") << consolas
                            << "background-color: #0066cc; color: white;"
                               " font-family: 'futur'; font-size: 25px; font-weight: bold;"
                            << true << true;
    // styleConnected comes from the texts shared by the tests, so this row ties the status style
    // to the shipped font and to a bold face.
    QTest::newRow("etat") << consolas << styleConnected << true << true;
    QTest::newRow("guillemets doubles") << consolas << "font-family: \"futur\"; font-size: 20px;" << true << false;
    // A style without a family takes the global one, not the shipped font.
    QTest::newRow("sans famille") << consolas << "font-size: 15px;" << false << false;
}

void TestDonnees::famille_demandee_par_les_styles()
{
    QFETCH(QString, globale);
    QFETCH(QString, propre);
    QFETCH(bool, futur);
    QFETCH(bool, gras);

    qApp->setStyleSheet(globale);
    QLabel label(noConnection);
    label.setStyleSheet(propre);
    // Style sheet fonts are applied when a widget is polished, which normally happens when it is
    // first shown. This label stays hidden, so without the call label.font() could still be the
    // default font.
    label.ensurePolished();
    // QFontInfo describes the font that was really matched, whereas QFont::family() would just
    // repeat the request, even with no such font available.
    const QFontInfo info(label.font());
    // Compares two truth values: a row expecting false accepts whatever other family the system
    // chose, so the test does not depend on Consolas being installed.
    QCOMPARE(info.family() == QLatin1String("futur"), futur);
    QCOMPARE(info.bold(), gras);
}

void TestDonnees::glyphes_des_textes_data()
{
    QTest::addColumn<QString>("texte");
    const char *const textes[] = {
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
    for (const char *texte : textes)
        QTest::newRow(texte) << QString::fromLatin1(texte);
}

void TestDonnees::glyphes_des_textes()
{
    QFETCH(QString, texte);
    // The shipped font itself must draw every character, without falling
    // back to another family.
    QFont police(QStringLiteral("futur"));
    police.setPixelSize(25);
    police.setBold(true);
    const QRawFont brute = QRawFont::fromFont(police);
    QVERIFY(brute.isValid());
    // Font matching substitutes another family when the requested one is missing. Without this
    // check the glyph tests below could pass on the substitute.
    QCOMPARE(brute.familyName(), QStringLiteral("futur"));
    const QList<quint32> glyphes = brute.glyphIndexesForString(texte);
    // One glyph for each UTF-16 unit is what lets the loop use the same index i in the text and in
    // the glyph list.
    QCOMPARE(glyphes.size(), texte.size());
    for (int i = 0; i < texte.size(); ++i) {
        if (texte.at(i).isSpace())
            continue;
        // Glyph index 0 is the font's mark for a missing character. A non-zero glyph may still
        // have no outline, hence the second check; spaces are skipped because an empty outline is
        // right for them.
        QVERIFY2(glyphes.at(i) != 0, qPrintable(texte.mid(i, 1)));
        QVERIFY2(!brute.pathForGlyph(glyphes.at(i)).isEmpty(), qPrintable(texte.mid(i, 1)));
    }
}

void TestDonnees::licence_data()
{
    QTest::addColumn<QString>("licence");
    QTest::addColumn<QString>("police");
    QTest::newRow("Raleway") << "fonts/LICENSE-Raleway-VariableFont_wght.txt"
                             << "fonts/Raleway-VariableFont_wght.ttf";
    QTest::newRow("futur") << "fonts/LICENSE-futur.txt"
                           << "fonts/futur.ttf";
}

void TestDonnees::licence()
{
    QFETCH(QString, licence);
    QFETCH(QString, police);
    QFile fichier(licence);
    QVERIFY(fichier.open(QIODevice::ReadOnly | QIODevice::Text));
    // Says which font it covers and where that came from, then the terms.
    const QString entete = QString::fromUtf8(fichier.readLine());
    // The first line has to begin with the row's font path, as in "fonts/futur.ttf is ", so
    // swapping the two licence files would fail.
    QVERIFY2(entete.startsWith(police + QStringLiteral(" is ")), qPrintable(entete));
    QVERIFY(entete.contains(QStringLiteral("Debian package")));
    // readAll() continues after the line already read, so the word has to be in the text below the
    // header; the header alone would not satisfy it.
    QVERIFY(fichier.readAll().contains("License"));
}

QTEST_MAIN(TestDonnees)
#include "tst_donnees.moc"
