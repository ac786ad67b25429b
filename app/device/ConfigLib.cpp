/*
 * Holds one configuration library: a fixed header (index, retry count, enable flag, name, data
 * length, image-group and task numbers) plus 7E01 parameter data, read from and written to an
 * uppercase hex record. The data is guarded by the command model's mutex when the model still
 * exists, otherwise by the library's own. Public methods take that lock and call the *Locked
 * variants. Sending changes to ZDDeviceCommand happens after the lock is released. m_loadedRecord
 * keeps the record as parsed so that isModified can compare it with the record last built.
 */
#include "device/ConfigLib.h"

#include "device/ZDDeviceCommand.h"

#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"

#include <QTextCodec>

namespace {

const QString kEnable = QStringLiteral("_Enable");
const QString kName = QStringLiteral("_Name");
const QString kRetryCount = QStringLiteral("_RetryCount");
const QString kImageGroupNo = QStringLiteral("_ImageGroupNo");
const QString kTaskNo = QStringLiteral("_TaskNo");
const QByteArray kNoNumber("99");

int readLE16(const QByteArray &b, int at)
{
    // A signed 16-bit little-endian value: bytes 0xFE 0xFF give -2.
    return qint16(quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)));
}

int readLE32(const QByteArray &b, int at)
{
    quint32 v = 0;
    // Byte at + 3 goes in first, so the byte at `at` ends up lowest: little-endian.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return qint32(v);
}

// Strict: any byte sequence that is not UTF-8 is refused.
bool decodeUtf8(const QByteArray &bytes, QString &out)
{
    QTextCodec *codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    out = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a multibyte sequence cut off at the end, which invalidChars alone
    // would not count.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

ChangedCmdInfo plainChange(const QString &key, const QVariant &value)
{
    // A change with no display name and no old value, with flag 0 so it is sent at once.
    return {key, QString(), value, QVariant(), 0};
}

} // namespace

ConfigLib::ConfigLib(QPointer<ZDDeviceCommand> command, QObject *parent)
    : QObject(parent)
    , m_command(std::move(command))
{
}

std::unique_lock<std::mutex> ConfigLib::lockData() const
{
    ZDDeviceCommand *model = m_command.data();
    // Both branches return a lock on a mutex, so callers hold it until the returned object goes
    // out of scope.
    return std::unique_lock<std::mutex>(model ? model->m_lock : m_ownLock);
}

// ---------------------------------------------------------------------------------------------
// Record

bool ConfigLib::fromRecord(const QByteArray &hexText)
{
    auto lock = lockData();
    return fromRecordLocked(hexText);
}

bool ConfigLib::fromRecordLocked(const QByteArray &hexText)
{
    const QByteArray bytes = QByteArray::fromHex(hexText);
    // Offsets: 0 index, 2 retry count, 3 enable, 4 the name field, 36 data length, 40 image group,
    // 42 task number, then the parameter text at kHeaderSize.
    if (bytes.size() < kHeaderSize)
        return false;
    m_index = readLE16(bytes, 0);
    m_retryCount = qint8(bytes[2]);
    // Only the character '1' enables; any other byte reads as disabled.
    m_enable = bytes[3] == '1' ? 1 : 0;
    const QByteArray field = bytes.mid(4, kNameSize);
    const int end = field.indexOf('\0');
    const QByteArray nameBytes = end < 0 ? field : field.left(end);
    if (decodeUtf8(nameBytes, m_name)) {
        m_rawNameField.clear();
        m_rawNameText.clear();
    } else {
        // A name that is not UTF-8 is decoded for display, and its raw field is kept so nameField
        // can write it back byte for byte while the name stays unchanged.
        m_name = decodeDeviceBytes(nameBytes, false);
        m_rawNameField = field;
        m_rawNameText = m_name;
    }
    const int dataLength = readLE32(bytes, 36);
    // "99" marks a missing number; the stored number then keeps its earlier value and only the
    // has-flag is cleared.
    if (bytes.mid(40, 2) == kNoNumber) {
        m_hasImageGroup = false;
    } else {
        m_hasImageGroup = true;
        m_imageGroupNo = readLE16(bytes, 40);
    }
    if (bytes.mid(42, 2) == kNoNumber) {
        m_hasTaskNo = false;
    } else {
        m_hasTaskNo = true;
        m_taskNo = readLE16(bytes, 42);
    }
    const QByteArray text = bytes.mid(kHeaderSize);
    // The stated data length must match the bytes that follow, and both the editable and the
    // loaded parameter copies must parse.
    if (dataLength != text.size() || !m_params.setDataWithoutHeader(text, Protocol_7E01)
        || !m_loadedParams.setDataWithoutHeader(text, Protocol_7E01))
        return false;
    // Rebuilt instead of keeping the input so isModified compares two records made the same way,
    // e.g. uppercase hex in both.
    m_loadedRecord = toRecordLocked(nullptr);
    return true;
}

