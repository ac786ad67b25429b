#pragma once
// The model of one connected device's settings: its three answers to the setting queries (current
// "@*", accepted values "@^", defaults "@&") kept as tag lists, every value lookup and support
// question on them, the synchronisation that fills and refreshes them, the setting pages filled
// from them, and the device's command worker thread, which the model starts and stops.
//
// Threads: the model lives in the GUI thread, but tasks on the worker (the re-synchronisation after
// a save, the settings import) read and write it too. One std::mutex (so the thread sanitizer sees
// its orderings) guards the model's data; it is held for each read and each read-modify-write as
// one step, never during a device exchange and never while a signal is emitted. Lookups copy out.
// The cached answers and imageFetchIdle are atomics.

#include "device/ChangedCmdInfo.h"
#include "device/CommandTaskTypes.h"
#include "device/ImageSettings.h"
#include "device/ZDDeviceConfigs.h"

#include "controls/ZDParamTree.h"

#include "ZDDeviceKitTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <mutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <atomic>
#include <functional>
#include <initializer_list>

class ConfigLib;
class QXmlStreamWriter;
class ZDDeviceCommandThread;
class ZDDeviceConnector;

class ZDDeviceCommand : public QObject
{
    Q_OBJECT
public:
    ZDDeviceCommand(QPointer<ZDDeviceConnector> connector, QObject *parent);
    ~ZDDeviceCommand() override;

    // ---- life
    // Starts the worker (once) and, unless skipSync, runs the full synchronisation. False without a
    // live connector, or when the synchronisation failed.
    bool start(bool visionDevice, bool skipSync);
    // Waits (at most 60 s) for a running image fetch, then shuts the worker down. Always true.
    bool stopThread();
    // Stops the worker and waits for it, then drops it. Called on the waiting thread.
    void deleteThread();
    // The common part of stopThread and the destructor; the connection object runs it first in
    // its own destructor, while the connection the worker uses still exists. GUI thread.
    void shutdownWorker();
    ZDDeviceCommandThread *workerThread() const { return m_worker.load(); }
    // The connection object the model belongs to (null once it is gone).
    QPointer<ZDDeviceConnector> connector() const { return m_connector; }

    // ---- lookups (a null QByteArray when the code is not six letters, absent or not ACKed)
    QByteArray currentValue(const QString &cmd, bool fromBase64 = false) const;
    QString currentValueString(const QString &cmd, bool fromBase64 = false) const;
    // Note the crossing callers rely on: defaultValue reads the accepted-values list ("@^"),
    // rangeValue reads the defaults list ("@&").
    QByteArray defaultValue(const QString &cmd, bool fromBase64 = false) const;
    QString defaultValueString(const QString &cmd, bool fromBase64 = false) const;
    QByteArray rangeValue(const QString &cmd, bool fromBase64 = false) const;
    QString rangeValueString(const QString &cmd, bool fromBase64 = false) const;
    // Chosen in the program but not read back yet: the library's value, else the history's.
    QVariant pendingValue(const QString &cmd, ConfigLib *lib) const;
    QByteArray cmdValue(const QString &cmd, ConfigLib *lib = nullptr, bool fromBase64 = false) const;
    QString cmdValueString(const QString &cmd, ConfigLib *lib = nullptr, bool fromBase64 = false) const;
    QVariantMap cmdValues(const QStringList &cmds, ConfigLib *lib) const;
    // Replaces the data of an existing current-list entry (stored as given); false when absent.
    bool updateCurrentValue(const QString &cmd, const QByteArray &data);

    // ---- support questions
    bool isCmdSupported(const QString &cmd) const;
    bool isStatisticsSupported();
    bool isPlainComPort();
    bool isImageSupported();
    bool isIPPOPMEnabled() const;
    bool isFocusAdjustable() const;
    bool isOfflineDevice() const;
    bool isDeviceRemoved() const;
    bool isConfigLibSupported();
    bool hasCurrentConfigLib();

