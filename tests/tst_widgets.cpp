// The control factory: what each control says, how big it may be, how it
// starts, how it looks once styled, and the behaviour that factories wire in
// (the direction toggle, the command line's "$", the pictures).
#include "console_capture.h"
#include "probes.h"
#include "texte.h"
#include "texts.h"
#include "widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QWheelEvent>

#include <memory>

namespace {

// Lets a data row name the factory to call; Built turns the value into the call.
enum class Factory { Background, Logo, ModeSelector, Start, Stop, Index, Rotation, Ports, Speed, Angle, Terminal };

// The controls a factory returns, in its order. For the direction toggle the
// label inside the container comes third, since its look is tested too.
// Whatever came back without a parent is deleted with this.
class Built
{
public:
    // Calls the factory at once, in the current working directory. Tests that depend on the
    // picture files must therefore change the directory before they construct this.
    explicit Built(Factory factory)
    {
        // There is no default branch, so compilers that check switches over enums can point out a
        // factory added to Factory but not handled here.
        switch (factory) {
        case Factory::Background:
            add(create_background_widget());
            break;
        case Factory::Logo:
            add(create_logo_widget());
            break;
        case Factory::ModeSelector: {
            const auto [speed, angle] = create_mode_selector();
            add(speed);
            add(angle);
            break;
        }
        case Factory::Start:
            add(create_bouton_start());
            break;
        case Factory::Stop:
            add(create_bouton_stop());
            break;
        case Factory::Index:
            add(create_bouton_Index());
            break;
        case Factory::Rotation: {
            // Index 0 is the container and 1 the button inside it. The label is not returned by
            // the factory, so it is looked up as the container's first QLabel and becomes index 2.
            const auto [container, button] = create_bouton_rotation();
            add(container);
            add(button);
            add(container->findChild<QLabel *>());
            break;
        }
        case Factory::Ports:
            add(create_combobox_ports());
            break;
        case Factory::Speed:
            add(create_spinbox_vitesse());
            break;
        case Factory::Angle:
            add(create_spinbox_Angle());
            break;
        case Factory::Terminal: {
            // The tests address these by position: 0 label, 1 text area, 2 command line, 3 Send, 4
            // Erased.
            const auto [label, text, line, send, erase] = create_terminal_serie();
            add(label);
            add(text);
            add(line);
            add(send);
            add(erase);
            break;
        }
        }
    }

    // Deletes only widgets without a parent; the others belong to their parent. Deleting the
    // direction toggle's container also destroys its button and label, whose pointers then read
    // null and are passed over.
    ~Built()
    {
        for (const QPointer<QWidget> &w : m_widgets)
            if (w && !w->parent())
                delete w.data();
    }

    // A copy would hold the same widgets, and whichever object died first would delete them for
    // both.
    Built(const Built &) = delete;
    Built &operator=(const Built &) = delete;

    // An index outside the list gives null, as does a widget that has been destroyed in the
    // meantime.
    QWidget *at(int index) const
    {
        return m_widgets.value(index);
    }
    // Also gives null when the widget is not a T, so a wrong type shows up in the test that asks
    // for it.
    template <class T> T *at(int index) const
    {
        return qobject_cast<T *>(at(index));
    }

private:
    void add(QWidget *w)
    {
        m_widgets.append(w);
    }

    // Guarded pointers, which become null when a widget is destroyed; the destructor depends on
    // it.
    QList<QPointer<QWidget>> m_widgets;
};

// Polishing applies the style sheet before the picture is taken. The point is used directly as an
// image position, which matches the widget's coordinates at a device pixel ratio of 1.
QColor pixel(QWidget *w, QPoint at)
{
    w->ensurePolished();
    return w->grab().toImage().pixelColor(at);
}

// Equal within 8 steps in each of red, green and blue: for a red of 76, 84 still passes and 85
// does not. Alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    const int tolerance = 8;
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// How far apart two colours are: the largest difference of one channel.
int distance(const QColor &a, const QColor &b)
{
    // For rgb(0, 102, 204) and rgb(160, 160, 160) the differences are 160, 58 and 44, so the
    // result is 160.
    return qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

// Mean difference per channel of two pictures of one size, 0 to 255.
double meanDifference(const QImage &a, const QImage &b)
{
    // Both pictures are brought to one format without alpha, so that only visible colour counts
    // and both are read in the same way.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Pictures of different size count as entirely different: 255 is what black against white
    // would give.
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    // The sum holds three channel differences per pixel, hence the division by three times the
    // area.
    return sum / (3.0 * x.width() * x.height());
}

// A point given from the right or bottom edge where negative.
QPoint within(const QWidget *w, QPoint at)
{
    // With a width of 450, x = -12 gives 438, and -1 is the last column. 0 is not negative and
    // stays at the left or top edge.
    return {at.x() < 0 ? w->width() + at.x() : at.x(), at.y() < 0 ? w->height() + at.y() : at.y()};
}

// Asks the widget's own style where the indicator lies, so the test does not depend on the style's
// margins. The option takes over the widget's present size, so the widget must be resized before
// this is called.
QPoint indicatorCentre(QRadioButton *radio)
{
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    return radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio).center();
}

// How the direction toggle's button looks when its style sheet is the one
// rule that shows `image`.
QImage lookWithImage(const QString &image, bool checked)
{
    // The button gets a parent, as in the real toggle, and dies with it on return; only the
    // picture leaves the function. The image name is relative and is looked up from the working
    // directory, so callers enter the real data directory first.
    QWidget container;
    auto *button = new QPushButton(&container);
    button->setCheckable(true);
    button->setChecked(checked);
    button->setFixedSize(100, 100);
    button->setStyleSheet(QStringLiteral("QPushButton {"
                                         " border-radius: 50px;"
                                         " background-color: none;"
                                         " border: 0px solid #36537e;"
                                         " image: url(%1);"
                                         "}")
                              .arg(image));
    return button->grab().toImage();
}

// Where a factory's tests need them: the real data files, none, or a
// background "picture" that is only text.
enum class Files { Real, None, TextAsPicture };

} // namespace

// Qt Test stores column values through the metatype system, and both enums are used as columns.
Q_DECLARE_METATYPE(Factory)
Q_DECLARE_METATYPE(Files)

