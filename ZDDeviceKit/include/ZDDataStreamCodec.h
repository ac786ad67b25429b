#pragma once
// The device frame codec: framing command text, reading reply status, building and taking apart
// command batches, and the helper functions over tag lists and image read-back replies.

#include "ZDDeviceKitGlobal.h"
#include "ZDDeviceKitTypes.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// ---------------------------------------------------------------------------------------------
// Frames

// Frames command text. With `prefix`, text that begins with neither '@' nor '#' gets '#'.
// Protocol_Raw returns the text unchanged; kinds other than 1 and 7 return the prefixed text unframed.
ZDDEVICEKIT_EXPORT QByteArray ZDMakeDataStreamCmd(const QByteArray &command, EDataProtocol protocol,
                                                  bool prefix = true);

// Reads the status byte that ends one command's reply data; `value` receives the data without it.
ZDDEVICEKIT_EXPORT EDataResult ZDParseDataStreamResult(const QByteArray &data, QByteArray &value,
                                                       EDataProtocol protocol = Protocol_7E01);

// True when the data is non-empty and ends with ACK (0x06).
ZDDEVICEKIT_EXPORT bool ZDCheckDataACK(const QByteArray &data);

// ---------------------------------------------------------------------------------------------
// Command batches

// Collects commands by tag and sub-tag and frames them.
class ZDDEVICEKIT_EXPORT ZDDataStreamMaker
{
public:
    explicit ZDDataStreamMaker(EDataProtocol protocol = Protocol_7E01);

    // Appends one sub-tag under its tag; false for an empty tag or a refused duplicate.
    bool add(const QString &tag, const QByteArray &data, const QString &subTag = QString(),
             bool allowDuplicates = false);
    // add() with the code's first and last three letters; false unless the code has 6 characters.
    bool addCmd(const QString &code, const QByteArray &data, bool allowDuplicates = false);

    // The framed batch with the prefix '@' (permanent) or '#'; empty when nothing was added.
    QByteArray toByteArray(bool permanent = true) const;
    // The command text without prefix and frame.
    QByteArray toRawData() const;

    const DataStreamTagList &tagList() const { return m_tags; }

private:
    DataStreamTagList m_tags;
    EDataProtocol m_protocol;
};

// Takes a frame (usually a device reply) apart into tags and sub-tags.
class ZDDEVICEKIT_EXPORT ZDDataStreamParser
{
public:
    ZDDataStreamParser();
    ZDDataStreamParser(const QByteArray &frame, EDataType type = DataType_Reply);

    bool isValid() const { return m_valid; }
    EDataProtocol getProtocol() const { return m_protocol; }
    const DataStreamTagList &getTagList() const { return m_tags; }

    // Parses command text that carries no frame and no prefix.
    bool setDataWithoutHeader(const QByteArray &text, EDataProtocol protocol);
    // Appends sub-tags to the tag's pair, creating it when new. Always true.
    bool addSubTags(const QString &tag, const QList<_tagDataStreamSubTag> &subTags);

    bool exists(const QString &tag, QString subTag = QString()) const;
    QStringList getAllCmds() const;
    bool getSubTags(const QString &tag, QList<_tagDataStreamSubTag> &out) const;
    bool getSubTagData(const QString &tag, const QString &subTag, _tagDataStreamSubTag &out) const;
    bool getSubTagData(const QString &code, _tagDataStreamSubTag &out) const;
    // (code, data) of one tag's sub-tags, or of every tag when `tag` is empty.
    QList<QPair<QString, QByteArray>> getSubTagDatas(const QString &tag = QString()) const;
    // Code to data; with `acknowledgedOnly`, only ACKed commands, without their status byte.
    QMap<QString, QByteArray> getTagMap(bool acknowledgedOnly = false) const;
    // The first image read-back command of the pairs that is not a lone query.
    static bool hasSpecialCmd(const QList<QPair<QString, QByteArray>> &pairs, QString &code,
                              QByteArray &data);
    // For a reply: false when a command was not acknowledged; their codes go to `failedCodes`.
    bool checkAllCmdAck(QList<QString> &failedCodes) const;
    bool setSubTagData(const QString &code, const QByteArray &data);
    bool setSubTagDatas(const QMap<QString, QByteArray> &codeData);

    QByteArray toByteArray(bool permanent = true) const;
    QByteArray toRawData() const;

private:
    bool parseDataStream();
    bool parseCmd(QList<QByteArray> &commands) const;
    void parseCommands(const QList<QByteArray> &commands);

