#pragma once
// Shared set-up of the training service tests: a project in a temporary folder, the simulated
// service with the settings pointing at it, short timings, and a runner that puts a call object
// on its own thread the way the page does.

#include "training/project/TrainingContext.h"
#include "training/service/TrainingServiceTiming.h"

#include "SimTrainingService.h"
#include "base/ZDConfig.h"
#include "base/ZDSettings.h"
#include "support/Oracle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace servicetest {

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Deterministic bytes that do not compress.
inline QByteArray noise(qint64 size, quint32 seed = 1)
{
    QByteArray out(int(size), Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < out.size(); ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        out[i] = char(x);
    }
    return out;
}

inline TrainingServiceTiming fastTiming(qint64 partSize = 1024)
{
    TrainingServiceTiming t;
    t.firstPollMs = 20;
    t.statusIntervalMs = 30;
    t.logIntervalMs = 30;
    t.partSize = partSize;
    // Generous: a 50 MB part on a loaded two-core machine can go quiet for seconds while the
    // service digests it; the stall test sets its own short bound.
    t.stallMs = 30000;
    return t;
}

// A project of type OBJECT_DETECTION under root, its "param", and the service running.
struct Fixture
{
    QTemporaryDir root;
    std::unique_ptr<simtraining::Service> service;

    bool setUp(const QString &programFolder)
    {
        if (!root.isValid())
            return false;
        ZDConfig::instance()->setDataRootForTest(root.filePath(QStringLiteral("data")));
        ZDConfig::instance()->setProgramFolderForTest(programFolder);
        TrainingContext *ctx = TrainingContext::instance();
        ctx->setLocation(root.filePath(QStringLiteral("projects")));
        ctx->setProjectName(QStringLiteral("p1"));
        ctx->setTrainType(QStringLiteral("OBJECT_DETECTION"));
        ctx->setDevice(QStringLiteral("cam-9"));
        ctx->setDatasetMd5(QString());
        ctx->setTaskId(0);
        ctx->setModelPath(root.filePath(QStringLiteral("models")));
        service.reset(new simtraining::Service(root.filePath(QStringLiteral("service"))));
        if (!service->start())
            return false;
        ZDSettings::instance()->setValue(QStringLiteral("url"), service->baseUrl(), QStringLiteral("training"));
        setTrainingServiceTiming(fastTiming());
        return true;
    }

    QString path(const QString &name) const { return root.filePath(name); }

    void writeParam(const QJsonObject &obj)
    {
        writeBytes(TrainingContext::instance()->paramFilePath(), QJsonDocument(obj).toJson());
    }
};

// Runs call on a new thread started with work; endCall stops and deletes both.
template<typename Call>
QThread *runCall(Call *call, void (Call::*work)())
{
    auto *thread = new QThread;
    call->moveToThread(thread);
    QObject::connect(thread, &QThread::started, call, work);
    thread->start();
    return thread;
}

inline void endCall(QThread *thread, QObject *call)
{
    thread->quit();
    thread->wait();
    delete call;
    delete thread;
}

inline QString pythonMd5(const QString &path)
{
    const oracle::Result r = oracle::run(QStringLiteral("/usr/bin/python3"),
                                         {QStringLiteral("-c"),
                                          QStringLiteral("import hashlib,sys;print(hashlib.md5(open(sys.argv[1],'rb').read()).hexdigest())"),
                                          path});
    return QString::fromLatin1(r.out.trimmed());
}

} // namespace servicetest
