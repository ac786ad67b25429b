// The result stream of the quick settings page: pushed decode messages are queued and handed to
// the panes in batches, the device's counters feed the charts, grades reach the grade panel, and
// a local decode of an image file is shown as a result.
#include "scanner/QuickSettingsWidget.h"

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDSplit.h"
#include "scanner/grading/PerfAnalysisWidget.h"
#include "scanner/grading/ZDBQWidget.h"
#include "scannerview/BCodeImageView.h"
#include "scannerview/ResultOutputNetWidget.h"
#include "scannerview/ResultOutputTestWidget.h"
#include "scannerview/ResultOutputWidget.h"

#include "ZDDataStreamCodec.h"

#include <QDebug>

QList<QByteArray> QuickSettingsWidget::noReadMessages() const
{
    QList<QByteArray> out;
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (!command || command->currentValueString(QStringLiteral("NGRENA")) != QLatin1String("1"))
        return out;
    const QByteArray message = QByteArray::fromHex(command->currentValue(QStringLiteral("NGRSET")));
    out << message;
    if (command->currentValueString(QStringLiteral("TSUENA")) == QLatin1String("1"))
        out << message + QByteArray::fromHex(command->currentValue(QStringLiteral("TSUSET")));
    return out;
}

void QuickSettingsWidget::OnBarcodeReceived(QByteArray data)
{
    const int frameMode = connector ? connector->barcodeFrameMode() : 0;
    // In a manual library test only the first message after each trigger counts. It is marked
    // seen as it is taken, not only once its batch reaches the pane: a second message arriving
    // before that (a few ms apart, or together after a busy moment) would count as well.
    if (frameMode == 1 && m_flags->testAutoTrigger == 0 && m_flags->testMessageSeen.exchange(true))
        return;
    if (resultQueue.size() > kMaxQueuedResults) {
        qWarning() << "QuickSettingsWidget::OnBarcodeReceived... result queue full, dropped" << resultQueue.size()
                   << "messages";
        resultQueue.clear();
    }
    resultQueue.append(data);
    if (!consumerTimer->isActive())
        consumerTimer->start(kConsumerDelayMs);
}

void QuickSettingsWidget::OnTimeOutBarcodeConsumer()
{
    QList<QByteArray> batch;
    batch.swap(resultQueue);
    const int frameMode = connector ? connector->barcodeFrameMode() : 0;
    // The device's no-read texts do not change within a batch: read them once, not per message.
    bool noReadSet = false;
    for (const QByteArray &message : qAsConst(batch)) {
        if (frameMode != 0) {
            if (testPane)
                emit OnSignalTestBarcodeReceived(message, frameMode);
            continue;
        }
        if (!resultPane)
            continue;
        if (!noReadSet) {
            resultPane->setNoReadMessages(noReadMessages());
            noReadSet = true;
        }
        resultPane->appendData(message, true);
        if (resultPane->m_bLastWasRead) {
            if (QPointer<ZDDeviceCommand> command = liveCommand())
                command->requestImage();
            emit OnSignalAutoGetAndSaveImage();
        }
        if (perfWidget)
            if (QPointer<ZDDeviceCommand> command = liveCommand())
                command->requestStatistics(false);
    }
}

void QuickSettingsWidget::onTestBarcodeReceived(QByteArray data, int eType)
{
    if (!testPane)
        return;
    if (eType == 1)
        testPane->setNoReadMessages(noReadMessages());
    testPane->appendData(data, true);
    if (eType == 1) {
        m_flags->testMessageSeen = true;
        m_flags->testReadDone = testPane->m_bLastWasRead;
    } else {
        m_flags->testReadDone = true;
    }
    if (testPane->m_bTriggerEnded) {
        // A trigger the worker already closed on its time-out is not counted again.
        if (m_flags->triggerOpen.exchange(false))
            ++m_flags->triggerCount;
    } else if (testPane->m_bLastWasRead) {
        if (QPointer<ZDDeviceCommand> command = liveCommand())
            command->requestImage();
    }
    if (perfWidget) {
        int count = 0, reads = 0, timeSum = 0;
        testPane->getStatistics(count, reads, timeSum);
        perfWidget->updateStatistics(count, reads, timeSum);
    }
}

