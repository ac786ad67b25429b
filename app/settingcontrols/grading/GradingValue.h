#pragma once
// The code-quality grading settings as the scanner keeps them: one command value whose text is a
// JSON object written as hexadecimal digits. The object's members are setting groups; a group
// holds numbers, strings and objects of numbers and strings. Parsing turns the text into a values
// map (parameter id -> text) and a schema (the shape of the object, member order kept); composing
// writes edited values back in the schema's shape. Parameter ids join member names with "_":
// G_m for a member of a group, G_S_m one level deeper. No state; any thread.

#include <QList>
#include <QMap>
#include <QString>

struct cJSON;

// Our own numbering of the member kinds (cJSON's constants are bit flags and differ).
enum GradingJsonType { GradingOther = 0, GradingNumber = 3, GradingString = 4, GradingObject = 6 };

struct GradingNode
{
    int type = GradingOther;
    QString key;
    QString id; // empty for a nested object
    QList<GradingNode> children;
};

struct GradingValueTree
{
    QMap<QString, QString> values;
    QList<GradingNode> schema;

    void clear()
    {
        values.clear();
        schema.clear();
    }
    bool isEmpty() const { return values.isEmpty() && schema.isEmpty(); }
};

// The integer part of a number text ("2.0" and "2.7" give 2, "-2.5" gives -2), held within the
// int range; 0 for a text that is no number. Used wherever an edited text goes out as an integer,
// so a value the device reported with a decimal ("2.0") is not lost as 0.
int integerPartOf(const QString &text);

// How the program writes a number: the plain integer when it is a 32-bit integer, else fixed
// notation with one decimal, always in the C locale; 0 for a value that is not finite.
QString gradingNumberText(double value);

// Hex text (either case, other characters skipped) -> tree. False, with `out` emptied, when the
// bytes are not a JSON object; true for an empty object.
bool parseGradingValue(const QString &hexText, GradingValueTree &out);

// Fills `object` from the schema: nested objects always, leaves only when `values` holds their
// id; top-level members that are not objects are left out. `types` maps an id to the ReturnType
// of the control that shows it ("float" and "int" write numbers, no entry a string).
void composeGradingJson(cJSON *object, const QList<GradingNode> &schema, const QMap<QString, QString> &values,
                        const QMap<QString, QString> &types);
// The compact JSON text composeGradingJson builds, as UTF-8.
QByteArray composeGradingText(const QList<GradingNode> &schema, const QMap<QString, QString> &values,
                              const QMap<QString, QString> &types);
// The same as the device value: upper-case hex digits; empty only when memory runs out.
QString composeGradingValue(const QList<GradingNode> &schema, const QMap<QString, QString> &values,
                            const QMap<QString, QString> &types);

// Equal texts, or equal values maps (schemas and member order are not compared; two texts that
// both fail to parse compare as the same).
bool isSameGradingValue(const QString &a, const QString &b);