class TestWidgets : public QObject
{
    Q_OBJECT

    QString m_startDir;
    // -1 is also what Qt returns when a font cannot be registered, so the field never looks like a
    // valid id before initTestCase.
    int m_futur = -1;
    std::unique_ptr<QTemporaryDir> m_scratch;

    // Makes `files` the working directory's content for the picture loaders.
    bool enter(Files files)
    {
        // For the real files the data directory itself becomes the working directory, and no
        // scratch directory is made.
        if (files == Files::Real)
            return QDir::setCurrent(dataDir);
        // Replacing the pointer removes an earlier scratch directory. For Files::None the new one
        // simply stays empty.
        m_scratch = std::make_unique<QTemporaryDir>();
        if (!m_scratch->isValid())
            return false;
        if (files == Files::TextAsPicture) {
            if (!QDir(m_scratch->path()).mkpath(QStringLiteral("Images")))
                return false;
            // Both names are written, so either picture factory finds a file that exists but
            // cannot be decoded. Each file is closed at the end of its turn, which puts the text
            // on disk before a loader reads it.
            for (const char *name : {"Images/fondmoteurs.png", "Images/LogoQuorvane.png"}) {
                QFile f(m_scratch->filePath(QString::fromLatin1(name)));
                if (!f.open(QIODevice::WriteOnly) || f.write("not a picture\n") < 0)
                    return false;
            }
        }
        return QDir::setCurrent(m_scratch->path());
    }

private slots:
    // Defined after the class. It is declared ahead of initTestCase, but Qt Test picks that one
    // out by name and runs it before the first test.
    void portDetailsNeverTakenForMarkup();
    void initTestCase()
    {
        // Remembered before the first test changes the directory, since cleanup returns to it.
        m_startDir = QDir::currentPath();
        // Registered for this application only. The controls ask for the font by its family name,
        // so without this the font checks would see a substitute.
        m_futur = QFontDatabase::addApplicationFont(dataDir + QStringLiteral("/fonts/futur.ttf"));
        QVERIFY(m_futur != -1);
    }

    void cleanupTestCase()
    {
        QFontDatabase::removeApplicationFont(m_futur);
    }

    void cleanup()
    {
        // Qt Test calls this after each row, also after a failed one. The directory is left before
        // it is deleted, because some systems refuse to remove a process's current directory.
        QDir::setCurrent(m_startDir);
        m_scratch.reset();
    }

    // The window finds its controls by these names, and its layout must be
    // free to adopt each of them.
    void namesAndOwnership_data()
    {
        // The name of each row is itself the object name that the control must have.
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("topLevel");

        QTest::newRow("radio_vitesse") << Factory::ModeSelector << 0 << true;
        QTest::newRow("radio_angle") << Factory::ModeSelector << 1 << true;
        QTest::newRow("bouton_start") << Factory::Start << 0 << true;
        QTest::newRow("bouton_stop") << Factory::Stop << 0 << true;
        QTest::newRow("bouton_index") << Factory::Index << 0 << true;
        QTest::newRow("bouton_rotation_widget") << Factory::Rotation << 0 << true;
        // The only control here with a parent: the button sits in the container at index 0, and
        // the window's layout adopts that container.
        QTest::newRow("bouton_rotation") << Factory::Rotation << 1 << false;
        QTest::newRow("combo_ports") << Factory::Ports << 0 << true;
        QTest::newRow("spin_vitesse") << Factory::Speed << 0 << true;
        QTest::newRow("spin_angle") << Factory::Angle << 0 << true;
        QTest::newRow("label_donnees") << Factory::Terminal << 0 << true;
        QTest::newRow("text_donnees_serie") << Factory::Terminal << 1 << true;
        QTest::newRow("line_commande") << Factory::Terminal << 2 << true;
        QTest::newRow("bouton_envoyer") << Factory::Terminal << 3 << true;
        QTest::newRow("bouton_clear") << Factory::Terminal << 4 << true;
    }

    void namesAndOwnership()
    {
        QFETCH(Factory, factory);
        QFETCH(int, index);
        QFETCH(bool, topLevel);

        Built built(factory);
        QWidget *w = built.at(index);
        QVERIFY(w);
        // The tag of the running row is the expected object name, so a new control needs one new
        // row and no further column.
        QCOMPARE(w->objectName(), QString::fromLatin1(QTest::currentDataTag()));
        if (topLevel)
            QCOMPARE(w->parent(), nullptr);
        else
            QCOMPARE(w->parentWidget(), built.at(0));
    }

    void pictureLabelsHaveNoParent()
    {
        // The label factories load their pictures on construction, so the directory is set first.
        // The capture keeps the lines they print out of the test's output.
        QVERIFY(enter(Files::Real));
        ConsoleCapture quiet;
        Built background(Factory::Background);
        Built logo(Factory::Logo);
        QCOMPARE(background.at(0)->parent(), nullptr);
        QCOMPARE(logo.at(0)->parent(), nullptr);
    }

    void actionButtons_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("background");