QByteArray ConfigLib::nameField(bool *fits) const
{
    *fits = true;
    // The raw field is used only while the name still equals what was decoded from it.
    if (!m_rawNameField.isEmpty() && m_name == m_rawNameText)
        return m_rawNameField; // an unchanged name the device wrote in another encoding
    const QByteArray bytes = m_name.toUtf8();
    // A UTF-8 name longer than the field is refused; one of exactly kNameSize bytes is written
    // with no terminating zero.
    if (bytes.size() > kNameSize) {
        *fits = false;
        return QByteArray();
    }
    return bytes + QByteArray(kNameSize - bytes.size(), '\0');
}

QByteArray ConfigLib::toRecord(bool *ok)
{
    auto lock = lockData();
    return toRecordLocked(ok);
}

QByteArray ConfigLib::toRecordLocked(bool *ok)
{
    const QByteArray text = m_params.toRawData();
    bool fits = false;
    const QByteArray name = nameField(&fits);
    QByteArray header;
    header += toBytesLE16(m_index);
    header += char(m_retryCount & 0xff);
    header += m_enable ? '1' : '0';
    header += name;
    header += toBytesLE32(text.size());
    header += m_hasImageGroup ? toBytesLE16(m_imageGroupNo) : kNoNumber;
    header += m_hasTaskNo ? toBytesLE16(m_taskNo) : kNoNumber;
    header += "9999";
    // An oversized name, or a header of any other length, clears m_record and gives an empty
    // result with ok false.
    if (fits && header.size() == kHeaderSize) {
        m_record = (header + text).toHex().toUpper();
        if (ok)
            *ok = true;
    } else {
        m_record.clear();
        if (ok)
            *ok = false;
    }
    return m_record;
}

// ---------------------------------------------------------------------------------------------
// Values

bool ConfigLib::valueLocked(const QString &key, QVariant &out, bool loaded) const
{
    // The header keys are answered from the fields; the image-group and task numbers are given
    // even when their has-flags are false.
    if (key == kEnable)
        out = m_enable;
    else if (key == kName)
        out = m_name;
    else if (key == kRetryCount)
        out = m_retryCount;
    else if (key == kImageGroupNo)
        out = m_imageGroupNo;
    else if (key == kTaskNo)
        out = m_taskNo;
    else {
        _tagDataStreamSubTag sub;
        // A parameter whose data is empty counts as absent.
        if (!(loaded ? m_loadedParams : m_params).getSubTagData(key, sub) || sub.data.isEmpty())
            return false;
        out = QVariant(sub.data);
    }
    return true;
}

bool ConfigLib::value(const QString &key, QVariant &out) const
{
    auto lock = lockData();
    return valueLocked(key, out, false);
}

bool ConfigLib::loadedValue(const QString &key, QVariant &out) const
{
    auto lock = lockData();
    return valueLocked(key, out, true);
}

bool ConfigLib::contains(const QString &key) const
{
    QVariant ignored;
    return value(key, ignored);
}

