/*
 * Converts between a hex-encoded JSON grading value and the flat values map plus schema of
 * GradingValueTree, using cJSON. Parsing passes each top-level group to readGroup. readGroup
 * writes a group's own numbers as integer text and the numbers of its nested objects with one
 * decimal, and records the member order in the schema. Composing walks that schema back through
 * composeNodes. For each leaf it looks up the id in the values map and the control's return type
 * in the types map, which decides between a number and a string. Numbers go out as raw items
 * printed by gradingNumberText.
 */
#include "settingcontrols/grading/GradingValue.h"

#include "settingcontrols/grading/JsonHandle.h"

#include <cmath>
#include <limits>

namespace {

// Arrays, booleans and null all map to GradingOther.
int gradingNodeType(const cJSON *item)
{
    if (cJSON_IsNumber(item))
        return GradingNumber;
    if (cJSON_IsString(item))
        return GradingString;
    if (cJSON_IsObject(item))
        return GradingObject;
    return GradingOther;
}

QString gradingMemberName(const cJSON *item)
{
    // A member with no name, such as the root or an array element, gives an empty text rather than
    // a null.
    return QString::fromUtf8(item->string ? item->string : "");
}

QString gradingStringText(const cJSON *item)
{
    return QString::fromUtf8(item->valuestring ? item->valuestring : "");
}

// A group's own numbers are kept as their integer part; -0 prints as 0.
QString truncatedText(double value)
{
    // Adding +0.0 turns -0 into 0, so -0.4 truncates and prints as "0", not "-0".
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(std::trunc(value) + 0.0, 'f', 0);
}

// A group that is not an object still gets a schema node but no values, and composeNodes leaves
// such top-level nodes out.
void readGroup(const cJSON *group, GradingValueTree &out)
{
    GradingNode node;
    node.type = gradingNodeType(group);
    node.key = gradingMemberName(group);
    node.id = node.key;
    if (cJSON_IsObject(group)) {
        for (const cJSON *m = group->child; m; m = m->next) {
            const QString id = node.key + QLatin1Char('_') + gradingMemberName(m);
            // Members that are neither numbers, strings nor objects are dropped from both the
            // schema and the values, so composing leaves them out.
            if (cJSON_IsNumber(m) || cJSON_IsString(m)) {
                const QString text = cJSON_IsNumber(m) ? truncatedText(m->valuedouble) : gradingStringText(m);
                node.children.append(GradingNode{gradingNodeType(m), gradingMemberName(m), id, {}});
                out.values.insert(id, text);
            } else if (cJSON_IsObject(m)) {
                // The nested object's node has no id; composeNodes reaches it only through its
                // type and recurses into its children.
                GradingNode sub{GradingObject, gradingMemberName(m), QString(), {}};
                for (const cJSON *leaf = m->child; leaf; leaf = leaf->next) {
                    if (!cJSON_IsNumber(leaf) && !cJSON_IsString(leaf))
                        continue;
                    const QString leafId = id + QLatin1Char('_') + gradingMemberName(leaf);
                    // Nested numbers keep one decimal, so 2 becomes "2.0", whereas a group's own
                    // numbers are truncated.
                    const QString text = cJSON_IsNumber(leaf)
                        ? (std::isfinite(leaf->valuedouble) ? QString::number(leaf->valuedouble, 'f', 1)
                                                            : QStringLiteral("0.0"))
                        : gradingStringText(leaf);
                    sub.children.append(GradingNode{gradingNodeType(leaf), gradingMemberName(leaf), leafId, {}});
                    out.values.insert(leafId, text);
                }
                node.children.append(sub);
            }
        }
    }
    out.schema.append(node);
}

// A number goes out as a raw item, so that we decide how it prints.
cJSON *numberItem(double value)
{
    // gradingNumberText yields only digits, a sign and a point, so toLatin1 loses nothing.
    return cJSON_CreateRaw(gradingNumberText(value).toLatin1().constData());
}

double floatOf(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    // Text that is not a number, or that gives an infinite or NaN value, is written as 0.
    return ok && std::isfinite(d) ? d : 0.0;
}

cJSON *leafItem(const GradingNode &node, const QString &text, const QMap<QString, QString> &types)
{
    // With no return type for the id, the text goes out as a string even if it was parsed as a
    // number.
    const auto type = types.constFind(node.id);
    if (type == types.cend())
        return cJSON_CreateString(text.toUtf8().constData());
    if (*type == QLatin1String("float"))
        return numberItem(floatOf(text));
    // A node parsed as a number is written as an integer for any type except "float"; a string
    // node is written as an integer only when its type is "int".
    if (*type == QLatin1String("int") || node.type == GradingNumber)
        return numberItem(integerPartOf(text));
    return cJSON_CreateString(text.toUtf8().constData());
}

void composeNodes(cJSON *object, const QList<GradingNode> &nodes, const QMap<QString, QString> &values,
                  const QMap<QString, QString> &types, bool topLevel)
{
    for (const GradingNode &node : nodes) {
        const QByteArray key = node.key.toUtf8();
        if (node.type == GradingObject) {
            cJSON *sub = cJSON_CreateObject();
            if (!sub)
                continue;
            // A nested object is written even when none of its leaves has a value, which gives an
            // empty object.
            cJSON_AddItemToObject(object, key.constData(), sub);
            composeNodes(sub, node.children, values, types, false);
            continue;
        }
        // Top-level leaves are skipped, so only object groups are composed.
        if (topLevel)
            continue;
        const auto value = values.constFind(node.id);
        // A leaf whose id is missing from the values map is left out rather than written empty.
        if (value == values.cend())
            continue;
        if (cJSON *item = leafItem(node, *value, types))
            cJSON_AddItemToObject(object, key.constData(), item);
    }
}

} // namespace