    // ---- synchronisation
    bool syncSettings(bool full);
    bool syncSettingsEx(bool emitChanged, bool bEmitValueChanged);
    void loadImageSettings();
    // Rebuilds the configuration libraries from the device's MPCADD value, then reloads the image
    // settings. GUI thread (elsewhere the libraries are only refreshed in place).
    void syncConfigLibs();

    // ---- configuration libraries (ZDDeviceCommandConfigLibs.cpp)
    // Applies imported records to the libraries of their index and sends each at once; false when
    // a record does not decode, has no library, does not fit it or the device refuses it.
    bool loadConfigLibs(const QString &mpcaddValue);
    // The records of an MPCADD text re-encoded as the device writes them; bad parts dropped.
    static QString buildConfigLibValue(const QString &text);
    // The pointers stay valid until the next syncConfigLibs (GUI thread).
    ConfigLib *configLib(int index) const;
    QMap<int, ConfigLib *> configLibs() const;
    QString configLibName(int index) const;
    QMap<int, QString> configLibNames() const;
    int configLibCount() const;
    QStringList configLibIds() const;
    bool isConfigLibCmd(const QString &cmd);
    bool anyConfigLibEnabled() const;

    // ---- the worker's queues (ZDDeviceCommandTasks.cpp). Every job, and every task with result
    // processors, reports exactly once in the GUI thread, also when the worker is gone or stops
    // before it ran: then as a failure (processors with false, a job's callback with an empty
    // result). Results are delivered through the application object, so they reach the caller
    // even when this model is stopping or gone.
    void queueRawPacket(const QByteArray &packet, const _struResultUserDatas &ud, int type);
    void queueRawPacketWithCallback(const QByteArray &packet, int type, PFUNResultProcessing pfn,
                                    QPointer<QObject> receiver, QVariant userData);
    // A leading '@' or '#' of cmd replaces prefix. With unique, a waiting task of the same code wins.
    void queueCmdText(const QString &cmd, const QByteArray &payload, const _struResultUserDatas &ud,
                      QChar prefix, int type, bool unique);
    void queueCmdTextWithCallback(const QString &cmd, const QByteArray &payload, QChar prefix, int type,
                                  PFUNResultProcessing pfn, QPointer<QObject> receiver, QVariant userData,
                                  bool unique);
    void queueFunctionTask(CmdTask::TaskFn fn, const QVariant &arg, PFUNResultProcessing pfn,
                           QPointer<QObject> receiver, QVariant userData);
    // task runs on the worker, callback afterwards in the GUI thread; both must be set.
    void addTask(std::function<QMap<QString, QByteArray>(ZDDeviceCommandPtr)> task,
                 std::function<void(ZDDeviceCommandPtr, QMap<QString, QByteArray>)> callback);
    void requestStatistics(bool reset);
    void requestImage();
    bool grabImage(bool trigger, bool big, bool jpeg);
    bool grabJpegImage();
    bool startImagePolling();
    bool stopImagePolling();
    // One task and one image step in the caller's thread (the editors' long jobs call it).
    bool runThreadStep(QElapsedTimer *timer);

