/*
 * Reads the monitor's document for the tests, block by block: its paragraphs as text, and whether
 * it holds formatting beyond plain runs.
 */
#include "probes.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

QStringList paragraphs(const QTextEdit *monitor)
{
    QStringList out;
    const QTextDocument *doc = monitor->document();
    // An empty document still has one block, which would come out as one empty paragraph.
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
    // Tables are child frames of the root frame, so they are found here without looking at the
    // fragments.
    if (!doc->rootFrame()->childFrames().isEmpty())
        return true;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat() || f.isAnchor() || f.fontWeight() > QFont::Normal || f.fontItalic())
                return true;
        }
    }
    return false;
}