int integerPartOf(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || std::isnan(d))
        return 0;
    // The value is clamped before the cast, since converting an out-of-range double to int is
    // undefined; 1e12 gives the int maximum.
    if (d >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(std::trunc(d));
}

QString gradingNumberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // A whole value within the 32-bit range prints without a decimal, so 45.0 gives "45". Anything
    // else gets one decimal: 0.5 gives "0.5", and 3e9, being out of range, gives "3000000000.0".
    if (value == std::trunc(value) && value >= double(std::numeric_limits<qint32>::min())
        && value <= double(std::numeric_limits<qint32>::max()))
        return QString::number(qint32(value));
    return QString::number(value, 'f', 1);
}

bool parseGradingValue(const QString &hexText, GradingValueTree &out)
{
    out.clear();
    // fromHex skips characters that are not hex digits, so an empty or non-hex text yields no
    // bytes and returns false.
    const QByteArray json = QByteArray::fromHex(hexText.toLocal8Bit());
    if (json.isEmpty())
        return false;
    const CJsonPtr root = parseJsonBytes(json);
    if (!root || !cJSON_IsObject(root.get()))
        return false;
    // Each top-level member, object or not, adds one schema node in document order.
    for (const cJSON *group = root->child; group; group = group->next)
        readGroup(group, out);
    return true;
}

void composeGradingJson(cJSON *object, const QList<GradingNode> &schema, const QMap<QString, QString> &values,
                        const QMap<QString, QString> &types)
{
    if (object)
        composeNodes(object, schema, values, types, true);
}

QByteArray composeGradingText(const QList<GradingNode> &schema, const QMap<QString, QString> &values,
                              const QMap<QString, QString> &types)
{
    const CJsonPtr root(cJSON_CreateObject());
    if (!root)
        return QByteArray();
    composeGradingJson(root.get(), schema, values, types);
    return printJsonCompact(root.get());
}

QString composeGradingValue(const QList<GradingNode> &schema, const QMap<QString, QString> &values,
                            const QMap<QString, QString> &types)
{
    // The digits are upper case; parseGradingValue accepts either case, so a case difference alone
    // makes no difference to isSameGradingValue.
    return QString::fromLatin1(composeGradingText(schema, values, types).toHex().toUpper());
}

bool isSameGradingValue(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    GradingValueTree ta;
    GradingValueTree tb;
    // The results are ignored: a text that fails to parse leaves an empty map, so it equals
    // another unparsable text or an empty object.
    parseGradingValue(a, ta);
    parseGradingValue(b, tb);
    return ta.values == tb.values;
}
