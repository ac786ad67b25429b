/*
 * appendLine records every line with its time in the current chunk and appends it to the document;
 * a full chunk moves to the stored list, a new one starts, and trimDocument cuts the oldest shown
 * chunks. Marker blocks are hidden and tagged in their user state, which every reader of the
 * document checks through markerNumber. Wheel scrolling near the top makes loadPreviousChunk
 * reinsert the stored chunk before the first shown one, and Ctrl+C copies from the chunks rather
 * than only from the document.
 */
#include "widgets/LazyPlainTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace {
// Block user state of a marker block: this flag with the chunk number; lines keep -1.
constexpr int MarkerFlag = 0x40000000;

void markAsMarker(QTextBlock block, int number)
{
    block.setUserState(MarkerFlag | number);
    // Hidden so the marker text never shows; callers then mark the block's contents dirty so the
    // layout takes the change.
    block.setVisible(false);
}
} // namespace

const QString LazyPlainTextEdit::ChunkMarker = QStringLiteral("_CHUNK_STRART_");

LazyPlainTextEdit::LazyPlainTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(false);
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

LazyPlainTextEdit::~LazyPlainTextEdit() = default;

int LazyPlainTextEdit::markerNumber(const QTextBlock &block)
{
    const int state = block.userState();
    // The default state -1 has every bit set, the flag included, so negative states are ruled out
    // first; chunk 5 is stored as 0x40000005 and read back as 5.
    return state >= 0 && (state & MarkerFlag) ? state & ~MarkerFlag : -1;
}

void LazyPlainTextEdit::appendMarker(int number)
{
    appendPlainText(ChunkMarker + QString::number(number));
    QTextBlock block = document()->lastBlock();
    markAsMarker(block, number);
    document()->markContentsDirty(block.position(), block.length());
}

void LazyPlainTextEdit::appendLine(const QString &text, qint64 msecs)
{
    // With a chunk size of 1000, the 1001st line starts a new chunk.
    if (m_current.lines.size() >= m_chunkSize) {
        // With a limit of 50 the stored list settles at 51 chunks: at 51 the oldest is dropped,
        // then one is appended.
        if (m_stored.size() > m_storedLimit)
            m_stored.removeFirst();
        m_stored.append(m_current);
        m_current = Chunk();
        m_current.number = ++m_chunkCounter;
        trimDocument();
    }
    if (m_current.lines.isEmpty())
        appendMarker(m_current.number);
    m_current.times.append(msecs > 0 ? msecs : QDateTime::currentMSecsSinceEpoch());
    m_current.lines.append(text);
    appendPlainText(text);
    // A new block may carry its predecessor's state: a line is never a marker.
    document()->lastBlock().setUserState(-1);
}

void LazyPlainTextEdit::clearAll()
{
    clear();
    m_stored.clear();
    m_current = Chunk();
    m_chunkCounter = 1;
    m_current.number = 1;
}

QString LazyPlainTextEdit::allText() const
{
    QString text;
    const QLatin1String crlf("\r\n");
    auto add = [&](const Chunk &chunk) {
        for (const QString &line : chunk.lines) {
            text += line;
            text += crlf;
        }
    };
    for (const Chunk &chunk : m_stored)
        add(chunk);
    add(m_current);
    return text;
}

