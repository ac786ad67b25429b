#pragma once
// The AI OCR service's descriptions as a device reports them, each a Base64-encoded JSON text:
// the OCR types with their parameters (value range of "SOPQAO", default of the OCR parameter
// command), one OCR parameter value (current value of that command) and the SOP database (value
// range of "SOPQDB"). Member names are found in any letter case. Parameter Ids join the type name
// and member names with "_". Records own their children; GUI thread or one thread per record.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct cJSON;

// Our own numbering of the member kinds (cJSON's constants are bit flags and differ).
enum OCRJsonType { OCROther = 0, OCRNumber = 3, OCRString = 4, OCRObject = 6 };

struct OCRParamNode
{
    int type = OCROther;
    QString key;
    QString id; // empty for a group
    QList<OCRParamNode> children;
};

struct OCRTypeConfig
{
    QString name;
    QMap<QString, QString> values;
    QList<OCRParamNode> tree;

    // Reads a type object ("type_name") or, fromValue, a parameter value ("ocrtype"). False when
    // "user_config" is missing or no object.
    bool parseJson(cJSON *object, bool fromValue);
    bool fromValueText(const QString &text);
    // The parameter value text of this type's parameters taken from `values`: Base64 of
    // {"ocrtype":name,"user_config":{...}}; numbers where the return type is "int" or the member
    // is a number (given a return type), strings otherwise.
    QString toValueText(const QMap<QString, QString> &values, const QMap<QString, QString> &returnTypes,
                        const QString &name) const;
};

struct SOPEntry
{
    QString name;
    QString displayName;
    QString data;
    QString unitKey;
    QString globalData;
    QStringList editable;
    bool customAttrEditable = false;
    int maxRepeats = 1;
};

struct SOPGroup
{
    SOPGroup() = default;
    explicit SOPGroup(const QString &groupName) : name(groupName) {}
    ~SOPGroup();
    SOPGroup(const SOPGroup &) = delete;
    SOPGroup &operator=(const SOPGroup &) = delete;

    QString name;
    QList<SOPEntry *> entries;

    bool parseJson(cJSON *root, cJSON *globalConfig);
};

class OCRServiceInfo
{
public:
    OCRServiceInfo();
    ~OCRServiceInfo();
    OCRServiceInfo(const OCRServiceInfo &) = delete;
    OCRServiceInfo &operator=(const OCRServiceInfo &) = delete;

    bool parseOcrTypes(const QString &text);
    bool parseSopDatabase(const QString &text);
    QString ocrTypeNumber(const QString &name) const;
    QString ocrTypeName(const QString &number) const;
    OCRTypeConfig *findOcrType(const QString &name) const;
    SOPEntry *findSopEntry(const QString &key) const;

    QList<OCRTypeConfig *> types;
    QMap<QString, QString> paramValues;
    QMap<QString, QString> typeNumbers;
    QMap<QString, QString> paramTypeNumbers;
    QString typeKey = QStringLiteral("ocrtype");
    QList<SOPGroup *> sopGroups;
    int sopRowLimit = 2;
};

// True when both texts decode to equal parameter maps (two texts that do not decode are equal).
bool sameOcrValue(const QString &a, const QString &b);
// The names of the units that carry "customAttrJson", without repeats, sorted, joined by "\n".
QString sopUnitKey(cJSON *units);
// Base64 text -> its bytes; the JSON readers share it.
QByteArray decodeOcrBase64(const QString &text);
