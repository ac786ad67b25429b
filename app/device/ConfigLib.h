#pragma once
// One configuration library of a scanner: a numbered set of imaging and decoding parameters with a
// name, an enable flag, a retry count and optionally an image group and a task number. The device
// keeps all of them in the one setting MPCADD as '|'-joined records, each a 48-byte header plus
// unframed command text, travelling as upper-case hex. This class decodes and encodes one record,
// answers and changes single values by key ("_Enable", "_Name", "_RetryCount", "_ImageGroupNo",
// "_TaskNo" or a six-letter parameter key) and turns edits into MPCADD changes that its command
// model sends.
//
// Threads: the command model creates and deletes its libraries in the GUI thread only. The worker
// reads or changes one only inside a task or job. Every member is guarded by the owning model's
// data mutex (this object's own one without a model): each public call takes it for its data step
// alone, never while it sends or emits, so the model may call in from any thread.

#include "device/ChangedCmdInfo.h"

#include "ZDDataStreamCodec.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <mutex>

class ZDDeviceCommand;

class ConfigLib : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHeaderSize = 48;
    static constexpr int kNameSize = 32;

    ConfigLib(QPointer<ZDDeviceCommand> command, QObject *parent);

    // Decodes one hex record (either letter case); false for a short record, a wrong data length
    // or command text the parser refuses (the header fields then keep what was read).
    bool fromRecord(const QByteArray &hexText);
    // Encodes the record (upper-case hex) into `record` and returns it; empty with ok false when
    // the name does not fit its 32 bytes.
    QByteArray toRecord(bool *ok = nullptr);

    bool value(const QString &key, QVariant &out) const;
    bool loadedValue(const QString &key, QVariant &out) const;
    bool contains(const QString &key) const;
    bool isImagingParam(const QString &cmd) const;
    QList<QPair<QString, QByteArray>> paramSubTagDatas() const;
    // The record differs from the one encoded right after loading (as of the last toRecord).
    bool isModified() const;

    // Sets one value; with send, queues the library's MPCADD change. configChanged follows always.
    bool setValue(const QString &key, const QVariant &value, bool send);
    // Sets the keys in ascending order, stopping at the first failure; with send, one MPCADD.
    bool setValues(const QMap<QString, QVariant> &values, bool send);
    bool sendChanges(QVector<ChangedCmdInfo> &changes);
    // Takes src's values (the header with withHeader), or without src the device's current ones.
    bool copyFrom(const ConfigLib *src, bool withHeader);
    bool copyImagingParamsFrom(const ConfigLib *src);
    // Sends the parameters the device knows as its current settings (not as MPCADD).
    bool applyToDevice();
    // The MPCADD change carrying this library's whole record; false when the record cannot be built.
    bool mpcaddChange(ChangedCmdInfo &out);
    // Takes change's value (when the library holds its code) and builds the MPCADD change.
    bool mpcaddChangeFor(const ChangedCmdInfo &change, ChangedCmdInfo &out);

    // Copies of the members.
    int index() const;
    int retryCount() const;
    int enable() const;
    QString name() const;
    bool hasImageGroup() const;
    int imageGroupNo() const;
    bool hasTaskNo() const;
    int taskNo() const;
    QStringList imagingParams() const;
    QByteArray record() const;
    QByteArray loadedRecord() const;

signals:
    void configChanged(int id, QString cmd, QString value);

private:
    friend class ZDDeviceCommand;

    std::unique_lock<std::mutex> lockData() const;
    // The steps below run with the data lock held.
    bool fromRecordLocked(const QByteArray &hexText);
    QByteArray toRecordLocked(bool *ok);
    bool valueLocked(const QString &key, QVariant &out, bool loaded) const;
    bool setFieldLocked(const QString &key, const QVariant &value);
    QByteArray nameField(bool *fits) const;
    bool buildMpcaddChange(ChangedCmdInfo &out);

    QPointer<ZDDeviceCommand> m_command;
    mutable std::mutex m_ownLock; // used only when the library has no command model

    int m_index = -1;
    int m_retryCount = 0;
    int m_enable = 0;
    QString m_name;
    bool m_hasImageGroup = false;
    int m_imageGroupNo = 0;
    bool m_hasTaskNo = false;
    int m_taskNo = 1;
    QStringList m_imagingParams{QStringLiteral("ILLPOS"), QStringLiteral("FOCPOS"), QStringLiteral("EXPFGN"),
                                QStringLiteral("EXPFET"), QStringLiteral("IPPGAM"), QStringLiteral("IPPDEN"),
                                QStringLiteral("IPPEDC")};
    ZDDataStreamParser m_params;
    ZDDataStreamParser m_loadedParams;
    QByteArray m_loadedRecord;
    QByteArray m_record;
    // A name read from the device that is not UTF-8: its 32 bytes as read and the text shown for
    // it, so that an unchanged name is written back byte for byte.
    QByteArray m_rawNameField;
    QString m_rawNameText;
};
