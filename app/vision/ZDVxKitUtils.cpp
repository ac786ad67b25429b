/*
 * Reads a tool function's parameter lists and the descriptions of its complex parameters through
 * the kit's C interface, then turns them into a property description. The kit writes only into
 * char buffers handed to it, so every buffer is a zeroed, fixed-size text taken from a pool that
 * frees itself on return, and every count it reports is clamped before use. getVxKitPropertyInfo
 * first calls getVxKitFunctionParams. Simple inputs become items of one group through
 * parsePropertyItem. Each complex input is queried for its own records, which parsePropertyDesc
 * turns into one group per parameter. Both parsers map kit types to control names through the
 * lookup functions at the end.
 */
#include "vision/ZDVxKitUtils.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "controls/ZDPropertyInfo.h"
#include "device/ZDDeviceResource.h"

#include "vxKit.h"

#include <QDebug>

#include <cstring>
#include <vector>

namespace {

// The kit's own caps from vxKit.h: bytes per text, function slots, texts per slot and description
// records; all buffers below are sized from these, never from a caller's capacity.
constexpr size_t kVxText = VXKIT_TEXT_BYTES;
constexpr size_t kVxSlots = VXKIT_FUNCTION_SLOTS;
constexpr size_t kVxSlotTexts = VXKIT_SLOT_TEXTS;
constexpr size_t kVxRecords = VXKIT_PROPERTY_RECORDS;
constexpr int kVxExpandLimit = 50; // larger parameter sets start collapsed

// Zeroed text buffers in one block; freed with the object on every path.
class VxTextPool
{
public:
    // Every text starts as all zero bytes, so a buffer the kit leaves untouched reads back as an
    // empty string, and at(i) addresses the i-th buffer of kVxText bytes.
    explicit VxTextPool(size_t count) : m_bytes(count * kVxText, '\0') {}
    char *at(size_t i) { return m_bytes.data() + i * kVxText; }

private:
    std::vector<char> m_bytes;
};

// A kit text: at most the buffer, up to its first zero.
QString vxText(const char *buffer)
{
    // Null comes from output slots past their third text, which are never given a buffer, and
    // reads as empty.
    if (!buffer)
        return QString();
    return QString::fromUtf8(buffer, int(strnlen(buffer, kVxText)));
}

// Keeps a kit count inside 0..cap before it indexes a table: with a cap of 10, -3 gives 0 and 12
// gives 10.
int vxClamp(int count, size_t cap)
{
    return count < 0 ? 0 : (size_t(count) > cap ? int(cap) : count);
}

// When the package lookup finds nothing, the composed path is returned anyway, so the caller
// always gets a path to hand to the kit.
QString vxLanguagePath(const QString &kitDir, const QString &language, const QString &file)
{
    const QString found = findPackagePath(kitDir, {QStringLiteral("vxkit"), language, file});
    return found.isEmpty() ? QStringLiteral("%1/vxkit/%2/%3").arg(kitDir, language, file) : found;
}

} // namespace