    QByteArray m_frame;
    EDataType m_type = DataType_Reply;
    EDataProtocol m_protocol = Protocol_Raw;
    bool m_valid = false;
    DataStreamTagList m_tags;
    QMap<QString, QString> m_tagIndex;
};

// ---------------------------------------------------------------------------------------------
// Tag lists and values

// Status and data (without status byte) of one command in a tag list. The code may be passed
// whole as `tag`, with or without its prefix.
ZDDEVICEKIT_EXPORT EDataResult ZDGetDataStreamResult(const DataStreamTagList &tags, const QString &tag,
                                                     QByteArray &data, const QString &subTag = QString(),
                                                     EDataProtocol protocol = Protocol_7E01);
// The same, searched in an unparsed reply frame; meant for replies to one command.
ZDDEVICEKIT_EXPORT EDataResult ZDGetDataStreamResult(const QByteArray &reply, const QString &tag,
                                                     QByteArray &data, const QString &subTag = QString(),
                                                     EDataProtocol protocol = Protocol_7E01);
// An acknowledged command's data read by the value grammar.
ZDDEVICEKIT_EXPORT bool ZDGetDataStreamValue(const DataStreamTagList &tags, const QString &tag,
                                             const QString &subTag, _tagDataStreamSubTagValue &value);
ZDDEVICEKIT_EXPORT bool ZDGetDataStreamValue(const QMap<QString, QByteArray> &map, const QString &key,
                                             QByteArray &out);
ZDDEVICEKIT_EXPORT bool ZDCheckTagsExists(const DataStreamTagList &tags, const QString &tag,
                                          const QString &subTag = QString());
// Compares `newTags` with `current`, appending differing sub-tags to `changed` and absent ones to
// `missing`; with `update`, changed data is copied into `current`. True when nothing is missing.
ZDDEVICEKIT_EXPORT bool ZDCompareTags(const DataStreamTagList &newTags, DataStreamTagList &current,
                                      DataStreamTagList &changed, DataStreamTagList &missing,
                                      bool update);
// Stores one acknowledged command (data ending with 0x06) in the list.
ZDDEVICEKIT_EXPORT bool ZDUpdateTags(DataStreamTagList &tags, const QString &tag, const QByteArray &data,
                                     const QString &subTag = QString());
// Parses an outgoing frame: all its codes, and its image read-back command with its parameter.
ZDDEVICEKIT_EXPORT bool ZDCheckDataStreamCmd(const QByteArray &frame, QString &code, QByteArray &data,
                                             QStringList *codes = nullptr);
// Reads RANGES[_VALUES] such as 0-255|300_0:Off|1:On.
ZDDEVICEKIT_EXPORT bool ZDParseDataStreamValue(const QString &text, _tagDataStreamSubTagValue &value);
// Expands ranges into every integer they hold; refuses more than ZDMaxExpandedRangeValues in total.
ZDDEVICEKIT_EXPORT bool ZDParseRangesToInt(const QList<QPair<QVariant, QVariant>> &ranges,
                                           QList<qint64> &values);
constexpr int ZDMaxExpandedRangeValues = 65536;
// The same ranges as checked bounds, without expanding them: ZDParseRangesToInt gives exactly the
// integers of these (ranges that hold none are left out) and fails where this fails.
ZDDEVICEKIT_EXPORT bool ZDParseRangeBounds(const QList<QPair<QVariant, QVariant>> &ranges,
                                           QList<QPair<qint64, qint64>> &bounds);
// The same bounds handed to `take` (low, high) one by one, in order, without a list: for a caller
// that keeps a few values of a list of thousands. False where ZDParseRangeBounds fails, after the
// ranges before the one that failed were handed over.
ZDDEVICEKIT_EXPORT bool ZDForEachRangeBound(const QList<QPair<QVariant, QVariant>> &ranges,
                                            const std::function<void(qint64, qint64)> &take);
// Splits text such as 640W480H by unit letters.
ZDDEVICEKIT_EXPORT bool ZDSplitValues(const QString &text, const QList<QString> &keys,
                                      QList<QPair<QString, QString>> &out);

// ---------------------------------------------------------------------------------------------
// Image read-back replies

// Splits a complete reply to an image read-back command into its size part and its image bytes.
ZDDEVICEKIT_EXPORT bool ZDGetDataStreamExtendData(const QByteArray &reply, const QByteArray &code,
                                                  const QByteArray &parameter, QByteArray &sizePart,
                                                  QByteArray &image);