void QuickSettingsWidget::OnSlotAddNG()
{
    if (!testPane)
        return;
    testPane->addNG();
    if (perfWidget) {
        int count = 0, reads = 0, timeSum = 0;
        testPane->getStatistics(count, reads, timeSum);
        perfWidget->updateStatistics(count, reads, timeSum);
    }
}

void QuickSettingsWidget::OnSlotTestTriggerTimeOut()
{
    if (!testPane)
        return;
    testPane->finishTrigger();
    if (perfWidget) {
        int count = 0, reads = 0, timeSum = 0;
        testPane->getStatistics(count, reads, timeSum);
        perfWidget->updateStatistics(count, reads, timeSum);
    }
}

void QuickSettingsWidget::onSlotResultGetStatistics(QByteArray byteResponse)
{
    if (byteResponse.isEmpty())
        return;
    const ZDDataStreamParser parser(byteResponse, DataType_Reply);
    QList<QString> failed;
    parser.checkAllCmdAck(failed);
    QByteArray value;
    if (!ZDGetDataStreamValue(parser.getTagMap(true), QStringLiteral("DBGCNT"), value) || value.isEmpty())
        return;
    const ZDSplit split(QString::fromLatin1(value), 0);
    int reads = 0, decodes = 0, timeSum = 0;
    if (split.intValue(QStringLiteral("N"), reads) && split.intValue(QStringLiteral("M"), decodes)
        && split.intValue(QStringLiteral("T"), timeSum) && perfWidget)
        perfWidget->updateStatistics(reads, decodes, timeSum);
}

void QuickSettingsWidget::resetDeviceStatistics()
{
    if (!perfWidget)
        return;
    if (QPointer<ZDDeviceCommand> command = liveCommand())
        command->requestStatistics(true);
}

void QuickSettingsWidget::OnSlotAutoGetAndSaveImage()
{
    if (!autoSaveIdle)
        return;
    autoSaveIdle = false;
    ui->widgetImageView->autoGetAndSaveImage();
    autoSaveIdle = true;
}

void QuickSettingsWidget::onSlotShowBQ(STRUCT_BQ struBQ)
{
    if (!gradePanel)
        return;
    if (struBQ.nBQ29158[0] != -1 || struBQ.nBQ15416[0] != -1 || struBQ.nBQ15415[0] != -1)
        gradePanel->setBQ(struBQ);
}

QByteArray QuickSettingsWidget::localDecodeMessage(bool tablePane, const QString &imageFile, bool decodeRes,
                                                   const QByteArray &decodeData, int decodeTime)
{
    QByteArray message;
    if (decodeRes && tablePane) {
        message = QByteArrayLiteral("QOMRAX");
        message.append(char(0x99)).append(char(0x99));
        message.append(imageFile.toUtf8()).append(char(0x03)).append(decodeData).append(char(0x03));
        message.append(QByteArray::number(decodeTime));
    } else if (decodeRes) {
        message = QByteArrayLiteral("Image File:") + imageFile.toUtf8() + QByteArrayLiteral("\r\nDecode Result:")
            + decodeData + QByteArrayLiteral("\r\nDecode Time:") + QByteArray::number(decodeTime);
    } else {
        // The file name in UTF-8: the program never uses the locale's 8-bit encoding.
        message = imageFile.toUtf8() + QByteArrayLiteral("\r\nDecode Fail!!!");
    }
    return message;
}

void QuickSettingsWidget::decodeResultSlot(QString imageFile, bool decodeRes, QByteArray decodeData, int decodeTime)
{
    if (!resultPane)
        return;
    const bool table = qobject_cast<ResultOutputNetWidget *>(resultPane) != nullptr;
    resultPane->appendData(localDecodeMessage(table, imageFile, decodeRes, decodeData, decodeTime), true);
}
