#include "XlsWorkbookStream.h"

#include <QHash>
#include <QVector>
#include <QtEndian>

namespace {

enum RecordType : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodePage = 0x0042,
    kWindow1 = 0x003D,
    kFont = 0x0031,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kLabelSst = 0x00FD,
};

constexpr int kMaxRecordData = 8224;

// Little-endian record writer over one growing stream.
class BiffWriter
{
public:
    QByteArray &bytes() { return m_bytes; }
    int pos() const { return m_bytes.size(); }

    void u8(quint8 v) { m_bytes.append(char(v)); }
    void u16(quint16 v) { char b[2]; qToLittleEndian(v, b); m_bytes.append(b, 2); }
    void u32(quint32 v) { char b[4]; qToLittleEndian(v, b); m_bytes.append(b, 4); }
    void patch16(int at, quint16 v)
    {
        m_bytes[at] = char(v & 0xFF);
        m_bytes[at + 1] = char(v >> 8);
    }
    void patch32(int at, quint32 v)
    {
        patch16(at, quint16(v & 0xFFFF));
        patch16(at + 2, quint16(v >> 16));
    }

    // Starts a record whose length is filled in by end().
    void begin(quint16 type)
    {
        u16(type);
        m_lengthAt = pos();
        u16(0);
    }
    void end() { patch16(m_lengthAt, quint16(pos() - m_lengthAt - 2)); }
    int recordStart() const { return m_lengthAt - 2; }
    int roomLeft() const { return kMaxRecordData - (pos() - m_lengthAt - 2); }

    void record(quint16 type, const QByteArray &data)
    {
        begin(type);
        m_bytes.append(data);
        end();
    }

private:
    QByteArray m_bytes;
    int m_lengthAt = 0;
};

bool fitsOneByte(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

QString cellText(const QString &text)
{
    if (text.size() <= XlsWorkbookStream::kMaxTextLength)
        return text;
    int length = XlsWorkbookStream::kMaxTextLength;
    if (text.at(length - 1).isHighSurrogate())
        --length; // never keep half a character
    return text.left(length);
}

void writeChars(BiffWriter &w, const QString &text, int from, int count, bool oneByte)
{
    for (int i = from; i < from + count; ++i) {
        if (oneByte)
            w.u8(quint8(text.at(i).unicode()));
        else
            w.u16(text.at(i).unicode());
    }
}

// The short string form of font and sheet names (up to 255 characters).
void writeShortString(BiffWriter &w, const QString &text)
{
    const QString t = text.left(255);
    const bool oneByte = fitsOneByte(t);
    w.u8(quint8(t.size()));
    w.u8(oneByte ? 0 : 1);
    writeChars(w, t, 0, t.size(), oneByte);
}

// The shared string table: each distinct text once, in order of first use.
class SharedStrings
{
public:
    // Room for `expected` texts up front (within reason: repeated texts need none).
    explicit SharedStrings(int expected)
    {
        const int room = qMin(expected, 1 << 20);
        m_index.reserve(room);
        m_strings.reserve(room);
    }

    quint32 add(const QString &text)
    {
        const QString t = cellText(text);
        auto it = m_index.constFind(t);
        if (it != m_index.constEnd())
            return *it;
        const quint32 index = quint32(m_strings.size());
        m_index.insert(t, index);
        m_strings.append(t);
        return index;
    }

    // SST, split over CONTINUE records as it grows, then EXTSST, the index Excel uses to find
    // strings.
    void write(BiffWriter &w, quint32 totalUses) const
    {
        const int perBucket = qMax(8, (m_strings.size() + 127) / 128);
        QVector<QPair<quint32, quint16>> buckets;

        w.begin(kSst);
        w.u32(totalUses);
        w.u32(quint32(m_strings.size()));
        for (int i = 0; i < m_strings.size(); ++i) {
            const QString &text = m_strings.at(i);
            const bool oneByte = fitsOneByte(text);
            const int charSize = oneByte ? 1 : 2;
            // The length and flags stay together with at least the first character.
            if (w.roomLeft() < 3 + (text.isEmpty() ? 0 : charSize))
                continueRecord(w);
            if (i % perBucket == 0)
                buckets.append({quint32(w.pos()), quint16(w.pos() - w.recordStart())});
            w.u16(quint16(text.size()));
            w.u8(oneByte ? 0 : 1);
            int done = 0;
            while (done < text.size()) {
                if (w.roomLeft() < charSize) {
                    continueRecord(w);
                    w.u8(oneByte ? 0 : 1); // a string carried on repeats its flags
                }
                const int n = qMin(text.size() - done, w.roomLeft() / charSize);
                writeChars(w, text, done, n, oneByte);
                done += n;
            }
        }
        w.end();

        w.begin(kExtSst);
        w.u16(quint16(perBucket));
        for (const auto &bucket : buckets) {
            w.u32(bucket.first);
            w.u16(bucket.second);
            w.u16(0);
        }
        w.end();
    }

private:
    static void continueRecord(BiffWriter &w)
    {
        w.end();
        w.begin(kContinue);
    }

    QHash<QString, quint32> m_index;
    QVector<QString> m_strings;
};

void writeBof(BiffWriter &w, quint16 kind)
{
    w.begin(kBof);
    w.u16(0x0600); // BIFF8
    w.u16(kind);
    w.u16(0x0DBB); // build
    w.u16(0x07CC); // year
    w.u32(0x000100C1);
    w.u32(0x00000006);
    w.end();
}

void writeEof(BiffWriter &w)
{
    w.record(kEof, QByteArray());
}

// Fonts, cell formats and the Normal style that every workbook needs: the 15 built-in style
// formats and the default cell format 15 that every cell uses.
void writeFormats(BiffWriter &w)
{
    for (int i = 0; i < 4; ++i) {
        w.begin(kFont);
        w.u16(200);    // 10 pt
        w.u16(0);      // no attributes
        w.u16(0x7FFF); // automatic colour
        w.u16(400);    // normal weight
        w.u16(0);
        w.u8(0);
        w.u8(0);
        w.u8(0);
        w.u8(0);
        writeShortString(w, QStringLiteral("Arial"));
        w.end();
    }
    const auto xf = [&w](quint16 flags, quint8 usedAttributes) {
        w.begin(kXf);
        w.u16(0);      // font
        w.u16(0);      // number format General
        w.u16(flags);
        w.u8(0x20);    // bottom aligned
        w.u8(0);
        w.u8(0);
        w.u8(usedAttributes);
        w.u32(0);      // no borders
        w.u32(0);
        w.u16(0x20C0); // automatic pattern colours
        w.end();
    };
    for (int i = 0; i < 15; ++i)
        xf(0xFFF5, 0xF4); // style format
    xf(0x0001, 0x00);      // cell format 15, locked, parent style 0
    w.begin(kStyle);
    w.u16(0x8000); // built-in, style format 0
    w.u8(0);       // Normal
    w.u8(0xFF);
    w.end();
}

} // namespace