    // ---- setting values and command packets (ZDDeviceCommandPackets.cpp)
    // Queues one change as a temporary setting; it enters the history when the device ACKs it.
    // Each change sent is a write of its code. The answer to a write the user has since followed
    // with another of the same code shows nothing (no cmdValueChanged): the newer value is on
    // screen and the newer write's answer confirms it or, refused, restores the device's value.
    bool setCmdValue(const ChangedCmdInfo &info, _struResultUserDatas &ud, ConfigLib *lib);
    // For a caller's result processor of setCmdValue: whether a later write of cmd is still
    // unanswered, so that this answer must leave the control as it is. The model marks each
    // answer before the caller's processors run (they run from the last appended).
    bool newerWriteQueued(const QString &cmd) const;
    // Sends a batch synchronously; the acknowledged entries enter the history.
    bool setCmdValues(QVector<ChangedCmdInfo> cmds, _struResultUserDatas &ud, ConfigLib *lib, bool bBlockSignals);
    bool applyCmds(QVector<ChangedCmdInfo> cmds, QStringList &failed);
    bool applyImportRebootCmds(QVector<ChangedCmdInfo> cmds, bool bBlockSignals);
    bool buildCmdPackets(QVector<ChangedCmdInfo> cmds, bool permanent, QList<QByteArray> &packets,
                         QMap<QString, QVariant> &moved);
    // As above; packetCodes receives, per packet, the codes a refusal of that packet fails.
    bool buildCmdPackets(QVector<ChangedCmdInfo> cmds, bool permanent, QList<QByteArray> &packets,
                         QMap<QString, QVariant> &moved, QList<QStringList> *packetCodes);
    // Every code of a packet that was not sent (or skipped) goes to failed, as do the refused ones.
    bool sendChangedCmds(const QList<QByteArray> &packets, QStringList &failed, bool permanent, bool syncAfter,
                         bool noSync, const QList<QStringList> *packetCodes = nullptr);
    // Queues one change as a raw frame; after the reply saveResultProcessor checks it and, for a
    // permanent send, re-synchronises (on the worker) or updates the current values.
    bool queueChangedCmd(const ChangedCmdInfo &info, _struResultUserDatas &ud, bool permanent, bool syncAfter,
                         bool noSync);
    static int saveResultProcessor(bool bRet, const QByteArray &byteResponse, QPointer<QObject> receiver,
                                   const QVariant &userData);
    // The function task that re-synchronises after a save; context is the command model.
    static bool syncAfterSaveTask(void *context, const QVariant &arg);
    int maxScriptChunk();

    // ---- scripts (ZDDeviceCommandScript.cpp)
    // The zlib / IEEE CRC-32; chains like zlib's crc32 (start with 0).
    static quint32 crc32Update(const uchar *data, size_t length, quint32 crc = 0);
    static quint32 crc32Update(const QByteArray &data, quint32 crc = 0);
    // LUACLR for an empty script, else LUAADD chunks of maxScriptChunk bytes, then LUAQRY if asked.
    bool buildLuaCmds(const ChangedCmdInfo &script, QList<QPair<QString, QByteArray>> &cmds, bool query);
    // One task of the chunks, then the LUAQRY read-back carrying ud's processors.
    bool sendLuaScript(const ChangedCmdInfo &script, _struResultUserDatas &ud);
    // The device's acknowledged DFMQCU value in the canonical data-format form; empty without one.
    QString dataFormatsText() const;
    EDataResult sendCmd(EDataProtocol protocol, const QString &code, QByteArray &data, const QByteArray &payload,
                        int *error, int timeout);
    bool sendCmdTags(EDataProtocol protocol, const QString &cmd, DataStreamTagList &tags, int *error, int timeout);
    // Joins command texts (UTF-8, code first) into 7E01 frames whose body holds at most `limit`
    // bytes where possible; a text longer than the limit forms a frame of its own. codes[i] is
    // what a refusal of texts[i] fails; packetCodes gets them per frame, once each.
    static QList<QByteArray> packCmdTexts(const QList<QByteArray> &texts, const QStringList &codes, int limit,
                                          bool permanent, QList<QStringList> *packetCodes = nullptr);
    // The standard processor of a queued change: cmdValueChanged {code: value} after an ACK.
    static int cmdValueResultProcessor(bool bRet, const QByteArray &byteResponse, QPointer<QObject> receiver,
                                       const QVariant &userData);

    // ---- decode areas and the image fetch (ZDDeviceCommandAreas.cpp)
    // The decode-area text ("1S0I<l>L<t>T<r>R<b>B" or a multi-region text) of kind 1 (percent),
    // 2/4 (centre and radius), 3 (ZORIVI), 5 (pixels) or 6 (distances from the aiming point).
    QString getROIData(int kind) const;
    // Changes the decode area: a QRect for kinds 1, 5, 6, the region text for kind 3.
    bool setROIData(int kind, const QVariant &rect);
    // A multi-region text (the ZORIVI value) fitted to the device's ranges ("1-4S0-639L...") on a
    // w x h image: padded to the device's region count, which is bounded (at most 1024).
    static QString fitRegionText(const QString &value, const QString &rangeText, qint64 w, qint64 h);
    // One image read-back in the caller's thread; false at once while another fetch runs.
    bool getImage(QByteArray &img, QByteArray &ext, bool trigger);

