#pragma once
// The image request settings of one device: the image size, the polling interval and the chosen
// and allowed letter values of the image read-back commands (IMGGET, IMGTGT, IMGJGT, IMGBGT). The
// command model derives them from the device's ranges and software.ini; the worker thread turns
// them into request frames. A plain value, copied between threads.

#include <QString>
#include <QStringList>

struct ImageSettings
{
    int imageWidth = 0;
    int imageHeight = 0;
    int interval = 500;  // ms between polled images
    QString getT = QStringLiteral("0");
    QStringList getTValues;
    QString getR = QStringLiteral("0");
    QStringList getRValues;
    QString getF = QStringLiteral("0");
    QStringList getFValues;
    QString getQ = QStringLiteral("0");
    QStringList getQValues;
    QString getI = QStringLiteral("0");
    QStringList getIValues;
    QString triggerT = QStringLiteral("2");
    int triggerTLimit = 5;
    bool triggerSupported = false;
    QString jpegT = QStringLiteral("0");
    int jpegTLimit = 0;
    bool jpegSupported = false;
    int zoom = 0;
    QStringList bigFValues;
    QStringList bigQValues;
};