QByteArray XlsWorkbookStream::build(const QString &sheetName, const QStringList &headers,
                                    const QStringList &cells, int first, int count)
{
    const int columns = headers.size();
    SharedStrings strings(columns + count);
    QVector<quint32> headerIndex;
    headerIndex.reserve(columns);
    for (const QString &h : headers)
        headerIndex.append(strings.add(h));
    QVector<quint32> cellIndex;
    cellIndex.reserve(count);
    for (int i = 0; i < count; ++i)
        cellIndex.append(strings.add(cells.at(first + i)));
    const int rows = 1 + (columns ? (count + columns - 1) / columns : 0);

    BiffWriter w;
    w.bytes().reserve(256 + (columns + count) * 24);

    writeBof(w, 0x0005);
    w.begin(kCodePage);
    w.u16(1200); // UTF-16
    w.end();
    w.begin(kWindow1);
    w.u16(0x0168);
    w.u16(0x001E);
    w.u16(0x3A98);
    w.u16(0x2328);
    w.u16(0x0038);
    w.u16(0); // active sheet
    w.u16(0);
    w.u16(1);
    w.u16(0x0258);
    w.end();
    writeFormats(w);
    w.begin(kBoundSheet);
    const int sheetOffsetAt = w.pos();
    w.u32(0); // patched below
    w.u8(0);  // visible
    w.u8(0);  // worksheet
    writeShortString(w, sheetName);
    w.end();
    strings.write(w, quint32(columns + count));
    writeEof(w);

    w.patch32(sheetOffsetAt, quint32(w.pos()));
    writeBof(w, 0x0010);
    w.begin(kDimensions);
    w.u32(0);
    w.u32(quint32(rows));
    w.u16(0);
    w.u16(quint16(columns));
    w.u16(0);
    w.end();
    w.begin(kWindow2);
    w.u16(0x06B6); // grid, headings, zeros, selected and shown
    w.u16(0);
    w.u16(0);
    w.u32(0x40);
    w.u16(0);
    w.u16(0);
    w.u32(0);
    w.end();
    const auto label = [&w](int row, int column, quint32 index) {
        w.begin(kLabelSst);
        w.u16(quint16(row));
        w.u16(quint16(column));
        w.u16(15); // default cell format
        w.u32(index);
        w.end();
    };
    for (int c = 0; c < columns; ++c)
        label(0, c, headerIndex.at(c));
    for (int i = 0; i < count; ++i)
        label(1 + i / columns, i % columns, cellIndex.at(i));
    writeEof(w);
    return std::move(w.bytes());
}