    // ---- the changed-command history
    void addChangedCmd(const ChangedCmdInfo &info);
    // addChangedCmd for each, in order, with one pass over the history.
    void addChangedCmds(const QVector<ChangedCmdInfo> &infos);
    void addChangedCmdVariant(const QVariant &v);
    void removeChangedCmd(const QString &cmd);
    void clearChangedCmds();
    QVector<ChangedCmdInfo> changedCmds() const;
    // Save and restore (ZDDeviceCommandHistory.cpp). message gets the failure text of the codes
    // the device did not acknowledge; noEmit suppresses the final change signals.
    bool saveChangedCmds(QString &message, bool noEmit);
    bool saveChangedCmd(const QString &cmd, QString &message, bool noEmit);
    bool restoreChangedCmd(const QString &cmd, QString &message, bool noEmit);
    bool restoreChangedCmds(QString &message, bool noEmit);
    // True when the deferred changes take effect only after a device restart; message = why.
    bool needsReboot(QString &message);
    bool reportChangedCmdsResult(const QStringList &failed, bool save, QString &message);
    void sendPendingATLSLP();
    // The commands the last settings import sent as temporary settings.
    void setImportedCmds(const QVector<ChangedCmdInfo> &cmds);
    QVector<ChangedCmdInfo> importedCmds() const;

    // ---- setting pages filled from the device (ZDDeviceCommandPages.cpp). GUI thread. The
    // descriptions returned belong to the caller.
    // The twelve page files of the command catalogue, in the order every walk takes them.
    static const QStringList &catalogPages();
    // The device's page with its values, ranges and defaults; items the device does not know
    // are removed (unless fixed), empty groups and pages too. Null when nothing is left.
    _tagZDPropertyInfo *loadPage(const QString &page, ZDParamTree *out, const QString &pageFilter = QString(),
                                 ConfigLib *lib = nullptr);
    _tagZDPropertyInfo *loadPageRaw(const QString &page, const QString &pageFilter = QString());
    bool fillPageValues(_tagZDPropertyInfo *info, ZDParamTree *out, ConfigLib *lib);
    // Names, shown values and restart flags of changed commands, from the catalogue pages.
    bool fillCmdDisplayInfo(QVector<ChangedCmdInfo> &cmds);
    bool collectPageCmds(QMap<QString, ZDPageItem> &cmds, QMap<QString, ZDPageItem> &exportableCmds);
    bool supportedCmds(QMap<QString, ZDPageItem> &out, QMap<QString, ZDPageItem> &pageCmds, bool all);
    // Command -> catalogue page of the program's own page files, built once from the current list.
    QMap<QString, ZDPageItem> &cmdPageMap();
    bool isPageSupported(const QString &page);
    _tagZDPropertyInfo *loadToolPage(const QString &name, ZDParamTree *out);

    // ---- settings files (ZDDeviceCommandSettingsFile.cpp)
    // Writes the settings to path as a whole or not at all; false when the page files cannot be
    // read, a value cannot be written as XML by the writer or the file cannot be written. GUI thread.
    bool exportSettings(const QString &path);
    // 0 the file fits; 1 unreadable; 2 not well-formed; 3 another root; 4 another device type.
    // With 0 and 4 the commands the device does not know are appended to unsupported. GUI thread.
    int checkSettingsFile(const QString &path, QStringList &unsupported);
    // The root element names a settings file may carry (this program's and its forerunner's).
    static bool isSettingsFileRoot(const QString &name);
    // Applies a file as temporary settings; failed gets the commands the device refused. Worker.
    bool importSettings(const QString &path, QStringList &failed);
    // Sends commands the device does not list; the acknowledged ones become the imported commands.
    bool sendImportedCmds(QVector<ChangedCmdInfo> cmds);
    // The export's command order, built by the first export and kept for the model's life.
    QStringList exportCmdList() const;
    // "<n>A0S0O<n>L<crc32 as 8 hex digits>C" followed by the script; empty for an empty script.
    static QString luaExportValue(const QByteArray &script);
    // "Data Format 0:" to "Data Format 3:", each with its entries and ";\r\n".
    static QString dataFormatExportText(const QString &value);