bool ConfigLib::isImagingParam(const QString &cmd) const
{
    auto lock = lockData();
    // Imaging parameters count only when the record carries an image group.
    return m_hasImageGroup && m_imagingParams.contains(cmd);
}

QList<QPair<QString, QByteArray>> ConfigLib::paramSubTagDatas() const
{
    auto lock = lockData();
    return m_params.getSubTagDatas();
}

bool ConfigLib::isModified() const
{
    auto lock = lockData();
    // Only toRecord updates m_record, so setValue alone does not make a library modified until the
    // record is rebuilt.
    return m_record != m_loadedRecord;
}

bool ConfigLib::setFieldLocked(const QString &key, const QVariant &value)
{
    if (key == kName) {
        m_name = value.toString();
        return true;
    }
    if (key == kEnable) {
        // A value that is no number gives toInt 0, which disables.
        m_enable = value.toInt();
        return true;
    }
    if (key == kRetryCount || key == kImageGroupNo || key == kTaskNo) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok)
            return false; // a value that is no number leaves the field as it was
        (key == kRetryCount ? m_retryCount : key == kImageGroupNo ? m_imageGroupNo : m_taskNo) = n;
        return true;
    }
    // A library never gains parameters: only a code it already holds takes a value.
    return key.size() == 6 && m_params.exists(key.left(3), key.mid(3))
        && m_params.setSubTagData(key, value.toByteArray());
}

bool ConfigLib::setValue(const QString &key, const QVariant &value, bool send)
{
    bool result = false;
    int index = -1;
    {
        auto lock = lockData();
        result = setFieldLocked(key, value);
        // The index is read under the lock so the signal below can be emitted after unlocking.
        index = m_index;
    }
    if (send && result) {
        // Nothing is sent for a value the library refused: its record did not change.
        QVector<ChangedCmdInfo> changes{plainChange(key, QVariant(value.toString()))};
        result = sendChanges(changes);
    }
    // Emitted even when the value was refused or the send failed.
    emit configChanged(index, key, value.toString());
    return result;
}

bool ConfigLib::setValues(const QMap<QString, QVariant> &values, bool send)
{
    QVector<ChangedCmdInfo> changes;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Stops at the first refused key; the keys before it stay set here, and nothing is sent.
        if (!setValue(it.key(), it.value(), false))
            return false;
        changes << plainChange(it.key(), QVariant(it.value().toString()));
    }
    return send ? sendChanges(changes) : true;
}

bool ConfigLib::sendChanges(QVector<ChangedCmdInfo> &changes)
{
    QPointer<ZDDeviceCommand> command = m_command;
    if (!command)
        return false;
    _struResultUserDatas ud;
    return command->setCmdValues(changes, ud, this, true);
}

// ---------------------------------------------------------------------------------------------
// Copies

bool ConfigLib::copyFrom(const ConfigLib *src, bool withHeader)
{
    QPointer<ZDDeviceCommand> command = m_command;
    if (!command)
        return false;
    QMap<QString, QVariant> values;
    if (src) {
        // Reads src under its lock and writes under this lock in separate scopes: two libraries of
        // one model share the same std::mutex, and holding both at once would deadlock.
        int enable = 0, retry = 0, group = 0, task = 0;
        QString name;
        QList<QPair<QString, QByteArray>> params;
        {
            auto lock = src->lockData();
            enable = src->m_enable;
            retry = src->m_retryCount;
            name = src->m_name;
            group = src->m_imageGroupNo;
            task = src->m_taskNo;
            params = src->m_params.getSubTagDatas();
        }
        {
            auto lock = lockData();
            m_enable = enable;
            m_retryCount = retry;
            // Without the header only enable and retry count are copied; the name is set directly
            // and is never sent through values.
            if (withHeader) {
                m_name = name;
                m_imageGroupNo = group;
                m_taskNo = task;
            }
        }
        values.insert(kEnable, enable);
        values.insert(kRetryCount, retry);
        if (withHeader) {
            values.insert(kImageGroupNo, group);
            values.insert(kTaskNo, task);
        }
        // A src parameter code this library lacks is refused by setFieldLocked, so setValues
        // returns false and sends nothing.
        for (const auto &param : params)
            values.insert(param.first, QVariant(param.second));
    } else {
        // Loads the device's current (or pending) settings into the library.
        for (const auto &param : paramSubTagDatas())
            values.insert(param.first, QVariant(command->cmdValue(param.first)));
    }
    // Nothing to copy counts as success, and nothing is sent.
    return values.isEmpty() ? true : setValues(values, true);
}

