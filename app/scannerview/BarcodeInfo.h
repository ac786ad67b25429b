#pragma once
// The barcode information that comes with a scanner picture: the records of the marks to make
// for a picture, the record of one decoded code, and the parser and painter of the
// barcode-information message ("IMGTGT<params>#<text>" or "IMGJGT<params>#<8 bytes><JSON>").
// Device payloads are untrusted: anything that does not match gives fewer records, never a
// read outside the data. GUI thread for painting; parsing touches no shared state.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QVector>

class QPainter;

// One mark to create for a picture.
struct MarkRecord
{
    QString name;
    QString type;
    QByteArray data;
    bool enabled = true;
};
using MarkRecordMap = QMap<QString, QVector<MarkRecord>>;

// Which fields the decode marks draw (all at first). Positions: 0 C, 1 X, 2 D, 3 A, 4 Q,
// 5 unused, 6 M, 7 T, 8 P, 9 G.
struct BarcodeInfoFields
{
    bool flags[10] = {true, true, true, true, true, true, true, true, true, true};

    // The position of a field letter, -1 for other letters.
    static int position(QChar letter);
    bool isOn(QChar letter) const;
    void set(QChar letter, bool on);
    void clearAll();
    // The letters in drawing order: T, P, M, C, X, D, A, Q, G.
    static QString drawOrder();
};

struct ZDBarcodeInfo
{
    QString time;
    QString content;
    QString ppm;
    QString symbology;
    QPoint corners[4];
    int cornerCount = 4;
    QRect bounds;
    QString contrast;
    QString signal;
    QString definition;
    QString defaced;
    QString quality;
    bool isGyroscope = false;
    bool hasX = false;
    float x = 0;
    bool hasY = false;
    float y = 0;
    bool hasZ = false;
    float z = 0;
};
Q_DECLARE_METATYPE(ZDBarcodeInfo)

class BarcodeInfoParser
{
public:
    BarcodeInfoParser();

    // Replaces the records with those of a barcode-information message.
    void parse(const QVariant &data);
    // The polygons of every code, then their field lines (hidden above 20 codes unless one is
    // selected).
    void paintOverlays(QPainter *painter);
    // The codes' outlines mapped onto a thumbnail of the picture.
    void paintOnThumbnail(QPainter *painter, const QRect &target, int imageWidth, int imageHeight);
    void selectAt(const QPointF &p);
    void clearFieldFlags() { m_fields.clearAll(); }
    void setFieldFlags(const BarcodeInfoFields &fields) { m_fields = fields; }
    const BarcodeInfoFields &fieldFlags() const { return m_fields; }
    const QList<QVariant> &infos() const { return m_infos; }
    bool isSelected() const { return m_selected; }

    // The corner expression: the four corners, sent in the order 1, 2, 4, 3.
    static QString cornersPattern();
    // "%1ms" of a decode time in microseconds; empty below 1.
    static QString timeText(qint64 micros);

private:
    void parseText(int type, const QString &payload);
    void parseJson(const QByteArray &payload);
    bool drawField(QPainter *painter, int x, int y, const QString &label, const QString &value, bool hidden);

    BarcodeInfoFields m_fields;
    QList<QVariant> m_infos;
    QPointF m_clickPoint;
    bool m_selected = false;
};