    // ---- copies of the state, for the editors and the tests
    DataStreamTagList currentTags() const;
    DataStreamTagList rangeTags() const;
    DataStreamTagList defaultTags() const;
    ImageSettings imageSettings() const;
    int luaState() const;
    int aimingX() const;
    int aimingY() const;
    int atlslpState() const;
    bool atlslpChanged() const;
    QString atlslpDevice() const;
    QString atlslpImported() const;
    bool visionDevice() const { return m_visionDevice.load(); }
    bool imageFetchIdle() const { return m_imageFetchIdle.load(); }

signals:
    void cmdChanged(QStringList cmds, bool bEmitValueChanged = false);
    void cmdValueChanged(QVariantMap changed_cmds, bool bBlockSignals = false);
    void cmdValueChanged_ImportReboot(QVariantMap changed_cmds, bool bBlockSignals = false);
    void MPCADDImportChangeUI();
    void signal_ImageData(bool bResult, QByteArray img_data, QByteArray ext_data);
    void signal_ResultGetStatistics(QByteArray byteResponse);
    void signal_ChangedCmdsHistoryChange(bool bEmpty);
    void signal_ImportResultSpecialCmds(QStringList cmds);

private slots:
    void slot_ResultProcessing(bool bRet, QByteArray byteResponse, _struResultUserDatas struUserData);
    void slot_ResultProcessCallback(ZDDeviceCommandPtr devCommand, QMap<QString, QByteArray> mapResult,
                                    _struProcessCallback struCB);

public:
    // What the two slots do, callable without a model: the processors from the last to the
    // first; the job's callback.
    static void runResultProcessors(bool bRet, const QByteArray &byteResponse, const _struResultUserDatas &ud);
    static void runJobCallback(ZDDeviceCommandPtr devCommand, const QMap<QString, QByteArray> &mapResult,
                               const _struProcessCallback &job);

private:
    friend class ConfigLib; // takes m_lock for its own data
    // Work the worker did not take (no worker, or its queues closed) reports its failure later
    // in the GUI thread, never inside the caller's call.
    void reportNotQueued(const _struResultUserDatas &ud);
    void reportNotQueued(const _struProcessCallback &job);
    enum class List { Current, Range, Default };
    DataStreamTagList &list(List which);
    const DataStreamTagList &list(List which) const;
    // A value of one list, by the lookup rule; copies out under the lock.
    QByteArray listValue(List which, const QString &cmd, bool fromBase64 = false) const;
    // Stores value + ACK under the code (ZDUpdateTags), under the lock.
    void storeAcked(List which, const QString &cmd, const QByteArray &value);
    void applyIppSetCorrection(List which);
    QByteArray yuvCorrected(const QByteArray &value) const;

    // Exchanges: "@" + code through the connection object; the kit's code is returned.
    int query(const QString &code, QByteArray &value, EDataResult &result);
    int mapQuery(const QString &text, QMap<QString, QByteArray> &map, bool &ok);
    int queryList(const char *text, List which, bool &ok);
    // One query per code; an ACKed value is stored in the list, a failure logged with `failText`.
    int queryInto(std::initializer_list<const char *> codes, List which, const char *failText);
    // One map-query per id into a list; -999 stops. `failText` is logged for a failed id; with
    // noteLua a reply holding LUAQRY marks the device's Lua support.
    int mapQueryInto(const QStringList &ids, List which, bool yuvRule, const char *failText,
                     bool noteLua = false);

