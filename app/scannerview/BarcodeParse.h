#pragma once
// Turns one result message that a scanner pushes (12-byte header: brand, big-endian type and
// payload length, then the payload) into one record per decoded code. The messages come already
// cut from the byte stream; the parser never reads the brand or the length field. Both signals
// are emitted synchronously, so every receiver has the record before parse returns. GUI thread;
// a plain QObject that owners keep as a member or a child.
#include "scannerview/ZDBQRecord.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

// One decoded code of a result message.
struct STRUCT_BARCODE_INFO
{
    QByteArray byteData;
    QString strLength;
    QString strSymbology;
    QString strSymbologyId;
    QString strAI;
    QString strPPM;
    QString strTime;
    QString strQuality;
    QString strScore;
    QString strOwnerSN;
    QString strOwnerMAC;
    QString strOwnerIP;
    QString strGrRole;
    QString strConfigLib;
    STRUCT_BQ struBQ;
};
Q_DECLARE_METATYPE(STRUCT_BARCODE_INFO)

// "A" (4) down to "D" (1); 0 and anything above 4 "F"; negative "-".
QString gradeToText(int grade);
// A letter for a decoder's quality score: 85 and above "A", 70 "B", 55 "C", 1 "D"; empty for 0
// or less.
QString scoreToText(int score);

class BarcodeParse : public QObject
{
    Q_OBJECT
public:
    // Message types.
    enum : int {
        TypeResult = 0x1021,
        TypeResultOld = 0x0821,
        TypeBarcodeInfo = 0x1020,
        TypeGroupResult = 0x1025,
        TypeShortResult = 0x9999,
        TypeClear = 0xFF01,
    };

    explicit BarcodeParse(QObject *parent = nullptr);
    ~BarcodeParse() override;

    // One complete message; frames under 8 bytes and unknown types are ignored.
    void parse(const QByteArray &frame);
    // Library names by index counted from 0.
    void setConfigLibName(int index, const QString &name);
    void setConfigLibNames(const QMap<int, QString> &names, bool hasCurrentLib);

    // Set by the owner before messages arrive.
    bool m_bGradeBQ = false;
    bool m_bBQ29158 = false;
    QByteArray m_byteResultMarker;
    QByteArray m_byteGroupMarker;
    // Working state of the message being handled.
    QList<QByteArray> m_listRecords;
    QMap<QString, QByteArray> m_mapFields;
    // Identity of the connected device ("Ip Address", "MAC Address", "Serial Number").
    QString m_strOwnIp;
    QString m_strOwnMac;
    QString m_strOwnSn;
    QMap<int, QString> m_mapConfigLibNames;
    bool m_bHasCurrentLib = false;
    QString m_strCurrentLib;

signals:
    // The record is the parser's temporary: receivers copy what they keep.
    void onSignalShowBarcodeInfo(STRUCT_BARCODE_INFO &struInfo);
    void onSignalShowBQ(STRUCT_BQ struBQ);

protected:
    // A clear message, after the working state was emptied; nothing here.
    virtual void onClearFrame(const QByteArray &frame);
    // The short result: symbology name, 0x03, data, 0x03, decode time, read from offset 8.
    virtual void parseShortResult(const QByteArray &frame);

private:
    void collectResultRecords(const QByteArray &frame);
    void scanRecords(const QByteArray &frame, const QByteArray &marker, qint64 start);
    void splitFields(const QByteArray &payload);
    QString fieldText(const QString &key) const;
    void fillGrades(STRUCT_BQ &bq) const;
    QString configLibText(const QString &number) const;
    void emitRecord(bool group);
};
