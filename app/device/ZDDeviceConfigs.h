#pragma once
// The device description tables shipped in the program's setting folders (models/barcodesetting,
// models/rfidsetting): device models and their pictures, visibility triggers, command lists,
// symbologies, page command catalogues and tool lists. Read once when the main window is built,
// never written. The tables are public members that the command model reads directly.
// GUI thread only; `instance` and `initInstance` may be called from any thread.

#include "controls/ZDPropertyInfo.h"

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

struct DeviceModelInfo
{
    QString id;     // the Device id as written
    QString name;
    QString icon;   // relative to the category's picture folder
    QString xml;    // offline device description path, or empty
    QString set = QStringLiteral("SETUPE");
    QString cmpkey; // '|'-separated compatible model names
    bool hide = false;
};

struct GetLenCmdInfo
{
    QStringList itemIds;
    QString length; // empty until read from the device
};

struct SymbologyInfo
{
    QString type; // "2": a 2D symbology
    QString name;
};

// One command of a setting page's catalogue.
struct ZDPageItem
{
    QString cmd;
    QString displayName;
    QString stringList;
    QString controlType;
    int reboot = 0;
    QString page;
    QString pageId;
    int pageKind = 0;
};
Q_DECLARE_METATYPE(ZDPageItem)

class ZDDeviceConfigs : public QObject
{
    Q_OBJECT
public:
    static ZDDeviceConfigs *instance(QObject *parent = nullptr);
    // instance, then init; the result may be ignored (the tables then stay partly filled).
    static bool initInstance();
    static void releaseInstance();

    // Loads every table from the setting folders; stops at the first file that fails. Succeeds
    // at most once.
    bool init();
    bool loadDevices(const QString &file);
    bool loadEvents(const QString &file);
    bool loadRefs(const QString &file);
    bool loadSymbologies(const QString &file);

    static QString normalizeModel(const QString &model);
    bool isCompatibleModel(const QString &firmwareModel, const QString &deviceModel,
                           const QString &queriedModel) const;
    bool findDeviceModel(const QString &model, DeviceModelInfo &out) const;
    // Never empty: falls back to the unknown-device picture.
    QString devicePicture(const QString &model, const QString &alt) const;
    QString devicePictureOf(const QString &model) const;
    bool isDeviceAllowed(const QString &productName, const QString &visionSupport) const;
    // Replaces triggers and sets "Ref" and "MaxLength" from the tables; false before a full init.
    bool applyToPropertyInfo(_tagZDPropertyInfo *info) const;
    bool refText(const QString &cmd, QString &out) const;
    // Clears every stored length and returns the command ids in key order.
    QStringList getLenCmds();
    bool setGetLenValue(const QString &cmd, const QString &value);
    bool isRestrictExportCmd(const QString &cmd) const { return restrictExportCmds.contains(cmd); }
    QStringList scriptCmds(const QString &id) const { return scripts.value(id); }
    QString symbologyName(const QString &id) const;
    bool is2DSymbology(const QString &id) const;
    bool loadPageCmds(const QString &page, QMap<QString, ZDPageItem> &cmds,
                      QMap<QString, ZDPageItem> &exportableCmds) const;
    bool loadUILayout(const QString &section, QVector<QMap<QString, QString>> &out, bool barcode) const;

    QMap<QString, QMap<QString, DeviceModelInfo>> categories;
    QMap<QString, _tagZDTriggerInfo> events;
    QMap<QString, QString> refs;
    QStringList endCmds;
    QStringList syncCmds;
    QStringList resizeCmds;
    QStringList syncExtendData;
    QMap<QString, QString> restrictExportCmds;
    QMap<QString, GetLenCmdInfo> lenCmds;
    QMap<QString, QStringList> scripts;
    QMap<int, SymbologyInfo> symbologies;
    bool initialised = false;
    int deviceTypeFilter = 0;
    bool modelFilter = false;

private:
    explicit ZDDeviceConfigs(QObject *parent) : QObject(parent) {}
    // How a model is matched to a key: the exact key, then cuts at '-', then a key prefix.
    enum class CutRule { RepeatFromRight, OnceAtFirst };
    const DeviceModelInfo *matchInCategory(const QMap<QString, DeviceModelInfo> &models,
                                           const QString &m, CutRule rule) const;
};
