/*
 * parse ignores every frame, so onSignalShowBarcodeInfo is never emitted from here.
 */
#include "scannerview/BarcodeParse.h"

BarcodeParse::BarcodeParse(QObject *parent) : QObject(parent) {}

BarcodeParse::~BarcodeParse() = default;

void BarcodeParse::parse(const QByteArray &frame)
{
    Q_UNUSED(frame)
}