bool ConfigLib::copyImagingParamsFrom(const ConfigLib *src)
{
    if (!m_command || !src)
        return false;
    QMap<QString, QVariant> values;
    {
        auto lock = src->lockData();
        if (!src->m_hasImageGroup)
            return false;
        for (const auto &param : src->m_params.getSubTagDatas())
            if (src->m_imagingParams.contains(param.first))
                values.insert(param.first, QVariant(param.second));
    }
    return values.isEmpty() ? true : setValues(values, true);
}

bool ConfigLib::applyToDevice()
{
    QPointer<ZDDeviceCommand> command = m_command;
    if (!command)
        return false;
    QVector<ChangedCmdInfo> changes;
    // Only commands the device reports as supported are sent; fillCmdDisplayInfo supplies their
    // display names.
    for (const auto &param : paramSubTagDatas())
        if (command->isCmdSupported(param.first))
            changes << plainChange(param.first, QVariant(param.second));
    command->fillCmdDisplayInfo(changes);
    _struResultUserDatas ud;
    return command->setCmdValues(changes, ud, nullptr, true);
}

// ---------------------------------------------------------------------------------------------
// MPCADD changes

bool ConfigLib::mpcaddChange(ChangedCmdInfo &out)
{
    return m_command && buildMpcaddChange(out);
}

bool ConfigLib::buildMpcaddChange(ChangedCmdInfo &out)
{
    bool ok = false;
    // toRecord takes the lock itself, so this must be called without it.
    const QByteArray record = toRecord(&ok);
    if (!ok)
        return false; // an empty record would leave the device without this library
    // The new and old values are both the record, with flag 0.
    out = {QStringLiteral("MPCADD"), translateText(QStringLiteral("#IDS_ConfigLib")), QVariant(record),
           QVariant(record), 0};
    return true;
}

bool ConfigLib::mpcaddChangeFor(const ChangedCmdInfo &change, ChangedCmdInfo &out)
{
    QVariant own;
    // Fails for a key the library does not hold or whose data is empty.
    if (!value(change.cmd, own))
        return false;
    // The value is stored only when it differs and is not sent; a refusal is ignored and the
    // record is built from the current state.
    if (own.toString() != change.value.toString())
        setValue(change.cmd, change.value, false);
    return buildMpcaddChange(out);
}

// ---------------------------------------------------------------------------------------------
// Member copies

int ConfigLib::index() const { auto l = lockData(); return m_index; }
// Each getter copies its field under the lock.
int ConfigLib::retryCount() const { auto l = lockData(); return m_retryCount; }
int ConfigLib::enable() const { auto l = lockData(); return m_enable; }
QString ConfigLib::name() const { auto l = lockData(); return m_name; }
bool ConfigLib::hasImageGroup() const { auto l = lockData(); return m_hasImageGroup; }
int ConfigLib::imageGroupNo() const { auto l = lockData(); return m_imageGroupNo; }
bool ConfigLib::hasTaskNo() const { auto l = lockData(); return m_hasTaskNo; }
int ConfigLib::taskNo() const { auto l = lockData(); return m_taskNo; }
QStringList ConfigLib::imagingParams() const { auto l = lockData(); return m_imagingParams; }
QByteArray ConfigLib::record() const { auto l = lockData(); return m_record; }
QByteArray ConfigLib::loadedRecord() const { auto l = lockData(); return m_loadedRecord; }
