#pragma once
// Stand-in for the parser of framed device messages until the result output lands: parse reads
// nothing and reports nothing. Owners connect onSignalShowBarcodeInfo as they will to the real
// parser; tests emit it. GUI thread.
#include <QByteArray>
#include <QMetaType>
#include <QObject>

// One decoded result; its data bytes are the only field read so far.
struct STRUCT_BARCODE_INFO
{
    QByteArray data;
};
Q_DECLARE_METATYPE(STRUCT_BARCODE_INFO)

class BarcodeParse : public QObject
{
    Q_OBJECT
public:
    explicit BarcodeParse(QObject *parent = nullptr);
    ~BarcodeParse() override;

    // One framed device message; messages under 8 bytes are ignored.
    void parse(const QByteArray &frame);

signals:
    void onSignalShowBarcodeInfo(const STRUCT_BARCODE_INFO &info);
};