void LazyPlainTextEdit::trimDocument()
{
    // Keep three stored chunks besides the current one; six while the user looks at the very top.
    const bool atTop = verticalScrollBar()->value() == verticalScrollBar()->minimum();
    // Current chunk 10, not at the top: keepFrom is 7, the cut falls at marker 7, and chunks 7 to
    // 9 stay above the new one.
    const int keepFrom = m_current.number - (atTop ? 2 : 1) * m_visibleChunks;
    if (keepFrom < 0)
        return;
    QTextBlock cutAt;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        const int number = markerNumber(block);
        if (number < 0)
            continue;
        // Markers run in ascending order, so the first one past keepFrom ends the search.
        if (number > keepFrom)
            break;
        cutAt = block;
    }
    // Nothing to cut when no marker qualifies or the qualifying one already starts the document.
    if (!cutAt.isValid() || cutAt.position() == 0)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(0);
    cursor.setPosition(cutAt.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void LazyPlainTextEdit::wheelEvent(QWheelEvent *event)
{
    QPlainTextEdit::wheelEvent(event);
    // Coming within 30 scroll steps of the top loads one more chunk per wheel event.
    if (verticalScrollBar()->value() - verticalScrollBar()->minimum() < 30)
        loadPreviousChunk();
}

void LazyPlainTextEdit::loadPreviousChunk()
{
    QTextBlock firstMarker;
    int linesAbove = 0; // blocks above the first marker: a chunk the block limit cut into
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next(), ++linesAbove) {
        if (markerNumber(block) >= 0) {
            firstMarker = block;
            break;
        }
    }
    // Without a marker, the chunk before the current one is wanted.
    const int shown = firstMarker.isValid() ? markerNumber(firstMarker) : m_current.number;
    const int wanted = shown - 1;
    if (wanted < 0)
        return;
    const Chunk *chunk = nullptr;
    for (const Chunk &stored : m_stored) {
        if (stored.number == wanted)
            chunk = &stored;
    }
    if (!chunk || chunk->lines.isEmpty())
        return;
    // With a block limit, inserting past it would make the document drop the chunk just put in.
    const int limit = maximumBlockCount();
    if (!firstMarker.isValid())
        linesAbove = 0;
    // Example: limit 5000, 3200 blocks, none above the marker, and a 1000-line chunk give 4201
    // blocks, which fit; the 1 is the new marker.
    if (limit > 0 && document()->blockCount() - linesAbove + chunk->lines.size() + 1 > limit)
        return;

    QScrollBar *bar = verticalScrollBar();
    const int oldMaximum = bar->maximum();
    const int oldValue = bar->value();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    if (linesAbove > 0) {
        // The tail of the wanted chunk the block limit left: replaced by the whole chunk.
        cursor.setPosition(0);
        cursor.setPosition(firstMarker.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.setPosition(0);
    // The old first block ends up right after the inserted lines, which is why it is marked again
    // below.
    cursor.insertText(ChunkMarker + QString::number(wanted));
    cursor.insertBlock();
    for (const QString &line : chunk->lines) {
        cursor.insertText(line);
        cursor.insertBlock();
    }
    cursor.endEditBlock();
    // Set every inserted block's role explicitly (a split block may keep the old state).
    QTextBlock block = document()->firstBlock();
    markAsMarker(block, wanted);
    block = block.next();
    for (int i = 0; i < chunk->lines.size() && block.isValid(); ++i, block = block.next())
        block.setUserState(-1);
    if (block.isValid() && firstMarker.isValid())
        markAsMarker(block, shown);
    const int end = block.isValid() ? block.position() + block.length() : document()->characterCount();
    document()->markContentsDirty(0, end);
    // Keeps the same text in view: old maximum 100 and value 10 with a new maximum of 1100 give
    // value 1010.
    bar->setValue(bar->maximum() + oldValue - oldMaximum);
}

// The selected text without marker blocks, lines joined with "\n" as the plain copy does.
QString LazyPlainTextEdit::selectedLinesText() const
{
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    QString text;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (markerNumber(block) >= 0)
            continue;
        const int blockEnd = block.position() + block.length() - 1; // before the block separator
        // A block at position 10 with text "abcd" ends at 14; a selection from 12 to 20 takes "cd"
        // and a newline.
        const int from = qMax(start, block.position()) - block.position();
        const int to = qMin(end, blockEnd) - block.position();
        text += block.text().mid(from, to - from);
        if (end > blockEnd)
            text += QLatin1Char('\n');
    }
    return text;
}

void LazyPlainTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_C || event->modifiers() != Qt::ControlModifier) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    // characterCount counts the final paragraph separator, so select-all ends one short of it; in
    // that case the whole history is copied, including chunks no longer in the document.
    const bool everything = cursor.selectionStart() == 0 && cursor.selectionEnd() >= document()->characterCount() - 1;
    QApplication::clipboard()->setText(everything ? allText() : selectedLinesText());
}