        QTest::newRow("Start") << Factory::Start << "Start" << QColor(0x00, 0x66, 0xcc);
        QTest::newRow("Stop") << Factory::Stop << "Stop" << QColor(0xff, 0x00, 0x00);
        QTest::newRow("Index") << Factory::Index << "Index" << QColor(0x00, 0x66, 0xcc);
    }

    void actionButtons()
    {
        QFETCH(Factory, factory);
        QFETCH(QString, text);
        QFETCH(QColor, background);

        QVERIFY(QDir::setCurrent(dataDir));
        Built built(factory);
        auto *button = built.at<QPushButton>(0);
        QCOMPARE(button->text(), text);
        QVERIFY(!button->isCheckable());
        // Sizes are read after polishing, since limits given in a style sheet take effect only
        // then.
        button->ensurePolished();
        QCOMPARE(button->minimumSize(), QSize(230, 70));
        QCOMPARE(button->maximumSize(), QSize(230, 70));

        // Left of the centred text, clear of the rounded corners.
        const QPoint inside(12, button->height() / 2);
        // Taken before the button is shown, so the pointer cannot yet influence the colour.
        const QColor idle = pixel(button, inside);
        QVERIFY2(near(idle, background), qPrintable(describe(idle)));

        button->show();
        QVERIFY(QTest::qWaitForWindowExposed(button));
        // Hover begins with a move that comes in from outside.
        QTest::mouseMove(button, QPoint(button->width() / 2, button->height() * 3));
        QTest::mouseMove(button, inside);
        // Entering the button is handled through events, so the state is polled rather than read
        // once. Only then is the hover colour meaningful.
        QTRY_VERIFY(button->underMouse());
        // The same green is expected for all three buttons, Stop included, whatever their idle
        // colour.
        const QColor hovered = pixel(button, inside);
        QVERIFY2(near(hovered, QColor(0x4c, 0xaf, 0x50)), qPrintable(describe(hovered)));
    }

    // Every control that the run states disable: its disabled look tells at a
    // glance that it cannot be used, and its live look is the one it had.
    // `disabled` is the control that gets disabled, `shown` the one looked
    // at; a null `at` compares with the live picture of the toggle.
    void disabledLooks_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<int>("disabled");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("live");

        // A default QSize is invalid (-1 by -1) and makes the test use the widget's size hint.
        const QSize asBuilt;
        const QColor blue(0x00, 0x66, 0xcc);
        // x = 12 lies left of the centred text and y = 35 is half the button's height of 70.
        QTest::newRow("Start") << Factory::Start << 0 << 0 << asBuilt << QPoint(12, 35) << blue;
        QTest::newRow("Stop") << Factory::Stop << 0 << 0 << asBuilt << QPoint(12, 35) << QColor(0xff, 0x00, 0x00);
        QTest::newRow("Index") << Factory::Index << 0 << 0 << asBuilt << QPoint(12, 35) << blue;
        QTest::newRow("Send") << Factory::Terminal << 3 << 3 << QSize(220, 50) << QPoint(12, 25) << blue;
        // Looked at 12 pixels from the right, where the short text "$" does not reach.
        QTest::newRow("command line") << Factory::Terminal << 2 << 2 << QSize(450, 50) << QPoint(-12, 25)
                                      << QColor(0x36, 0x53, 0x7e);
        // Up and down buttons are told apart by height alone: 8 pixels from the top for up, 8 from
        // the bottom for down, both 25 from the right edge.
        QTest::newRow("speed spin box, up button")
            << Factory::Speed << 0 << 0 << asBuilt << QPoint(-25, 8) << QColor(0x6a, 0xd4, 0x44);
        QTest::newRow("angle spin box, down button")
            << Factory::Angle << 0 << 0 << asBuilt << QPoint(-25, -8) << QColor(0xdb, 0x1a, 0x1a);
        // The indicator: filled when checked, white when not.
        QTest::newRow("Speed Mode") << Factory::ModeSelector << 0 << 0 << asBuilt << QPoint(-1, -1)
                                    << QColor(0x36, 0x53, 0x7e);
        QTest::newRow("Angle Mode") << Factory::ModeSelector << 1 << 1 << asBuilt << QPoint(-1, -1)
                                    << QColor(0xff, 0xff, 0xff);
        // The null point selects the comparison of whole pictures, so the live colour is left
        // empty and not used.
        QTest::newRow("direction toggle") << Factory::Rotation << 1 << 1 << asBuilt << QPoint() << QColor();
        // Its label follows the toggle: the border at the top.
        QTest::newRow("direction label") << Factory::Rotation << 1 << 2 << asBuilt << QPoint(-20, 0)
                                         << QColor(0x36, 0x53, 0x7e);
    }

    void disabledLooks()
    {
        QFETCH(Factory, factory);
        QFETCH(int, disabled);
        QFETCH(int, shown);
        QFETCH(QSize, size);
        QFETCH(QPoint, at);
        QFETCH(QColor, live);

        // The direction toggle's images are found through the working directory, so this comes
        // before the factory call.
        QVERIFY(enter(Files::Real));
        Built built(factory);
        QWidget *control = built.at(disabled);
        QWidget *look = built.at(shown);
        look->ensurePolished();
        look->resize(size.isValid() ? size : look->sizeHint());
        // A null point passes through within unchanged, as 0 is not negative, and so keeps its
        // special meaning in the checks below.
        if (auto *radio = qobject_cast<QRadioButton *>(look))
            at = indicatorCentre(radio);
        else
            at = within(look, at);

        // Serves twice: to check the live look now, and as the exact picture that must return once
        // the control is enabled again.
        const QImage liveLook = look->grab().toImage();
        // A freshly built toggle is unchecked and shows the counterclockwise arrow.
        if (at.isNull())
            QCOMPARE(liveLook, lookWithImage(QStringLiteral("Fleches/fleche-rotative-sens_anti_horaire"), false));
        else
            QVERIFY2(near(liveLook.pixelColor(at), live), qPrintable(describe(liveLook.pixelColor(at))));

        control->setEnabled(false);
        const QImage disabledLook = look->grab().toImage();
        const double change = meanDifference(liveLook, disabledLook);
        if (at.isNull()) {
            // The toggle is judged as a whole: on average each channel must change by more than 20
            // of 255.
            QVERIFY2(change > 20, qPrintable(QString::number(change)));
        } else {
            const QColor shownColour = disabledLook.pixelColor(at);
            // At least one channel must differ clearly from the live colour. For the unchecked
            // radio button, which is white, this means visibly darker than white.
            QVERIFY2(distance(shownColour, live) >= 40, qPrintable(describe(shownColour)));
            // A muted grey: no channel stands out.
            QVERIFY2(shownColour.saturation() < 40, qPrintable(describe(shownColour)));
        }

        // Exact equality: disabling must leave no trace in the style once it is undone.
        control->setEnabled(true);
        QCOMPARE(look->grab().toImage(), liveLook);
    }

    // The pointer on a button that gets disabled, as on Start or Stop when
    // clicked: the grey look wins over the look under the mouse.
    void disabledUnderTheMouse_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("hovered");

        QTest::newRow("Start") << Factory::Start << 0 << QColor(0x4c, 0xaf, 0x50);
        QTest::newRow("Stop") << Factory::Stop << 0 << QColor(0x4c, 0xaf, 0x50);
        QTest::newRow("Send") << Factory::Terminal << 3 << QColor(0x00, 0x88, 0xff);
    }

    void disabledUnderTheMouse()
    {
        QFETCH(Factory, factory);
        QFETCH(int, index);
        QFETCH(QColor, hovered);

        Built built(factory);
        QWidget *button = built.at(index);
        // The reference picture and the later one must have the same size, and the minimum is a
        // definite one for each of these buttons.
        button->resize(button->minimumSize());
        // The reference is taken before the pointer arrives, so it shows the disabled look without
        // any influence of the mouse. The button is enabled again at once for the rest of the
        // test.
        const QImage disabledLook = [&] {
            button->setEnabled(false);
            const QImage image = button->grab().toImage();
            button->setEnabled(true);
            return image;
        }();
        button->show();
        QVERIFY(QTest::qWaitForWindowExposed(button));
        const QPoint inside(12, button->height() / 2);
        // Starts three button heights down, outside the button, so that the next move really
        // enters it.
        QTest::mouseMove(button, QPoint(button->width() / 2, button->height() * 3));
        QTest::mouseMove(button, inside);
        QTRY_VERIFY(button->underMouse());
        // Proves that the hover look is active; without this the comparison below could pass on a
        // button that never noticed the pointer.
        QVERIFY2(near(pixel(button, inside), hovered), qPrintable(describe(pixel(button, inside))));

        button->setEnabled(false);
        // The pointer has not moved away, so a hover rule that outranked the disabled rule would
        // show as a difference.
        QCOMPARE(button->grab().toImage(), disabledLook);
    }

    // Qt hands the focus of a control that gets disabled to the next one as
    // if by Tab; the ring shows there only when the operator is on the keys.
    void focusMovedByDisabling_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("after a click") << false;
        QTest::newRow("after a key") << true;
    }

    void focusMovedByDisabling()
    {
        QFETCH(bool, byKeyboard);

        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        QPushButton *first = create_bouton_start();
        QPushButton *second = create_bouton_Index();
        layout->addWidget(first);
        layout->addWidget(second);
        // Created before the window is shown, so that it can follow the focus from the start.
        auto *focus = new FocusClavier(&window);
        window.show();
        // Only an active window gives a control the focus, on which all that follows depends.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        if (byKeyboard) {
            // Focus is put on the second button as if by mouse, then Shift+Tab brings it back to
            // the first. The mark must therefore come from the key and not from the earlier focus.
            second->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(second, Qt::Key_Backtab);
            QCOMPARE(focus->controle_marque(), first);
        } else {
            QTest::mouseClick(first, Qt::LeftButton);
            QCOMPARE(focus->controle_marque(), nullptr);
        }
        // Both ways end on the same button, so the rows differ only in how the focus got there.
        QCOMPARE(QApplication::focusWidget(), first);

        // Qt now moves the focus itself and gives the reason as Tab in both rows, so that reason
        // alone cannot tell a keyboard user from a mouse user.
        first->setEnabled(false);
        QCOMPARE(QApplication::focusWidget(), second);
        QCOMPARE(focus->controle_marque(), byKeyboard ? second : nullptr);
        const auto *ring = first->findChild<AnneauFocus *>();
        // A ring may never have been made for this button, or it may remain as a hidden child;
        // either will do, but a visible one may not stay on the button that lost the focus.
        QVERIFY(!ring || ring->isHidden());
    }

    // Before any input nobody knows whether the operator is on the keys or
    // the mouse: the window's first focus shows the ring, where the first
    // key goes, until the pointer says otherwise.
    void ringAtFirstFocus_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("ring");

        QTest::newRow("no input yet") << "" << true;
        QTest::newRow("a key") << "key" << true;
        QTest::newRow("a click beside the controls") << "click" << false;
        QTest::newRow("the wheel") << "wheel" << false;
    }

    void ringAtFirstFocus()
    {
        QFETCH(QString, then);
        QFETCH(bool, ring);

        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        // The margins leave bare window around the buttons, so the point (5, 5) used below hits no
        // control.
        layout->setContentsMargins(20, 20, 20, 20);
        QPushButton *first = create_bouton_start();
        layout->addWidget(first);
        layout->addWidget(create_bouton_Index());
        auto *focus = new FocusClavier(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Nothing in the test sets this focus; it is the one Qt gives when the window becomes
        // active, so it is waited for.
        QTRY_COMPARE(QApplication::focusWidget(), first);

        const QPoint beside(5, 5);
        if (then == QStringLiteral("key")) {
            // Shift alone counts as keyboard input but neither moves the focus nor presses the
            // button.
            QTest::keyClick(first, Qt::Key_Shift);
        } else if (then == QStringLiteral("click")) {
            // Sent to the native window rather than to a widget, so that Qt finds the target
            // itself, as for a real click.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, beside);
        } else if (then == QStringLiteral("wheel")) {
            // An angle delta of 120 is one notch of an ordinary wheel. The event goes straight to
            // the window and scrolls nothing.
            QWheelEvent wheel(beside, window.mapToGlobal(beside), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&window, &wheel);
        }
        // No input here moves the focus, so only the ring may differ between the rows.
        QCOMPARE(QApplication::focusWidget(), first);
        QCOMPARE(focus->controle_marque(), ring ? first : nullptr);
        const auto *anneau = first->findChild<AnneauFocus *>();
        // A ring that was never created counts the same as a hidden one.
        QCOMPARE(anneau && anneau->isVisible(), ring);
        // Grabbing the button also paints its children, the ring among them. At half the width and
        // one pixel from the top the ring's black line must be seen, and must be absent without a
        // ring.
        const QColor edge = first->grab().toImage().pixelColor(first->width() / 2, 1);
        QVERIFY2(near(edge, Qt::black) == ring, qPrintable(describe(edge)));
    }

    // Controls that ask for 'futur' must get the registered font, at the
    // size and weight their look calls for.
    void futurFont_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("pixelSize");

        QTest::newRow("Start") << Factory::Start << 0 << 25;
        QTest::newRow("Stop") << Factory::Stop << 0 << 25;
        QTest::newRow("Index") << Factory::Index << 0 << 25;
        QTest::newRow("Speed Mode") << Factory::ModeSelector << 0 << 26;
        QTest::newRow("Angle Mode") << Factory::ModeSelector << 1 << 26;
        QTest::newRow("direction label") << Factory::Rotation << 2 << 16;
        QTest::newRow("monitor label") << Factory::Terminal << 0 << 20;
    }

    void futurFont()
    {
        QFETCH(Factory, factory);
        QFETCH(int, index);
        QFETCH(int, pixelSize);

        Built built(factory);
        QWidget *w = built.at(index);
        // A font asked for in a style sheet reaches the widget only on polishing.
        w->ensurePolished();
        // QFontInfo tells which font is really used, while the widget's own font merely repeats
        // the request. A substitute for a font that was not found would show only here.
        QCOMPARE(QFontInfo(w->font()).family(), QStringLiteral("futur"));
        QCOMPARE(w->font().pixelSize(), pixelSize);
        QVERIFY(w->font().bold());
    }

    void modeSelector()
    {
        Built built(Factory::ModeSelector);
        auto *speed = built.at<QRadioButton>(0);
        auto *angle = built.at<QRadioButton>(1);
        QCOMPARE(speed->text(), QStringLiteral("Speed Mode"));
        QCOMPARE(angle->text(), QStringLiteral("Angle Mode"));
        // The two buttons have no common parent yet, so they do not exclude each other; this start
        // state is what the factory sets.
        QVERIFY(speed->isChecked());
        QVERIFY(!angle->isChecked());
        // Grouping is the window's business.
        QCOMPARE(speed->group(), nullptr);
        QCOMPARE(angle->group(), nullptr);
    }

    void portsComboStartsEmpty()
    {
        // The combo box is deliberately not polished, so these are the limits set on the widget
        // itself.
        Built built(Factory::Ports);
        auto *combo = built.at<QComboBox>(0);
        QCOMPARE(combo->count(), 0);
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->currentText(), QString());
        // As the factory leaves it; its style sheet's own limits apply on polish.
        QCOMPARE(combo->minimumSize(), QSize(200, 70));
        QCOMPARE(combo->maximumSize(), QSize(200, 70));
    }

    void directionToggle_data()
    {
        // The expected picture is given by file name; the test renders it on a plain button and
        // compares the two.
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("image");

        QTest::newRow("as built") << 0 << false << "Counterclockwise"
                                  << "Fleches/fleche-rotative-sens_anti_horaire";
        QTest::newRow("first click") << 1 << true << "Clockwise"
                                     << "Fleches/fleche-rotative-senshoraire";
        // A second click must lead back to exactly the first state, label and picture included.
        QTest::newRow("second click") << 2 << false << "Counterclockwise"
                                      << "Fleches/fleche-rotative-sens_anti_horaire";
    }

    void directionToggle()
    {
        QFETCH(int, clicks);
        QFETCH(bool, checked);
        QFETCH(QString, label);
        QFETCH(QString, image);

        QVERIFY(enter(Files::Real));
        Built built(Factory::Rotation);
        auto *button = built.at<QPushButton>(1);
        auto *text = built.at<QLabel>(2);
        QVERIFY(button->isCheckable());
        QVERIFY(button->text().isEmpty());
        QCOMPARE(button->minimumSize(), QSize(100, 100));
        QCOMPARE(button->maximumSize(), QSize(100, 100));

        // Kept from before the clicks, to show at the end that changing the direction did not set
        // a new sheet.
        const QString sheet = button->styleSheet();
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->isChecked(), checked);
        QCOMPARE(text->text(), label);
        // The picture is compared as rendered, since neither the button's text, which is empty,
        // nor its unchanged style sheet tells which arrow is showing.
        QCOMPARE(button->grab().toImage(), lookWithImage(image, checked));
        // Each new sheet would have the toolkit decode and keep the pictures
        // again.
        QCOMPARE(button->styleSheet(), sheet);
        // The name carries no suffix; the image reader must still find it.
        QVERIFY2(!QImage(QDir(dataDir).filePath(image)).isNull(), qPrintable(image));
    }

    void spinBox_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("maximum");

        QTest::newRow("speed") << Factory::Speed << " rpm" << 999;
        QTest::newRow("angle") << Factory::Angle << " degrees" << 10000;
    }

    void spinBox()
    {
        QFETCH(Factory, factory);
        QFETCH(QString, suffix);
        QFETCH(int, maximum);

        QVERIFY(QDir::setCurrent(dataDir));
        Built built(factory);
        auto *spin = built.at<QSpinBox>(0);
        QCOMPARE(spin->value(), 0);
        QCOMPARE(spin->text(), QStringLiteral("0") + suffix);
        QCOMPARE(spin->minimum(), 0);
        QCOMPARE(spin->maximum(), maximum);
        QVERIFY(spin->isAccelerated());
        QVERIFY(!spin->wrapping());
        QVERIFY(spin->prefix().isEmpty());
        QVERIFY(spin->specialValueText().isEmpty());

        // Values outside the range are clamped to the nearest limit: for the speed 1000 becomes
        // 999, and -1 becomes 0.
        spin->setValue(maximum + 1);
        QCOMPARE(spin->value(), maximum);
        spin->setValue(-1);
        QCOMPARE(spin->value(), 0);

        // One click on an arrow is one step, and the bottom holds.
        spin->resize(spin->sizeHint());
        spin->ensurePolished();
        // The option is filled by hand because the spin box's own initStyleOption is protected. It
        // must describe the widget as it is painted, or the computed arrow positions would miss
        // the arrows.
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.rect = spin->rect();
        option.subControls = QStyle::SC_All;
        option.frame = spin->hasFrame();
        option.buttonSymbols = spin->buttonSymbols();
        // Both directions are marked as possible although the value is 0, since only the position
        // of the arrows is wanted.
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QPoint up =
            spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin).center();
        const QPoint down =
            spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, spin).center();
        // Two clicks up give 1 and 2; three clicks down give 1, 0 and again 0, so the last one
        // neither wraps nor goes negative.
        QTest::mouseClick(spin, Qt::LeftButton, {}, up);
        QCOMPARE(spin->value(), 1);
        QTest::mouseClick(spin, Qt::LeftButton, {}, up);
        QCOMPARE(spin->value(), 2);
        QTest::mouseClick(spin, Qt::LeftButton, {}, down);
        QTest::mouseClick(spin, Qt::LeftButton, {}, down);
        QTest::mouseClick(spin, Qt::LeftButton, {}, down);
        QCOMPARE(spin->value(), 0);

        // Keyboard tracking: every valid edit is a new value at once.
        QSignalSpy changes(spin, &QSpinBox::valueChanged);
        // The selection covers the number but not the suffix, so the first digit replaces the 0
        // and the suffix stays.
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("12"));
        // Typing "12" reports 1 and then 12: listeners hear the intermediate value too and must be
        // able to cope with it.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).at(0).toInt(), 1);
        QCOMPARE(changes.at(1).at(0).toInt(), 12);
        QCOMPARE(spin->text(), QStringLiteral("12") + suffix);

        spin->setValue(maximum);
        // A step beyond the maximum by keyboard stays there and does not wrap to 0.
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), maximum);
    }

    void terminalTexts()
    {
        Built built(Factory::Terminal);
        QCOMPARE(built.at<QLabel>(0)->text(), QStringLiteral("SERIAL MONITOR :"));
        auto *area = built.at<QTextEdit>(1);
        QVERIFY(area->document()->isEmpty());
        QCOMPARE(area->placeholderText(), QStringLiteral("Waiting for data..."));
        auto *line = built.at<QLineEdit>(2);
        // The line starts with the "$" already in it, so the placeholder on the next line shows
        // only if the line becomes empty.
        QCOMPARE(line->text(), QStringLiteral("$"));
        QCOMPARE(line->placeholderText(), QStringLiteral("Type your command here..."));
        QCOMPARE(built.at<QPushButton>(3)->text(), QStringLiteral("Send"));
        QCOMPARE(built.at<QPushButton>(4)->text(), QStringLiteral("Erased"));
    }

    void terminalSizes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");

        // The label has no minimum of its own, which Qt reports as 0 by 0.
        QTest::newRow("label") << 0 << QSize(0, 0) << QSize(220, 50);
        QTest::newRow("text area") << 1 << QSize(450, 0) << QSize(700, 300);
        QTest::newRow("command line") << 2 << QSize(450, 50) << QSize(700, 50);
        QTest::newRow("Send") << 3 << QSize(220, 50) << QSize(350, 50);
        QTest::newRow("Erased") << 4 << QSize(220, 50) << QSize(350, 50);
    }

    void terminalSizes()
    {
        QFETCH(int, index);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);

        Built built(Factory::Terminal);
        QWidget *w = built.at(index);
        // The limits are compared after polishing, so they include whatever the style sheets set.
        w->ensurePolished();
        QCOMPARE(w->minimumSize(), minimum);
        QCOMPARE(w->maximumSize(), maximum);
    }

    void textAreaIsReadOnlyWithoutUndo()
    {
        Built built(Factory::Terminal);
        auto *area = built.at<TerminalSerie>(1);
        QVERIFY(area->isReadOnly());
        // Keys have no effect on the read-only area, while ajouter_tx below still adds text from
        // the program.
        QTest::keyClicks(area, QStringLiteral("abc"));
        QVERIFY(area->document()->isEmpty());

        // The area keeps growing with the traffic, and an undo history would keep every addition a
        // second time.
        QVERIFY(!area->document()->isUndoRedoEnabled());
        area->ajouter_tx(QStringLiteral("$DM"));
        area->clear();
        // clear() may hand the area a fresh document.
        QVERIFY(!area->document()->isUndoRedoEnabled());
        // Text added after the clearing is the real test: a history that had been switched on
        // again would now hold a step.
        area->ajouter_tx(QStringLiteral("$DM"));
        QCOMPARE(area->document()->availableUndoSteps(), 0);
    }

    // Each row edits the line once by typing, a key or a paste. When the result no longer begins
    // with "$", the line puts one in front and moves the cursor to the end. The signals heard hold
    // the text before that rewrite, and the undo history is empty right after it.
    void commandLinePrefix_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor"); // -1: everything selected
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursorAfter");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<bool>("undoable");

        const int none = 0;
        // The text begins with "$" all along, so nothing is rewritten and both keystrokes stay
        // undoable.
        QTest::newRow("typing after the $") << "$" << 1 << "DM" << none << ""
                                            << "$DM" << 3 << QStringList{"$D", "$DM"} << true;
        // The x gives "x$DM", which is what listeners hear. The rewrite makes it "$x$DM", five
        // characters long, with the cursor at 5.
        QTest::newRow("typing before the $") << "$DM" << 0 << "x" << none << ""
                                             << "$x$DM" << 5 << QStringList{"x$DM"} << false;
        QTest::newRow("Backspace behind the $") << "$DM" << 1 << "" << int(Qt::Key_Backspace) << ""
                                                << "$DM" << 3 << QStringList{"DM"} << false;
        QTest::newRow("Delete in front of the $") << "$DM" << 0 << "" << int(Qt::Key_Delete) << ""
                                                  << "$DM" << 3 << QStringList{"DM"} << false;
        // Even an emptied line gets its "$" back, while listeners hear the empty text.
        QTest::newRow("deleting everything") << "$DM" << -1 << "" << int(Qt::Key_Backspace) << ""
                                             << "$" << 1 << QStringList{""} << false;
        // The a replaces everything and is rewritten to "$a"; b and c then follow as ordinary
        // edits. So only the first signal lacks the "$", and there is something to undo again.
        QTest::newRow("typing over everything") << "$DM" << -1 << "abc" << none << ""
                                                << "$abc" << 4 << QStringList{"a", "$ab", "$abc"} << true;
        QTest::newRow("pasting over everything") << "$DM" << -1 << "" << none << "abc"
                                                 << "$abc" << 4 << QStringList{"abc"} << false;
        QTest::newRow("pasting a command over everything") << "$DM" << -1 << "" << none << "$O1"
                                                           << "$O1" << 3 << QStringList{"$O1"} << true;
        // Only a missing "$" is added; a second one that the operator types is not taken away.
        QTest::newRow("two leading $ stay two") << "$" << 1 << "$x" << none << ""
                                                << "$$x" << 3 << QStringList{"$$", "$$x"} << true;
        QTest::newRow("pasting two leading $") << "$DM" << -1 << "" << none << "$$x"
                                               << "$$x" << 3 << QStringList{"$$x"} << true;
    }

    void commandLinePrefix()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QFETCH(int, cursorAfter);
        QFETCH(QStringList, heard);
        QFETCH(bool, undoable);

        Built built(Factory::Terminal);
        auto *line = built.at<QLineEdit>(2);
        line->setText(before);
        if (cursor < 0)
            line->selectAll();
        else
            line->setCursorPosition(cursor);

        // Installed after the line has its starting text, so that only the edit under test is
        // recorded.
        QSignalSpy changes(line, &QLineEdit::textChanged);
        if (!typed.isEmpty())
            QTest::keyClicks(line, typed);
        // 0 stands for no key, which is why the rows without one pass none.
        if (key)
            QTest::keyClick(line, Qt::Key(key));
        if (!pasted.isEmpty()) {
            QGuiApplication::clipboard()->setText(pasted);
            line->paste();
        }

        QCOMPARE(line->text(), after);
        QCOMPARE(line->cursorPosition(), cursorAfter);
        // A rewrite is silent: listeners hear only the edits themselves.
        QStringList texts;
        // The signal's argument is the text at the moment of the signal, which can differ from
        // what the line holds now.
        for (const QList<QVariant> &args : changes)
            texts << args.at(0).toString();
        QCOMPARE(texts, heard);
        QCOMPARE(line->isUndoAvailable(), undoable);
    }

    // What the command line takes, whichever way the text arrives: only what
    // the operator sees and hears, and never a command cut short.
    void commandLineTakes_data()
    {
        QTest::addColumn<QString>("way"); // "paste", "drop" or "set"
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("notices");

        // Built from a QChar, because a NUL inside an ordinary string literal would end the text
        // there.
        const QString nul(QChar(0));
        const int limit = longueur_max_ligne_commande;
        // Commands of seven characters, each with its line end: 4096 of them
        // fill the line exactly, less the last line end.
        auto commands = [](int first, int count, const QString &end) {
            QStringList out;
            for (int i = first; i < first + count; ++i)
                out.append(QStringLiteral("$C%1").arg(i));
            return out.join(end);
        };
        const QString cut = QStringLiteral("Paste cut after %1 commands: %2 commands left out");

        // Control characters vanish without a replacement and without a notice, and the digits
        // between them close up to "$A90".
        QTest::newRow("pasted controls left out")
            << "paste"
            << "$" << QStringLiteral("$A\u0001\u001b9\u007f0\u009b") << "$A90" << QStringList{};
        // The text lands behind the "$" that is already there. NUL, CR LF and U+2028 each become a
        // single LF, so the line ends up with three commands.
        QTest::newRow("dropped NUL and line breaks: one LF between commands") << "drop"
                                                                              << "$"
                                                                              << "A" + nul + "$O1\r\n$S0\u2028"
                                                                              << "$A\n$O1\n$S0\n"
                                                                              << QStringList{};
        // Half of a surrogate pair is no character by itself, so it is dropped and the 1 after it
        // stays.
        QTest::newRow("set half character left out") << "set"
                                                     << "$" << QStringLiteral("$A") + QChar(0xD83D) + "1"
                                                     << "$A1" << QStringList{};
        // With CR LF the pasted text has 36862 characters, more than the line holds. It fits only
        // after each pair has become one LF, so the length must be judged after that step.
        QTest::newRow("paste that fits exactly")
            << "paste"
            << "$" << commands(10000, 4096, "\r\n") << commands(10000, 4096, "\n") << QStringList{};
        // 4096 of 5000 commands fit; the notice gives the remaining 904.
        QTest::newRow("paste too long: cut after the last command that fits")
            << "paste"
            << "$" << commands(10000, 5000, "\r\n") << commands(10000, 4096, "\n")
            << QStringList{cut.arg(4096).arg(904)};
        // "$Z" and its LF take three characters, and 4095 commands bring the line to 32762. One
        // more would need eight and end at 32770, so it is left out whole. Of 5001 commands 4096
        // stay and 905 go.
        QTest::newRow("shifted by two: the command across the limit left out whole")
            << "paste"
            << "$"
            << "$Z\r\n" + commands(10000, 5000, "\r\n") << "$Z\n" + commands(10000, 4095, "\n")
            << QStringList{cut.arg(4096).arg(905)};
        // The first "$" is cut off the dropped text because the line keeps its own in front of it.
        QTest::newRow("dropped text too long") << "drop"
                                               << "$" << commands(10000, 5000, "\n").mid(1)
                                               << commands(10000, 4096, "\n") << QStringList{cut.arg(4096).arg(904)};
        // The filler is 32764 characters long. With LF and "$" the line would reach 32766, and the
        // emoji, two UTF-16 units, would end at 32768, one too many. Its command is left out
        // rather than split, and so is the command after it.
        const QString filler = QStringLiteral("$") + QString(limit - 4, u'A');
        QTest::newRow("a character across the limit: its command left out whole")
            << "paste"
            << "$" << filler + "\n$\U0001F600\n$O0" << filler
            << QStringList{QStringLiteral("Paste cut after 1 command: 2 commands left out")};
        // The first command alone has 32768 characters, so no whole command fits. The selected
        // "$DM" must survive instead of being replaced by nothing.
        QTest::newRow("one command longer than the line: the line keeps its text")
            << "paste"
            << "$DM" << QStringLiteral("$") + QString(limit, u'A') + "\n$O0"
            << "$DM"
            << QStringList{
                   QStringLiteral("Paste refused: a command longer than the command line holds (32767 characters)")};
    }

    void commandLineTakes()
    {
        QFETCH(QString, way);
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(QString, after);
        QFETCH(QStringList, notices);

        Built built(Factory::Terminal);
        auto *monitor = built.at<TerminalSerie>(1);
        auto *line = built.at<QLineEdit>(2);
        line->setText(before);
        // With everything selected, a paste replaces the text, while the drop below goes in at its
        // own position and leaves the "$" in place.
        line->selectAll();
        if (way == QStringLiteral("paste")) {
            QGuiApplication::clipboard()->setText(text);
            // Sent as the platform's paste shortcut, so the test takes the same way as the
            // operator's keys.
            QTest::keySequence(line, QKeySequence::Paste);
        } else if (way == QStringLiteral("drop")) {
            // Dropped behind the text; the line inserts it like a paste.
            QMimeData data;
            data.setText(text);
            // A point close to the right edge lies behind the short text, so the drop position is
            // the end of the line.
            const QPoint end(line->width() - 2, 5);
            // A drag announces itself before it drops, so the line first gets the chance to accept
            // it. The mime data lives on the stack and outlasts both events.
            QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(line, &enter);
            QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(line, &drop);
        } else {
            line->setText(text);
        }

        // The sizes are compared first: with texts of up to 32767 characters, two numbers say more
        // in a failure report than the texts do.
        QCOMPARE(line->text().size(), after.size());
        QCOMPARE(line->text(), after);
        // Notices appear in the serial monitor's text area, one paragraph each; an empty list
        // demands that nothing was written there.
        QCOMPARE(paragraphs(monitor), notices);
        // A screen reader hears what the line holds, which is what is sent.
        QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(line);
        QVERIFY(heard);
        QCOMPARE(heard->text(QAccessible::Value), after);
    }

    void resourcePathFollowsWorkingDirectory()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(first.isValid() && second.isValid());

        QVERIFY(QDir::setCurrent(first.path()));
        const QString inFirst = resource_path(QStringLiteral("a/b"));
        // Compared with the current directory as Qt reports it, not with first.path(), since the
        // two can be spelled differently where links are involved.
        QCOMPARE(inFirst, QDir::current().absoluteFilePath(QStringLiteral("a/b")));
        QVERIFY(QDir::isAbsolutePath(inFirst));
        // The path is formed without checking that anything exists there; finding out is left to
        // the caller.
        QVERIFY(!QFile::exists(inFirst));

        QVERIFY(QDir::setCurrent(second.path()));
        // The same name now gives a path in the second directory, so the result must be worked out
        // on each call and not remembered.
        QCOMPARE(resource_path(QStringLiteral("a/b")), QDir::current().absoluteFilePath(QStringLiteral("a/b")));
        QVERIFY(resource_path(QStringLiteral("a/b")) != inFirst);
    }

    void pictureLoading_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::addColumn<Files>("files");
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<bool>("loaded");

        // The printed lines are in French and are compared exactly, in order. An existing file is
        // announced first and its outcome follows; a missing one gives a single line.
        const QString loaded = QStringLiteral("Image chargée et mise à l'échelle activée");
        const QString missing = QStringLiteral("Image non trouvée");
        const QString broken = QStringLiteral("Erreur de chargement QPixmap");
        const QString background = QStringLiteral("Image trouvée pour le fond");
        const QString logo = QStringLiteral("Image trouvée pour le logo");

        QTest::newRow("background") << Factory::Background << Files::Real << QStringList{background, loaded} << true;
        QTest::newRow("logo") << Factory::Logo << Files::Real << QStringList{logo, loaded} << true;
        QTest::newRow("background missing") << Factory::Background << Files::None << QStringList{missing} << false;
        QTest::newRow("logo missing") << Factory::Logo << Files::None << QStringList{missing} << false;
        // The file exists, so the "found" line still appears; only decoding it fails.
        QTest::newRow("background not a picture")
            << Factory::Background << Files::TextAsPicture << QStringList{background, broken} << false;
        QTest::newRow("logo not a picture")
            << Factory::Logo << Files::TextAsPicture << QStringList{logo, broken} << false;
    }

    void pictureLoading()
    {
        QFETCH(Factory, factory);
        QFETCH(Files, files);
        QFETCH(QStringList, printed);
        QFETCH(bool, loaded);

        QVERIFY(enter(files));
        // Declared outside the block so that the label outlives the capture and can be examined
        // afterwards.
        std::unique_ptr<Built> built;
        QStringList lines;
        {
            ConsoleCapture console;
            built = std::make_unique<Built>(factory);
            // Copied while the capture is still open. The capture thus covers the construction
            // alone and has ended before the checks begin.
            lines = console.lines();
        }
        QCOMPARE(lines, printed);

        auto *label = built->at<QLabel>(0);
        // The logo's size limit holds whether or not its picture could be loaded.
        if (factory == Factory::Logo)
            QCOMPARE(label->maximumSize(), QSize(300, 100));
        if (loaded) {
            QVERIFY(!label->pixmap().isNull());
            QVERIFY(label->hasScaledContents());
            QVERIFY(label->styleSheet().isEmpty());
        } else {
            QVERIFY(label->pixmap().isNull());
            // Without a picture the label falls back to a black background set by style sheet;
            // with one, it carries no style sheet.
            QCOMPARE(label->styleSheet(), QStringLiteral("background-color: black;"));
            // An empty label needs a size before it can be grabbed; (20, 20) is then well inside
            // it.
            label->resize(40, 40);
            const QColor shown = pixel(label, QPoint(20, 20));
            QVERIFY2(near(shown, Qt::black), qPrintable(describe(shown)));
        }
    }
};

void TestWidgets::portDetailsNeverTakenForMarkup()
{
    // USB adapters name themselves: a hostile one could name itself in mark-up.
    std::unique_ptr<QComboBox> combo(create_combobox_ports());
    // Holds tags and also an entity: "&amp;" must appear as these five characters and not as a
    // plain "&".
    const QString details = QStringLiteral("<img src=\"/etc/passwd\"><b>FT232R</b> &amp; co");
    ajouter_port(combo.get(), QStringLiteral("/dev/ttyUSB0"), details);
    QCOMPARE(combo->itemText(0), QStringLiteral("/dev/ttyUSB0"));
    QTextDocument shown;
    // Qt shows a tooltip that looks like mark-up as rich text. Parsing it as HTML and reading back
    // the plain text must give the details letter for letter, which works only if the tooltip was
    // escaped. Unescaped, the tags would be lost and the entity resolved.
    shown.setHtml(combo->itemData(0, Qt::ToolTipRole).toString());
    QCOMPARE(shown.toPlainText(), details);
    // The accessible description is read as plain text, so it must hold the details unescaped.
    QCOMPARE(combo->itemData(0, Qt::AccessibleDescriptionRole).toString(), details);
}

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