    // The send list entry that puts a change back to the device's value; false to leave it out.
    bool previousValueEntry(const ChangedCmdInfo &e, ChangedCmdInfo &out) const;
    // Copies a reply's values into the current list; the codes whose value changed.
    QStringList takeReplyValues(const DataStreamTagList &reply);
    // Packs cmds and sends the packets (no-sync off); false only when nothing could be packed.
    bool packAndSend(const QVector<ChangedCmdInfo> &cmds, bool permanent, bool syncAfter, QStringList &failed,
                     bool &result, QMap<QString, QVariant> *moved = nullptr);
    // A new number for a write of cmd, now its newest; markWrite appends to ud the processor
    // that marks the write's answer, which must run before the caller's (so: append it last).
    quint64 newWrite(const QString &cmd);
    void markWrite(_struResultUserDatas &ud, const QString &cmd, quint64 write);
    static int writeAnswered(bool bRet, const QByteArray &byteResponse, QPointer<QObject> receiver,
                             const QVariant &userData);
    // Packs, sends and records a temporary batch; the acknowledged entries are reported.
    bool sendBatch(const QVector<ChangedCmdInfo> &cmds, QStringList &failed, bool bBlockSignals);

    int syncSyncCmds();
    int syncGetLenCmds();
    int syncExtendData();
    int syncResizeCmds();
    bool refreshConfigLibs();
    // Emits the libraries' configChanged in the GUI thread, where a library cannot vanish meanwhile.
    void notifyConfigChanged(int index, const QList<QPair<QString, QString>> &changes);
    void queryATLSLP();
    void loadImageSize();
    void adjustDecodeAreaRanges();
    int cachedAnswer(std::atomic<int> &cache, const std::function<bool()> &compute);

    // Settings export steps; a value that XML cannot carry is left out with a log line.
    bool buildExportCmdList();
    bool exportValue(const QString &cmd, QString &text);
    bool writeExportCommand(QXmlStreamWriter &xml, const QString &cmd, const QString &value, bool valueOk);

    // Page filling (ZDDeviceCommandPages.cpp).
    bool fillItemValue(_tagZDPropertyItem *item, ZDParamValue *out, ConfigLib *lib);
    bool readItemTexts(const QString &cmd, QString &rangeText, QString &defaultText, QString &currentText,
                       ConfigLib *lib);
    // A list's acknowledged value (non-null, possibly empty) or a null array; the lookup of
    // listValue without its temporary strings.
    QByteArray fillListValue(List which, const QString &cmd) const;
    bool buildCmdPageMap();

    mutable std::mutex m_lock;
    // guarded by m_lock:
    QVector<ChangedCmdInfo> m_importedCmds;
    DataStreamTagList m_currentTags;
    DataStreamTagList m_rangeTags;
    DataStreamTagList m_defaultTags;
    QMap<int, ConfigLib *> m_configLibs;
    QVector<ChangedCmdInfo> m_changedCmds;
    QStringList m_exportCmdList;
    ImageSettings m_imageSettings;
    int m_luaState = 0;
    int m_aimingX = 0;
    int m_aimingY = 0;
    QByteArray m_areaRangeOrigins[4]; // CADATP, CADABT, CADALF, CADARG
    int m_atlslpState = -1;
    bool m_atlslpChanged = false;
    QString m_atlslpImported;
    QString m_atlslpDevice;
    // Writes queued by setCmdValue: the last number given, and per code its newest write and
    // the newest one answered.
    quint64 m_lastWrite = 0;
    QHash<QString, quint64> m_newestWrite;
    QHash<QString, quint64> m_answeredWrite;

    std::atomic<bool> m_imageFetchIdle{true};
    // -1 not asked yet, then 0 or 1 (the buffer size: its value) for the life of the model.
    std::atomic<int> m_hasCurrentConfigLib{-1};
    std::atomic<int> m_isConfigLibSupported{-1};
    std::atomic<int> m_isImageSupported{-1};
    std::atomic<int> m_isPlainComPort{-1};
    std::atomic<int> m_bufferSize{-1};
    std::atomic<int> m_isStatisticsSupported{-1};

    // GUI thread only: the page catalogue.
    QMap<QString, ZDPageItem> m_cmdPages;

    QPointer<ZDDeviceConnector> m_connector;
    std::atomic<ZDDeviceCommandThread *> m_worker{nullptr};
    // A worker that deleteThread stopped on the waiting thread, deleted by shutdownWorker.
    std::atomic<ZDDeviceCommandThread *> m_stoppedWorker{nullptr};
    std::atomic<bool> m_visionDevice{false};
};
