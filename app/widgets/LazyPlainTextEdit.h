#pragma once
// A read-only view for long, growing logs (console replies, decode results). Every line is kept
// in memory in chunks of 1000 lines, but only the newest few chunks stay in the document, so
// the view stays fast after hours of output. Scrolling to the top puts the previous chunk back
// above; select-all and copy gives the whole history. GUI thread only.
//
// Each shown chunk starts with a hidden marker block "_CHUNK_STRART_<n>". Marker blocks are told
// apart from lines by their block user state, never by their text: lines are outside input and
// may read like a marker.

#include <QList>
#include <QPlainTextEdit>
#include <QStringList>

class LazyPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LazyPlainTextEdit(QWidget *parent = nullptr);
    ~LazyPlainTextEdit() override;

    // msecs <= 0 stands for now; the time is kept with the line, not shown.
    void appendLine(const QString &text, qint64 msecs = -1);
    void clearAll();
    // Every stored line, oldest first, each followed by "\r\n".
    QString allText() const;

    static const QString ChunkMarker;

    // For tests and owners that look at the document: the chunk a marker block stands for, or
    // -1 for a line.
    static int markerNumber(const QTextBlock &block);
    int storedChunkCount() const { return m_stored.size(); }
    int currentChunkNumber() const { return m_current.number; }

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Chunk
    {
        QList<qint64> times;
        QStringList lines;
        int number = 0;
    };

    void appendMarker(int number);
    void trimDocument();
    void loadPreviousChunk();
    QString selectedLinesText() const;

    int m_chunkCounter = 0;
    int m_chunkSize = 1000;
    int m_visibleChunks = 3;
    int m_storedLimit = 50;
    Chunk m_current;
    QList<Chunk> m_stored; // full chunks, oldest first
};
