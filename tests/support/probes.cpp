/*
 * Reads back what a text widget holds and what any widget paints. The document helpers walk the
 * text blocks and their fragments, while textsDrawn renders the widget onto a RecordingDevice,
 * whose TextRecorder engine ignores all shapes and images and keeps only the strings of the text
 * items.
 */
#include "probes.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QWidget>

#include <climits>

namespace {

// A paint engine that draws nothing and keeps the text of each text item.
class TextRecorder : public QPaintEngine
{
public:
    QStringList texts;

    // Must return true, or QPainter would refuse to start and no text would be recorded.
    bool begin(QPaintDevice *) override
    {
        return true;
    }
    bool end() override
    {
        return true;
    }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override
    {
        texts.append(item.text());
    }
    Type type() const override
    {
        return User;
    }
};

// A paint surface without pixels: it has the size and resolution that painting asks for, and owns
// the engine that collects the texts.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size) : m_size(size) {}

    QPaintEngine *paintEngine() const override
    {
        return &m_engine;
    }
    QStringList texts() const
    {
        return m_engine.texts;
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // Logical and physical resolution agree, so fonts are laid out without scaling.
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmWidthMM:
            // Millimetres at 96 dots per inch, in whole numbers: 960 pixels are 10 inches, hence
            // 254 mm.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        }
        return 0;
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const yet must hand out an engine that painting changes.
    mutable TextRecorder m_engine;
};

} // namespace

QStringList paragraphs(const QTextEdit *monitor)
{
    QStringList out;
    const QTextDocument *doc = monitor->document();
    // An empty document still has one block; without this test the result would be one empty
    // string instead of no paragraphs.
    if (doc->isEmpty())
        return out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out.append(b.text());
    return out;
}

QString lastParagraph(const QTextEdit *monitor)
{
    return monitor->document()->lastBlock().text();
}

bool holdsRichContent(const QTextDocument *doc)
{
    // Tables are frames below the root frame, so they are found here without looking at any text.
    if (!doc->rootFrame()->childFrames().isEmpty())
        return true;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // Formats belong to fragments, not blocks: one bold word in a plain paragraph is a
        // fragment of its own.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat() || f.isAnchor() || f.fontWeight() > QFont::Normal || f.fontItalic())
                return true;
        }
    }
    return false;
}

QStringList textsDrawn(QWidget *widget)
{
    // The device takes the widget's own size, so text is elided and wrapped as at that size. A
    // fresh one for each call keeps earlier texts out.
    RecordingDevice device(widget->size());
    widget->render(&device);
    return device.texts();
}
