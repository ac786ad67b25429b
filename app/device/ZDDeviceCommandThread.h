#pragma once
// The command worker of one device: a thread that will serve the device's task and job queues and
// its image and statistics requests without blocking the GUI thread. For now it has its life
// (created by the command model, handed the connection object, started, asked to stop) and the
// image request frames built from the image settings; its run loop idles until it is asked to stop.
// setConnector and setImageParams are called in the GUI thread; requestStop from any thread.

#include "device/CommandTaskTypes.h"
#include "device/ImageSettings.h"

#include <QByteArray>
#include <mutex>
#include <QPointer>
#include <QThread>

#include <atomic>

class ZDDeviceConnector;

class ZDDeviceCommandThread : public QThread
{
    Q_OBJECT
public:
    ZDDeviceCommandThread();
    ~ZDDeviceCommandThread() override;

    // Set once, before the thread starts; a null connector is ignored.
    void setConnector(QPointer<ZDDeviceConnector> connector);
    QPointer<ZDDeviceConnector> connector() const { return m_connector; }

    // The loop ends within one turn.
    void requestStop() { m_stopRequested.store(true); }
    bool stopRequested() const { return m_stopRequested.load(); }

    // Builds the four image request frames (IMGTGT, IMGGET, IMGBGT, IMGJGT) and takes the polling
    // interval, the big-image choice and the trigger and JPEG support from the settings.
    void setImageParams(const ImageSettings &s);

    struct ImageRequests
    {
        QByteArray trigger; // IMGTGT
        QByteArray get;     // IMGGET
        QByteArray big;     // IMGBGT
        QByteArray jpeg;    // IMGJGT
        bool bigImage = false;
        int pollInterval = 100;
        bool triggerSupported = false;
        bool jpegSupported = false;
    };
    ImageRequests imageRequests() const;

signals:
    void signal_ImageData(bool bResult, QByteArray img_data, QByteArray ext_data);
    void signal_ResultProcessing(bool bRet, QByteArray byteResponse, _struResultUserDatas struUserData);
    void signal_ResultGetStatistics(QByteArray byteResponse);
    void signal_ResultProcessCallback(ZDDeviceCommandPtr devCommand, QMap<QString, QByteArray> map,
                                      _struProcessCallback struCB);

protected:
    void run() override;

private:
    QPointer<ZDDeviceConnector> m_connector;
    std::atomic<bool> m_stopRequested{false};
    mutable std::mutex m_imageLock;
    ImageRequests m_image; // guarded by m_imageLock
};
