#pragma once
// A transport that stands in for a scanner that is not attached: answers 7E01 command frames
// from the device's configuration file and keeps the values written to it.

#include "IDataStreamReadWrite.h"

#include <QList>
#include <QMap>

#include <condition_variable>
#include <mutex>

namespace zdkit {

// The allowed values of a setting's "SettingsList": single keys and numeric ranges. Ranges keep
// their two bounds and are tested by comparing numbers, so a wide range costs nothing.
class ZDOffLineOptions
{
public:
    void parse(const QString &settingsList);
    bool isEmpty() const { return m_keys.isEmpty() && m_ranges.isEmpty(); }
    bool contains(const QString &value) const;
    QString valueOf(const QString &key) const { return m_keys.value(key); }

private:
    struct Range
    {
        qint64 low = 0;
        quint64 high = 0;
    };
    QMap<QString, QString> m_keys;
    QList<Range> m_ranges;
};

struct OffLineSetting
{
    QString commandName;
    QString settingsList;
    QString defaultValue;
    QString currentValue;
    QString minimum;
    QString maximum;
    ZDOffLineOptions options;
    QString controlType;
    bool notSupported = false;
    bool queryOnly = false;
};

class ZDOffLineAdaptor : public IDataStreamReadWrite
{
    Q_OBJECT
public:
    explicit ZDOffLineAdaptor(QObject *parent = nullptr);
    ~ZDOffLineAdaptor() override;

    bool loadDevice(const QString &deviceConfigFile, const QString &offLineListFile);

    bool write(const QByteArray &data) override;
    uint read_data(quint8 *pszBuffer, int nBuffer, uint reponse_time) override;
    int read_ex(QByteArray &data, uint reponse_time, uint interval, uint *error) override;
    int read_until(QByteArray &data, uint reponse_time, uint interval, const char *pat, int patLen,
                   uint *error) override;
    bool close() override;
    bool is_open() override;
    bool reopen() override;
    bool update_firmware(const QString &file, void *progress, int variant, uint *error) override;
    int clean(int) override;

    // The stored value of a setting (empty when there is none); for inspection.
    QString currentValue(const QString &code) const;

protected:
    void wakeReader() override;

private:
    void loadOffLineList();
    void loadPageControlTypes();
    bool loadDeviceConfiguration();
    void clearSettings();
    void setSettingValue(const QString &code, qint64 number, bool flag);
    enum class ListField { SettingsList, Default, Current };
    QString listBody(ListField field) const;
    QByteArray makeReply(const QString &body) const;
    static QStringList splitCommands(const QByteArray &body);
    QString answerCommands(const QStringList &commands);
    bool isValueAccepted(OffLineSetting &setting, const QString &value) const;
    void addDataFormat(const QString &rules);
    int takePending(QByteArray &data, uint waitMs);

    QString m_deviceConfigFile;
    QString m_offLineListFile;
    QMap<QString, QString> m_notSupportedIds;
    QMap<QString, QString> m_queryIds;
    QMap<QString, OffLineSetting> m_settings;
    QByteArray m_settingsListReply; // reply frame to "^"
    QByteArray m_defaultReply;      // reply frame to "&"
    QByteArray m_pendingReply;
    QString m_dataFormatText;
    int m_dataFormatLabelLength = 0;
    QMap<QString, QString> m_controlTypes;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
};

} // namespace zdkit