namespace ZDVxKitUtils {

bool paramFilePaths(const QString &kitDir, const QString &label, QString &functionParamsPath,
                    QString &descriptionPath)
{
    // The label plays no part in choosing the files; only the current language does.
    Q_UNUSED(label)
    const QString language = ZDSettings::instance()->language();
    functionParamsPath = vxLanguagePath(kitDir, language, QStringLiteral("function_params.json"));
    descriptionPath = vxLanguagePath(kitDir, language, QStringLiteral("vxParams_description.json"));
    return true;
}

bool getVxKitFunctionParams(const QString &kitDir, const QString &functionName, const QString &label,
                            VxKitParamList &inputs, VxKitParamList &outputs, unsigned capacity)
{
    // The kit writes at most its own caps; callers' capacities above or below those change nothing.
    Q_UNUSED(capacity)
    qDebug() << "***VXKit*** getVxKitFunctionParams start!" << functionName << label;
    QString functionParamsPath;
    QString descriptionPath;
    paramFilePaths(kitDir, label, functionParamsPath, descriptionPath);

    // Both tables are flat: slot s, text t sits at s * kVxSlotTexts + t, which is how the
    // read-back below indexes them.
    std::vector<char *> inputTable(kVxSlots * kVxSlotTexts, nullptr);
    std::vector<char *> outputTable(kVxSlots * kVxSlotTexts, nullptr);
    VxTextPool inputTexts(kVxSlots * kVxSlotTexts);
    // Outputs get only three texts per slot (type, id, name); the remaining entries of each output
    // slot stay null.
    VxTextPool outputTexts(kVxSlots * 3);
    VxTextPool recordTexts(12);
    for (size_t i = 0; i < kVxSlots * kVxSlotTexts; ++i)
        inputTable[i] = inputTexts.at(i);
    for (size_t slot = 0; slot < kVxSlots; ++slot)
        for (size_t t = 0; t < 3; ++t)
            outputTable[slot * kVxSlotTexts + t] = outputTexts.at(slot * 3 + t);

    // The twelve record pointers below are bound to their own buffers, so the kit can fill the
    // condition and loop descriptions alongside the lists.
    FunctionParamsInfo info{};
    info.inputs = inputTable.data();
    info.outputs = outputTable.data();
    char **fields[] = {&info.condition_dep_type, &info.data_type,     &info.type_int,       &info.type_float,
                       &info.type_char_star,     &info.left_dep_type, &info.right_dep_type, &info.logic_type,
                       &info.logic_op,           &info.counter_type,  &info.timer_type,     &info.condition_type};
    for (size_t i = 0; i < 12; ++i)
        *fields[i] = recordTexts.at(i);

    const QByteArray pathBytes = functionParamsPath.toUtf8();
    const QByteArray nameBytes = functionName.toUtf8();
    // Only a zero result is read back; otherwise nothing is appended and the result depends only
    // on what inputs already held, because maps are appended, not assigned.
    if (vxGetFunctionParamsInfos(pathBytes.constData(), nameBytes.constData(), &info) == 0) {
        // The input count is clamped to the slot cap, so a count the kit reports above what was
        // allocated never indexes past the tables.
        const int inputCount = vxClamp(info.inputCount, kVxSlots);
        for (int i = 0; i < inputCount; ++i) {
            char **slot = inputTable.data() + size_t(i) * kVxSlotTexts;
            inputs.append({{QStringLiteral("type"), vxText(slot[0])},
                           {QStringLiteral("id"), vxText(slot[1])},
                           {QStringLiteral("name"), vxText(slot[2])},
                           {QStringLiteral("type_enum"), vxText(slot[3])},
                           {QStringLiteral("is_complex"), vxText(slot[4])}});
        }
        const int outputCount = vxClamp(info.outputCount, kVxSlots);
        for (int i = 0; i < outputCount; ++i) {
            char **slot = outputTable.data() + size_t(i) * kVxSlotTexts;
            outputs.append({{QStringLiteral("type"), vxText(slot[0])},
                            {QStringLiteral("id"), vxText(slot[1])},
                            {QStringLiteral("name"), vxText(slot[2])}});
        }
        // The condition map is appended only when the kit filled data_type. Like the loop map
        // below, it has no "id" or "name", so parsePropertyItem rejects it and
        // getVxKitPropertyInfo only logs it.
        if (!vxText(info.data_type).isEmpty())
            inputs.append({{QStringLiteral("data_type"), vxText(info.data_type)},
                           {QStringLiteral("type_int"), vxText(info.type_int)},
                           {QStringLiteral("type_float"), vxText(info.type_float)},
                           {QStringLiteral("type_char_star"), vxText(info.type_char_star)},
                           {QStringLiteral("left_dep_type"), vxText(info.left_dep_type)},
                           {QStringLiteral("right_dep_type"), vxText(info.right_dep_type)},
                           {QStringLiteral("logic_type"), vxText(info.logic_type)},
                           {QStringLiteral("logic_op!"), vxText(info.logic_op)}});
        // The loop map is added when counter_type is set, independently of the condition map, so a
        // function can add zero, one or two extra maps.
        if (!vxText(info.counter_type).isEmpty())
            inputs.append({{QStringLiteral("counter_type"), vxText(info.counter_type)},
                           {QStringLiteral("timer_type"), vxText(info.timer_type)},
                           {QStringLiteral("condition_type"), vxText(info.condition_type)}});
    }
    qDebug() << "***VXKit*** getVxKitFunctionParams end!" << functionName << label;
    return !inputs.isEmpty();
}

_tagZDPropertyInfo *getVxKitPropertyInfo(const QString &kitDir, const QString &functionName, const QString &label,
                                         unsigned capacity)
{
    Q_UNUSED(capacity) // the kit's cap of records is allocated whatever the caller names
    qDebug() << "***VXKit*** getVxKitPropertyInfo start!" << functionName << label;
    QString functionParamsPath;
    QString descriptionPath;
    paramFilePaths(kitDir, label, functionParamsPath, descriptionPath);

    VxKitParamList inputs;
    VxKitParamList outputs;
    // The lists are fetched again here because the input names, ids and complex flags drive the
    // grouping below; a function without inputs gives no description at all.
    if (!getVxKitFunctionParams(kitDir, functionName, label, inputs, outputs, kVxSlots))
        return nullptr;

    // Page and groups are plain new objects; each one that ends up empty is deleted before
    // returning, and whatever survives passes to the caller inside the returned description.
    auto *page = new _tagZDPropertyPage;
    page->id = functionName;
    page->displayName = functionName;
    auto *inputGroup = new _tagZDPropertyGroup;
    inputGroup->id = QStringLiteral("vxKitInputs");
    inputGroup->displayName = translateText(QStringLiteral("#IDS_BaseSettings"));
    inputGroup->expand = true;
    inputGroup->expandSet = true;

    const QByteArray descriptionBytes = descriptionPath.toUtf8();
    const QByteArray paramsBytes = functionParamsPath.toUtf8();
    for (const QMap<QString, QString> &input : inputs) {
        // Anything not flagged exactly "true" as complex, including the condition and loop maps,
        // goes to the simple group.
        if (input.value(QStringLiteral("is_complex")) != QLatin1String("true")) {
            if (_tagZDPropertyItem *item = parsePropertyItem(input))
                inputGroup->items.append(item);
            else
                qDebug() << "ZDVxKitUtils...parsePropertyItem fail!" << input;
            continue;
        }
        // Each complex input gets a fresh table of kVxRecords records with 15 texts each, so no
        // text from the previous parameter can carry over.
        std::vector<PropertyDescInfo> table(kVxRecords);
        VxTextPool texts(kVxRecords * 15);
        for (size_t r = 0; r < kVxRecords; ++r) {
            PropertyDescInfo &d = table[r];
            char **textSlots[] = {&d.id,  &d.type, &d.father, &d.dispName, &d.ctrlType,  &d.moType,  &d.min, &d.max,
                              &d.step, &d.limit, &d.condition, &d.defaultVal, &d.pair, &d.usrData, &d.tips};
            for (size_t t = 0; t < 15; ++t)
                *textSlots[t] = texts.at(r * 15 + t);
            d.level = 0;
            d.visible = 0;
        }
        int count = 0;
        const QByteArray id = input.value(QStringLiteral("id")).toUtf8();
        // The kit reads both files and fills records for the one parameter id, reporting how many
        // through count.
        const int result =
            vxGetPellarinInfoNloh(descriptionBytes.constData(), paramsBytes.constData(), id.constData(), &count, table.data());
        // The count is clamped before the test, so a negative count ends up 0 and the parameter is
        // skipped like a failed call.
        count = vxClamp(count, kVxRecords);
        if (result != 0 || count <= 0)
            continue;
        qDebug() << "******************" << functionName << "*********************";
        auto *group = new _tagZDPropertyGroup;
        group->id = input.value(QStringLiteral("id"));
        group->displayName = input.value(QStringLiteral("name"));
        group->expandSet = true;
        // For example, a parameter with 30 records opens expanded and one with 80 opens collapsed.
        group->expand = count <= kVxExpandLimit;
        for (int i = 0; i < count; ++i) {
            const PropertyDescInfo &d = table[size_t(i)];
            if (_tagZDPropertyItem *item = parsePropertyDesc(d)) {
                group->items.append(item);
                continue;
            }
            qDebug() << "id:" << vxText(d.id) << "dispName:" << vxText(d.dispName) << "ctrlType:" << vxText(d.ctrlType)
                     << "moType:" << vxText(d.moType) << "type:" << vxText(d.type) << "min:" << vxText(d.min)
                     << "max:" << vxText(d.max) << "step:" << vxText(d.step) << "defaultVal:" << vxText(d.defaultVal)
                     << "usrData:" << vxText(d.usrData) << "limit:" << vxText(d.limit) << "tips:" << vxText(d.tips)
                     << "visible:" << d.visible << "condition:" << vxText(d.condition);
        }
        // A group whose records all failed to convert is dropped instead of showing as an empty
        // heading.
        if (group->items.isEmpty())
            delete group;
        else
            page->groups.append(group);
        qDebug() << "------------------" << functionName << "---------------------";
    }
    // The simple group is prepended, so it always comes before the complex groups, whatever order
    // the inputs had.
    if (inputGroup->items.isEmpty())
        delete inputGroup;
    else
        page->groups.prepend(inputGroup);
    qDebug() << "***VXKit*** getVxKitPropertyInfo end!" << functionName << label;

    // With no group left, both the page and the description are withheld, and the caller gets
    // null.
    if (page->groups.isEmpty()) {
        delete page;
        return nullptr;
    }
    auto *info = new _tagZDPropertyInfo;
    info->method = functionName;
    info->pages.append(page);
    return info;
}

_tagZDPropertyItem *parsePropertyItem(const QMap<QString, QString> &input)
{
    // Complex inputs are refused here as well, so this parser also works when called outside
    // getVxKitPropertyInfo.
    if (!input.contains(QStringLiteral("id")) || !input.contains(QStringLiteral("name"))
        || input.value(QStringLiteral("is_complex"), QString()) == QLatin1String("true"))
        return nullptr;
    const QString controlType =
        inputControlTypeOf(input.value(QStringLiteral("type")), input.value(QStringLiteral("type_enum")));
    if (controlType.isEmpty())
        return nullptr;
    auto *item = new _tagZDPropertyItem;
    item->returnType = input.value(QStringLiteral("type"));
    item->id = input.value(QStringLiteral("id"));
    item->displayName = input.value(QStringLiteral("name"));
    item->controlType = controlType;
    // Output check boxes start unchecked as "0", both as default and as current value.
    if (controlType == QLatin1String("VxKitCheckBox")) {
        item->defaultValue = QStringLiteral("0");
        item->value = QStringLiteral("0");
    }
    // Every key except id and name, such as type, type_enum and is_complex, is kept under the
    // "vxKitInputs" attribute so the control can read the raw kit data.
    QVariantMap rest;
    for (auto it = input.cbegin(); it != input.cend(); ++it)
        if (it.key() != QLatin1String("id") && it.key() != QLatin1String("name"))
            rest.insert(it.key(), it.value());
    if (!rest.isEmpty())
        item->attributes.insert(QStringLiteral("vxKitInputs"), rest);
    return item;
}

_tagZDPropertyItem *parsePropertyDesc(const PropertyDescInfo &desc)
{
    // The kit buffers could be null only if a caller built the record without them; such a record
    // yields no item.
    if (!desc.id || !desc.dispName || !desc.ctrlType)
        return nullptr;
    const QString controlType = controlTypeOf(vxText(desc.ctrlType));
    if (controlType.isEmpty())
        return nullptr;
    auto *item = new _tagZDPropertyItem;
    item->controlType = controlType;
    item->id = vxText(desc.id);
    item->displayName = vxText(desc.dispName);
    item->visible = desc.visible != 0;
    // Visible records show at level 1 and hidden ones at level 2; the value starts as the default.
    item->showLevel = desc.visible != 0 ? 1 : 2;
    item->toolTip = vxText(desc.tips);
    item->stringList = vxText(desc.usrData);
    item->defaultValue = vxText(desc.defaultVal);
    item->value = item->defaultValue;
    item->flags = vxText(desc.father);

    QVector<_tagZDTriggerLink> links;
    // The condition text is split on ":" into links that must all match; an empty or unparsable
    // condition adds no trigger group.
    if (parseTriggerLinks(vxText(desc.condition), links, QStringLiteral(":"))) {
        _tagZDTriggerGroup group;
        group.matchAll = true;
        group.links = links;
        item->triggers.addGroup(group);
    }
    // Only limits the kit actually filled become attributes, so an empty Minimum never overrides a
    // control's own range.
    const std::pair<const char *, const char *> attributes[] = {
        {"Minimum", desc.min}, {"Maximum", desc.max}, {"Step", desc.step}, {"Limit", desc.limit}, {"moType", desc.moType}};
    for (const auto &a : attributes) {
        const QString text = vxText(a.second);
        if (!text.isEmpty())
            item->attributes.insert(QLatin1String(a.first), text);
    }
    // Multi-line path text and colour ranges are laid out vertically.
    if (controlType == QLatin1String("TextEdit") || controlType == QLatin1String("ColorRange"))
        item->attributes.insert(QStringLiteral("Layout"), QStringLiteral("VLayout"));
    return item;
}

QString controlTypeOf(const QString &kitControlType)
{
    // Two kit types, vxPoint and vxPoint2i, share the Point control; lookup is an exact,
    // case-sensitive match.
    static const std::pair<const char *, const char *> table[] = {
        {"vxSpinBox", "SpinBox"},
        {"vxDSpinBox", "DoubleSpinBox"},
        {"vxComboBox", "ComboBox"},
        {"vxLineEdit", "LineEdit"},
        {"vxLineEditPath", "TextEdit"},
        {"vxMinMax", "RangeBox"},
        {"vxDMinMax", "DoubleRangeBox"},
        {"vxPoint", "Point"},
        {"vxColorRangeParams", "ColorRange"},
        {"vxLine", "Line"},
        {"vxPoint2i", "Point"},
        {"vxRectangleBox", "VxRectangleBox"},
        {"vxKsize", "Size"},
        {"vxToggle", "ToggleButton"},
        {"vxModel", "VxKitModel"},
        {"vxSendTC", "VxKitSendTC"},
    };
    // An unknown kit type is logged and gives an empty name, which makes parsePropertyDesc return
    // null for that record.
    for (const auto &entry : table)
        if (kitControlType == QLatin1String(entry.first))
            return QLatin1String(entry.second);
    qDebug() << "***###*** VxKitCtrlType:" << kitControlType;
    return QString();
}

QString inputControlTypeOf(const QString &type, const QString &typeEnum)
{
    // Type checks come before type_enum checks, so a VX_IMAGE_INFO input is an edit field even
    // when its type_enum is vxKitOutPut.
    if (type == QLatin1String("VX_IMAGE_INFO"))
        return QStringLiteral("VxKitInputEdit");
    if (type == QLatin1String("vxBenchMarkRslts"))
        return QStringLiteral("VxKitBenchMarkToggle");
    if (typeEnum == QLatin1String("vxKitOutPut"))
        return QStringLiteral("VxKitCheckBox");
    if (typeEnum == QLatin1String("vxKitTmpl"))
        return QStringLiteral("VxKitTmpl");
    // Every other input falls back to an edit field, so this never returns empty; the fallback is
    // only logged.
    const QString result = QStringLiteral("VxKitInputEdit");
    qDebug() << "***###*** VxKitInputType:" << type << result;
    return result;
}

} // namespace ZDVxKitUtils
