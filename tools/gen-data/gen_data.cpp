// Draws the pictures and window icons that the panel loads beside itself.
//
//   kvr-gen-data OUTPUT_DIR FONT_FILE ICON_THEME_DIR
//
// FONT_FILE is the panel's own "futur" font, so that the lettering of the
// logo and icons matches the controls and does not depend on the host.
// ICON_THEME_DIR gets the product's icon for the desktop menus, at each
// size of the hicolor theme (ICON_THEME_DIR/NxN/apps/kvr-hmi.png).

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QtEndian>
#include <QtMath>

#include <cstdio>

namespace {

const QColor brand(0x36, 0x53, 0x7e);
const QColor accent(0x00, 0x66, 0xcc);
const QColor panelLight(236, 240, 243);

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void beginPainting(QPainter &painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

QFont letteringFont(const QString &family, qreal pixelSize)
{
    QFont font(family);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Text centred on its ink and thickened by an outline of its own colour: the
// font has no bold face, and large text is drawn from outlines that the
// synthetic bold does not reach.
void drawHeavyText(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &colour,
                   qreal weight)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    path.translate(box.center() - path.boundingRect().center());
    painter.save();
    painter.setPen(QPen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

// ---------------------------------------------------------------- shapes

// A spur gear centred on the origin, with a bore.
QPainterPath gearPath(qreal radius, int teeth)
{
    const qreal root = radius * 0.84;
    const qreal step = 2 * M_PI / teeth;
    QPolygonF outline;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * step;
        // Flanks narrower at the tip than at the root, like a real tooth.
        const qreal angles[] = {a, a + step * 0.18, a + step * 0.42, a + step * 0.60};
        const qreal radii[] = {root, radius, radius, root};
        for (int k = 0; k < 4; ++k)
            outline << QPointF(radii[k] * qCos(angles[k]), radii[k] * qSin(angles[k]));
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    path.addEllipse(QPointF(0, 0), radius * 0.28, radius * 0.28);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

// Side view of a foot-mounted induction motor in a box of 100 x 60 units:
// shaft on the left, finned frame, fan cover on the right, terminal box on top.
QPainterPath motorPath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(14, 14, 62, 36), 4, 4);   // frame
    path.addRoundedRect(QRectF(74, 17, 22, 30), 6, 6);   // fan cover
    path.addRoundedRect(QRectF(9, 17, 7, 30), 2, 2);     // drive-end shield
    path.addRect(QRectF(0, 28.5, 10, 7));                // shaft
    path.addRoundedRect(QRectF(36, 6, 20, 9), 1.5, 1.5); // terminal box
    QPolygonF foot;
    foot << QPointF(20, 49) << QPointF(30, 49) << QPointF(32, 58) << QPointF(17, 58);
    path.addPolygon(foot);
    path.addPolygon(foot.translated(44, 0));
    return path.simplified();
}

// The cooling fins along the frame, as strokes.
QPainterPath motorFins()
{
    QPainterPath fins;
    for (qreal y = 20; y <= 44; y += 6) {
        fins.moveTo(18, y);
        fins.lineTo(72, y);
    }
    return fins;
}

void drawMotor(QPainter &painter, const QRectF &box, const QColor &line, qreal lineWidth,
               const QColor &fill = Qt::transparent)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 100.0, box.height() / 60.0);
    const qreal width = lineWidth * 100.0 / box.width();
    painter.setPen(QPen(line, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(motorPath());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(motorFins());
    painter.restore();
}

void drawGear(QPainter &painter, QPointF centre, qreal radius, int teeth, qreal turn, const QPen &pen,
              const QBrush &brush = Qt::NoBrush)
{
    painter.save();
    painter.translate(centre);
    painter.rotate(turn);
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.drawPath(gearPath(radius, teeth));
    painter.restore();
}

// ------------------------------------------------------------- pictures

// Light steel backdrop. The mode buttons put white text and a #36537e
// indicator straight on the picture, so the panel behind them is a mid tone
// that keeps both apart from it.
//
// Drawn on a 1920x1080 plan but stored at half that: the window stretches it
// anyway, and decoding a full-HD picture was most of the panel's start-up.
QImage drawBackground()
{
    const int w = 1920;
    const int h = 1080;
    QImage image(w / 2, h / 2, QImage::Format_RGB32);
    QPainter painter(&image);
    beginPainting(painter);
    painter.scale(0.5, 0.5);

    QLinearGradient base(0, 0, w * 0.3, h);
    base.setColorAt(0, QColor(0xf0, 0xf3, 0xf7));
    base.setColorAt(1, QColor(0xd3, 0xdb, 0xe5));
    painter.fillRect(QRect(0, 0, w, h), base);

    // Drawing-office grid.
    for (int x = 0; x <= w; x += 40) {
        painter.setPen(QPen(withAlpha(brand, x % 200 == 0 ? 22 : 10), 1));
        painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, h));
    }
    for (int y = 0; y <= h; y += 40) {
        painter.setPen(QPen(withAlpha(brand, y % 200 == 0 ? 22 : 10), 1));
        painter.drawLine(QPointF(0, y + 0.5), QPointF(w, y + 0.5));
    }

    // Faint machinery on the light side.
    const QPen faint(withAlpha(brand, 34), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    drawGear(painter, {1700, 860}, 250, 24, 4, faint, withAlpha(brand, 10));
    drawGear(painter, {1374, 1000}, 130, 13, 10, faint, withAlpha(brand, 10));
    drawGear(painter, {1830, 470}, 120, 12, 0, faint, withAlpha(brand, 8));
    drawMotor(painter, QRectF(980, 610, 420, 252), withAlpha(brand, 40), 3, withAlpha(brand, 8));
    drawMotor(painter, QRectF(1260, 300, 260, 156), withAlpha(brand, 30), 2.5, withAlpha(brand, 6));

    // Dark panel under the run controls.
    QPolygonF panel;
    panel << QPointF(0, 250) << QPointF(560, 250) << QPointF(860, h) << QPointF(0, h);
    QLinearGradient steel(0, h, 700, 250);
    steel.setColorAt(0, QColor(0x58, 0x70, 0x90));
    steel.setColorAt(1, QColor(0x7a, 0x92, 0xb2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(steel);
    painter.drawPolygon(panel);

    painter.save();
    QPainterPath clip;
    clip.addPolygon(panel);
    painter.setClipPath(clip);
    const QPen etched(QColor(255, 255, 255, 22), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    drawGear(painter, {90, 1010}, 260, 22, 6, etched, QColor(255, 255, 255, 8));
    drawGear(painter, {470, 900}, 140, 12, 12, etched, QColor(255, 255, 255, 6));
    drawMotor(painter, QRectF(60, 330, 330, 198), QColor(255, 255, 255, 18), 3);
    painter.restore();

    // Bright edge and accent stripe along the slant.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 4));
    painter.drawPolyline(QPolygonF() << QPointF(0, 250) << QPointF(560, 250) << QPointF(860, h));
    painter.setPen(QPen(withAlpha(accent, 170), 10));
    painter.drawLine(QPointF(584, 262), QPointF(880, h + 4));
    painter.setPen(QPen(withAlpha(accent, 90), 4));
    painter.drawLine(QPointF(606, 262), QPointF(902, h + 4));
    return image;
}

// Rotor with curved vanes that doubles as the "Q", then the name.
QImage drawLogo(const QString &family)
{
    QImage image = transparentImage(600, 200);
    QPainter painter(&image);
    beginPainting(painter);

    const QPointF centre(96, 100);
    QLinearGradient ringShade(30, 30, 170, 170);
    ringShade.setColorAt(0, accent);
    ringShade.setColorAt(1, brand);

    QPainterPath ring;
    ring.addEllipse(centre, 72, 72);
    ring.addEllipse(centre, 54, 54);
    ring.setFillRule(Qt::OddEvenFill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ringShade);
    painter.drawPath(ring);

    // The tail of the Q.
    painter.setPen(QPen(QBrush(ringShade), 18, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(34, 34), centre + QPointF(74, 74));

    // Vanes.
    painter.setPen(Qt::NoPen);
    painter.setBrush(brand);
    for (int i = 0; i < 6; ++i) {
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 60.0 + 15);
        QPainterPath vane;
        vane.moveTo(8, -4);
        vane.cubicTo(22, -16, 36, -14, 46, -4);
        vane.cubicTo(36, -6, 24, -2, 10, 6);
        vane.closeSubpath();
        painter.drawPath(vane);
        painter.restore();
    }
    painter.setBrush(accent);
    painter.drawEllipse(centre, 9, 9);

    // The name, fitted to the space right of the mark.
    const QString name = QStringLiteral("QUORVANE");
    const QRectF textBox(196, 40, 396, 100);
    QFont font = letteringFont(family, 86);
    font.setLetterSpacing(QFont::PercentageSpacing, 106);
    const qreal natural = QFontMetricsF(font).horizontalAdvance(name);
    font.setPixelSize(qRound(86 * qMin(1.0, textBox.width() / natural)));
    painter.setFont(font);
    painter.setPen(brand);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, name);

    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(200, 146, 388, 7), 3.5, 3.5);
    return image;
}

// A solid white caret pointing up; the down one is its mirror image.
QImage drawCaret(bool up)
{
    QImage image = transparentImage(20, 20);
    QPainter painter(&image);
    beginPainting(painter);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF() << QPointF(3, 14.5) << QPointF(10, 5.5) << QPointF(17, 14.5));
    painter.end();
    return up ? image : image.mirrored(false, true);
}

// A round face with a circular arrow; the face keeps the arrow readable on
// the dark panel. Drawn clockwise, mirrored for the other direction.
QImage drawRotationArrow(bool clockwise)
{
    QImage image = transparentImage(100, 100);
    QPainter painter(&image);
    beginPainting(painter);
    const QPointF c(50, 50);

    painter.setPen(QPen(brand, 2.5));
    painter.setBrush(withAlpha(panelLight, 235));
    painter.drawEllipse(c, 47.5, 47.5);

    // Screen angles, growing clockwise; the gap is at the top.
    const qreal r = 27;
    const qreal from = qDegreesToRadians(-55.0);
    const qreal to = qDegreesToRadians(215.0);
    QPainterPath arc;
    const int steps = 90;
    for (int i = 0; i <= steps; ++i) {
        const qreal a = from + (to - from) * i / steps;
        const QPointF p = c + r * QPointF(qCos(a), qSin(a));
        if (i == 0)
            arc.moveTo(p);
        else
            arc.lineTo(p);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brand, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(arc);

    const QPointF end = c + r * QPointF(qCos(to), qSin(to));
    const QPointF radial(qCos(to), qSin(to));
    const QPointF ahead(-qSin(to), qCos(to));
    painter.setPen(QPen(brand, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(brand);
    painter.drawPolygon(QPolygonF() << end + radial * 14 << end - radial * 14 << end + ahead * 19);
    painter.end();
    return clockwise ? image : image.mirrored(true, false);
}

// The rounded, shaded square behind an icon, `margin` of its size from each
// edge; its border is drawn only where it stays sharp.
QRectF drawTile(QPainter &painter, int size, qreal margin, const QColor &top, const QColor &bottom,
                const QColor &border)
{
    const qreal s = size;
    const QRectF tile(s * margin, s * margin, s * (1 - 2 * margin), s * (1 - 2 * margin));
    QLinearGradient shade(0, 0, 0, s);
    shade.setColorAt(0, top);
    shade.setColorAt(1, bottom);
    painter.setPen(size >= 48 ? QPen(border, s / 64.0) : Qt::NoPen);
    painter.setBrush(shade);
    painter.drawRoundedRect(tile, s * 0.18, s * 0.18);
    return tile;
}

// One square of a window icon: a motor over the model number on the model's
// colour; the small sizes keep only the number, which stays legible there.
QImage drawIcon(int size, const QString &number, const QColor &colour, const QString &family)
{
    QImage image = transparentImage(size, size);
    QPainter painter(&image);
    beginPainting(painter);
    const qreal s = size;

    const QRectF tile = drawTile(painter, size, 0.02, colour.lighter(125), colour.darker(130), colour.darker(170));

    QRectF numberBox = tile;
    qreal numberSize = s * 0.66;
    if (size >= 48) {
        drawMotor(painter, QRectF(s * 0.16, s * 0.11, s * 0.68, s * 0.408), colour.darker(150), s / 48.0, Qt::white);
        numberBox = QRectF(0, s * 0.52, s, s * 0.44);
        numberSize = s * 0.40;
    }
    drawHeavyText(painter, numberBox, number, letteringFont(family, numberSize), Qt::white, numberSize * 0.07);
    return image;
}

// The product's icon for the desktop menus, whatever model is attached: the
// motor over "KVR" on the brand's colour. Below 32 pixels the lettering
// would blur, so the motor fills the tile alone.
QImage drawProductIcon(int size, const QString &family)
{
    QImage image = transparentImage(size, size);
    QPainter painter(&image);
    beginPainting(painter);
    const qreal s = size;

    drawTile(painter, size, 0.03, accent, brand, brand.darker(150));

    if (size < 32) {
        drawMotor(painter, QRectF(s * 0.12, s * 0.22, s * 0.76, s * 0.456), Qt::white, qMax(1.0, s / 16.0));
    } else {
        drawMotor(painter, QRectF(s * 0.16, s * 0.11, s * 0.68, s * 0.408), brand.darker(140), s / 48.0, Qt::white);
        const qreal letters = s * 0.34;
        drawHeavyText(painter, QRectF(0, s * 0.54, s, s * 0.40), QStringLiteral("KVR"), letteringFont(family, letters),
                      Qt::white, letters * 0.06);
    }
    return image;
}

// ---------------------------------------------------------------- output

bool fail(const QString &what)
{
    std::fprintf(stderr, "kvr-gen-data: %s\n", qPrintable(what));
    return false;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.commit())
        return fail(path + QStringLiteral(": ") + file.errorString());
    return true;
}

// The format comes from the contents, not from the name: two of the files
// carry no suffix at all.
bool writePng(const QString &path, const QImage &image)
{
    const QByteArray bytes = pngBytes(image);
    return !bytes.isEmpty() ? writeFile(path, bytes) : fail(path + QStringLiteral(": no PNG data"));
}

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Qt's ico writer stores one picture per file; this one stores them all,
// each as PNG data, which every current reader accepts.
bool writeIco(const QString &path, const QList<QImage> &images)
{
    QByteArray header;
    QByteArray body;
    appendLe16(header, 0); // reserved
    appendLe16(header, 1); // icon, not cursor
    appendLe16(header, quint16(images.size()));
    const quint32 firstOffset = 6 + 16 * quint32(images.size());
    for (const QImage &image : images) {
        const QByteArray png = pngBytes(image);
        if (png.isEmpty() || image.width() > 256 || image.height() > 256)
            return fail(path + QStringLiteral(": cannot store a picture"));
        header.append(char(image.width() & 0xff)); // 0 stands for 256
        header.append(char(image.height() & 0xff));
        header.append(char(0)); // no palette
        header.append(char(0));
        appendLe16(header, 1);  // colour planes
        appendLe16(header, 32); // bits per pixel
        appendLe32(header, quint32(png.size()));
        appendLe32(header, firstOffset + quint32(body.size()));
        body += png;
    }
    return writeFile(path, header + body);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kvr-gen-data OUTPUT_DIR FONT_FILE ICON_THEME_DIR\n");
        return 2;
    }
    // A build step runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString fontFile = QString::fromLocal8Bit(argv[2]);
    const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(fontFile));
    if (families.isEmpty()) {
        fail(fontFile + QStringLiteral(": not a usable font"));
        return 1;
    }
    const QString family = families.first();

    struct Model
    {
        const char *file;
        const char *number;
        QColor colour;
    };
    const Model models[] = {
        {"app_icon_kvr30.ico", "30", QColor(0x1f, 0x6f, 0xc4)},
        {"app_icon_kvr20.ico", "20", QColor(0x23, 0x9a, 0x55)},
        {"app_icon_kvr75.ico", "75", QColor(0xd9, 0x64, 0x1e)},
    };

    bool ok =
        writePng(out.filePath(QStringLiteral("Images/fondmoteurs.png")), drawBackground()) &&
        writePng(out.filePath(QStringLiteral("Images/LogoQuorvane.png")), drawLogo(family)) &&
        writePng(out.filePath(QStringLiteral("Fleches/caret-vers-le-haut.png")), drawCaret(true)) &&
        writePng(out.filePath(QStringLiteral("Fleches/caret-vers-le-bas.png")), drawCaret(false)) &&
        writePng(out.filePath(QStringLiteral("Fleches/fleche-rotative-senshoraire")), drawRotationArrow(true)) &&
        writePng(out.filePath(QStringLiteral("Fleches/fleche-rotative-sens_anti_horaire")), drawRotationArrow(false));
    for (const Model &model : models) {
        QList<QImage> sizes;
        for (int size : {16, 32, 48, 256})
            sizes << drawIcon(size, QLatin1String(model.number), model.colour, family);
        ok = ok && writeIco(out.filePath(QLatin1String(model.file)), sizes);
    }
    const QDir theme(QString::fromLocal8Bit(argv[3]));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString name = QStringLiteral("%1x%1/apps/kvr-hmi.png").arg(size);
        ok = ok && writePng(theme.filePath(name), drawProductIcon(size, family));
    }
    return ok ? 0 : 1;
}
