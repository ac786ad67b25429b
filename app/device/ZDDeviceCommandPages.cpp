// Setting pages filled from the device, and the page files read as a catalogue of commands.
// GUI thread only (the pages are built there); the tag lists are read under the model's lock.

#include "device/ZDDeviceCommand.h"

#include "device/ConfigLib.h"
#include "device/LayoutConditions.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDDeviceResource.h"
#include "device/DeviceHooks.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyReader.h"

#include "ZDCatalogPages.h"
#include "ZDDataStreamCodec.h"

#include <QDebug>

#include <algorithm>
#include <set>

namespace {

// Attribute key that keeps a group's or item's entry on a filled page even when the device reports
// nothing for it.
const QString kFixed = QStringLiteral("Fixed");

// The data of a code in a tag list as ZDGetDataStreamResult finds it (the first sub-tag of that
// name within the last pair of its tag that has one), compared in place: a page asks each list
// once per item, and a device may report thousands of commands.
const QByteArray *findCode(const DataStreamTagList &tags, const QString &cmd)
{
    // Reads six characters of cmd without checking its size, and fillListValue only calls it with
    // exactly six. For "ABCDEF" the tag must be "ABC" and the sub-tag "DEF".
    const QChar *code = cmd.constData();
    const QByteArray *found = nullptr;
    for (const auto &pair : tags) {
        if (pair.first.size() != 3 || !std::equal(code, code + 3, pair.first.constData()))
            continue;
        for (const _tagDataStreamSubTag &sub : pair.second) {
            if (sub.name.size() == 3 && std::equal(code + 3, code + 6, sub.name.constData())) {
                found = &sub.data;
                // Leaves only the inner loop, so a later pair holding the code replaces an earlier
                // find.
                break;
            }
        }
    }
    return found;
}
// Control type that, like a Fixed item, is kept with its default value when the device has no
// value for it.
const QString kPanel = QStringLiteral("Panel");

// Tool tip classes of the control types: which of range and default the tip shows.
enum class TipClass { Nothing, ChoiceDefault, CustomRange, Both };

// Matches are exact and case-sensitive, and any type not listed, an empty one included, shows both
// range and default.
TipClass tipClassOf(const QString &controlType)
{
    static const QStringList nothing = {QStringLiteral("Button"), QStringLiteral("ButtonGroup"),
                                        QStringLiteral("AIOCR"), QStringLiteral("AIOCR_CAO")};
    static const QStringList choices = {QStringLiteral("ComboBox"), QStringLiteral("ToggleButton"),
                                        QStringLiteral("Radio")};
    if (nothing.contains(controlType))
        return TipClass::Nothing;
    if (choices.contains(controlType))
        return TipClass::ChoiceDefault;
    if (controlType == QLatin1String("COMBOBOXCUSTOM"))
        return TipClass::CustomRange;
    return TipClass::Both;
}

// Types whose changed value reads as it is; the others show the text of the chosen option.
bool showsRawValue(const QString &controlType)
{
    // fillCmdDisplayInfo keeps the changed value as it is for these types and maps every other
    // type through displayText.
    static const QStringList raw = {QStringLiteral("SpinBox"),      QStringLiteral("HexEdit"),
                                    QStringLiteral("SpinSlider"),   QStringLiteral("Ipv4"),
                                    QStringLiteral("DoubleSpinBox"), QStringLiteral("DoubleSlider"),
                                    QStringLiteral("AIOCR"),        QStringLiteral("AIOCR_CAO")};
    return raw.contains(controlType);
}

bool isFixed(const _tagZDPropertyGroup *group, const _tagZDPropertyItem *item)
{
    // Either level carrying the attribute is enough; its value is not read.
    return group->attributes.contains(kFixed) || item->attributes.contains(kFixed);
}

ZDParamValue defaultParam(const _tagZDPropertyItem *item)
{
    ZDParamValue v;
    v.value = item->defaultValue;
    v.type = item->returnType;
    v.flags = item->flags;
    return v;
}

QStringList codesOf(const DataStreamTagList &tags)
{
    // Each sub-tag gives one code, its tag name followed by its own name, so tag "ABC" with
    // sub-tags "DEF" and "GHI" gives "ABCDEF" and "ABCGHI". A code under two pairs appears twice.
    QStringList out;
    for (const auto &pair : tags)
        for (const _tagDataStreamSubTag &sub : pair.second)
            out << pair.first + sub.name;
    return out;
}

} // namespace

const QStringList &ZDDeviceCommand::catalogPages()
{
    // Built once on the first call from ZDCatalog::kPageNames, in that order; the language
    // initialises the static once even if two threads make the first call.
    static const QStringList pages = [] {
        QStringList names;
        for (const char *page : ZDCatalog::kPageNames)
            names << QString::fromLatin1(page);
        return names;
    }();
    return pages;
}

// ---------------------------------------------------------------------------------------------
// Loading and filling

_tagZDPropertyInfo *ZDDeviceCommand::loadPageRaw(const QString &page, const QString &pageFilter)
{
    // Null when there is no connector or its resource is gone. The caller owns a non-null result
    // and deletes it.
    if (!m_connector)
        return nullptr;
    const QPointer<ZDDeviceResource> resource = m_connector->deviceResource();
    return resource ? resource->loadPage(page, pageFilter) : nullptr;
}

_tagZDPropertyInfo *ZDDeviceCommand::loadPage(const QString &page, ZDParamTree *out, const QString &pageFilter,
                                              ConfigLib *lib)
{
    _tagZDPropertyInfo *info = loadPageRaw(page, pageFilter);
    if (!info)
        return nullptr;
    fillPageValues(info, out, lib);
    // fillPageValues has already pruned every item the device does not report. A page file left
    // with nothing is freed and reads as unavailable, so a non-null return always has at least one
    // page.
    if (info->pages.isEmpty()) {
        delete info;
        return nullptr;
    }
    return info;
}

QByteArray ZDDeviceCommand::fillListValue(List which, const QString &cmd) const
{
    // Codes are a three-character tag plus a three-character sub-tag. Any other length gives a
    // null array without taking the lock.
    if (cmd.size() != 6)
        return QByteArray();
    QByteArray value;
    {
        // The lock covers both the lookup and the parse, since data points into the list it
        // guards.
        std::lock_guard<std::mutex> lock(m_lock);
        const QByteArray *data = findCode(list(which), cmd);
        // A missing code or a reply other than an ACK gives a null array.
        if (!data || ZDParseDataStreamResult(*data, value) != DataResult_ACK)
            return QByteArray();
    }
    // A reported but empty value becomes a non-null empty array, so callers can tell "reported,
    // empty" (isNull false) from "not reported" (isNull true).
    return value.isNull() ? QByteArray("", 0) : value;
}

bool ZDDeviceCommand::fillPageValues(_tagZDPropertyInfo *info, ZDParamTree *out, ConfigLib *lib)
{
    if (!info)
        return false;
    ZDParamTree scratch;
    ZDParamTree &tree = out ? *out : scratch;

    // Runs backwards so that removing index i leaves the indexes still to visit unchanged. With
    // out null the pruning still happens and the values go to scratch.
    for (int p = info->pages.size() - 1; p >= 0; --p) {
        _tagZDPropertyPage *page = info->pages.at(p);
        ZDParamGroups pageValues;
        for (int g = page->groups.size() - 1; g >= 0; --g) {
            _tagZDPropertyGroup *group = page->groups.at(g);
            ZDParamMap groupValues;
            for (int i = group->items.size() - 1; i >= 0; --i) {
                _tagZDPropertyItem *item = group->items.at(i);
                ZDParamValue v;
                bool keep = false;
                // Images and labels have no value of their own. They are kept when any linked code
                // has a non-empty default, a label then taking its page default and an image an
                // empty value. Unbound ones survive only as Fixed and add no value.
                if (item->controlType == QLatin1String("IMAGE") || item->controlType == QLatin1String("Label")) {
                    bool bound = false;
                    for (const QString &link : item->triggers.linkNames)
                        bound = bound || !fillListValue(List::Default, link).isEmpty();
                    if (bound && item->controlType == QLatin1String("Label")) {
                        groupValues.insert(item->id, defaultParam(item));
                        keep = true;
                    } else if (bound) {
                        groupValues.insert(item->id, v);
                        keep = true;
                    } else {
                        keep = isFixed(group, item);
                    }
                } else if (fillItemValue(item, &v, lib)) {
                    groupValues.insert(item->id, v);
                    keep = true;
                } else if (isFixed(group, item) || item->controlType == kPanel) {
                    groupValues.insert(item->id, defaultParam(item));
                    keep = true;
                }
                // Items that are neither reported nor kept are freed here, since the info owns
                // them.
                if (!keep) {
                    group->items.remove(i);
                    delete item;
                }
            }
            // A group with items but no values (a Fixed unbound label, say) stays on the page but
            // gets no entry in the tree; pages below follow the same rule.
            if (group->items.isEmpty()) {
                page->groups.remove(g);
                delete group;
            } else if (!groupValues.isEmpty()) {
                pageValues.insert(group->id, groupValues);
            }
        }
        if (page->groups.isEmpty()) {
            info->pages.remove(p);
            delete page;
        } else if (!pageValues.isEmpty()) {
            tree.insert(page->id, pageValues);
        }
    }
    // True for any non-null info, even if every page was removed.
    return true;
}

bool ZDDeviceCommand::readItemTexts(const QString &cmd, QString &rangeText, QString &defaultText,
                                    QString &currentText, ConfigLib *lib)
{
    // found turns true for any reported text, an empty one included, since the tests are on
    // isNull.
    bool found = false;
    const QByteArray range = fillListValue(List::Range, cmd);
    if (!range.isNull()) {
        rangeText = QString::fromUtf8(range);
        found = true;
    }
    const QByteArray def = fillListValue(List::Default, cmd);
    if (!def.isNull()) {
        defaultText = QString::fromUtf8(def);
        found = true;
    }
    QVariant fromLib;
    // A value held by the library replaces the device's current value and makes the item count as
    // found, even with no range or default. Example: a code with only a device default "3" and no
    // library gives defaultText "3", leaves currentText unchanged, and returns true.
    if (lib && lib->value(cmd, fromLib)) {
        currentText = fromLib.toString();
        return true;
    }
    const QByteArray current = fillListValue(List::Current, cmd);
    if (!current.isNull()) {
        currentText = QString::fromUtf8(current);
        found = true;
    }
    return found;
}

bool ZDDeviceCommand::fillItemValue(_tagZDPropertyItem *item, ZDParamValue *out, ConfigLib *lib)
{
    if (!item)
        return false;
    const QString event = item->attribute(QStringLiteral("showEvent")).toString();
    // Items hidden by a disabled show event are not filled, so fillPageValues drops them unless
    // they are Fixed or a panel.
    if (!event.isEmpty() && !LayoutConditions::instance()->isEventEnabled(event))
        return false;

    QString range, def, current;
    if (!readItemTexts(item->id, range, def, current, lib)) {
        // Only a 1D2DEdit item with nothing reported falls back to a sub-page named by its id. Its
        // filled values become JSON text in current, while range and def stay empty, so no limit
        // or tip is added.
        if (item->controlType != QLatin1String("1D2DEdit") || !m_connector)
            return false;
        const QPointer<ZDDeviceResource> resource = m_connector->deviceResource();
        // A sub-page already being filled (one naming itself, or a circle of them) is unknown
        // here rather than filled again without end. The chain is per thread: an import fills
        // display texts on the worker while the GUI thread may be filling a page.
        thread_local QSet<QString> subPagesFilling;
        if (!resource || subPagesFilling.contains(item->id))
            return false;
        _tagZDPropertyInfo *sub = resource->loadPage(item->id, QString());
        if (!sub)
            return false;
        // Marked only around the fill, so a later sibling naming the same sub-page is still
        // filled.
        subPagesFilling.insert(item->id);
        ZDParamTree subValues;
        fillPageValues(sub, &subValues, nullptr);
        subPagesFilling.remove(item->id);
        // A sub-page left with nothing the device reports counts as unknown.
        const bool empty = sub->pages.isEmpty();
        delete sub;
        if (empty)
            return false;
        paramsToJsonText(subValues, current);
    }

    QVariant loaded;
    // The item shows the library's loaded value when the library has the code, otherwise the
    // current text. out below may carry a different value.
    if (lib && lib->contains(item->id)) {
        lib->loadedValue(item->id, loaded);
        item->value = QVariant(loaded.toString());
    } else
        item->value = QVariant(current);

    const TipClass tip = tipClassOf(item->controlType);
    // The tip always starts with the code; range and default are appended as "  <label>:<text>".
    item->toolTip = item->id;
    if (!range.isEmpty()) {
        // The limit keeps the whole range, whatever the tip shows.
        item->limit = range;
        QString shown;
        if (tip == TipClass::Both)
            shown = range;
        else if (tip == TipClass::CustomRange)
            shown = range.section(QLatin1Char('_'), 0, 0);
        if (!shown.isEmpty())
            item->toolTip += QStringLiteral("  %1:%2").arg(translateText(QStringLiteral("#IDS_Range")), shown);
    }
    if (!def.isEmpty()) {
        item->defaultValue = QVariant(def);
        QString shown;
        // A choice control shows the option text for its default, and controls in the Nothing
        // class show no default.
        if (tip == TipClass::ChoiceDefault)
            shown = item->displayText(def);
        else if (tip != TipClass::Nothing)
            shown = def;
        if (!shown.isEmpty())
            item->toolTip += QStringLiteral("  %1:%2").arg(translateText(QStringLiteral("#IDS_DefaultValue")), shown);
    }

    if (out) {
        // pendingValue's result, when valid, goes out as a string in place of the current text.
        const QVariant pending = pendingValue(item->id, lib);
        out->value = pending.isValid() ? QVariant(pending.toString()) : QVariant(current);
        out->type = item->returnType;
        out->flags = item->flags;
    }
    return true;
}

_tagZDPropertyInfo *ZDDeviceCommand::loadToolPage(const QString &name, ZDParamTree *out)
{
    if (!m_connector)
        return nullptr;
    const QPointer<ZDDeviceResource> resource = m_connector->deviceResource();
    if (!resource || !resource->visionTools())
        return nullptr;
    _tagZDPropertyInfo *info = resource->visionTools()->loadCommonXml(name);
    // Unlike loadPage, this returns the info even when filling leaves it with no pages; the caller
    // deletes it.
    if (info)
        fillPageValues(info, out, nullptr);
    return info;
}

// ---------------------------------------------------------------------------------------------
// The catalogue

bool ZDDeviceCommand::fillCmdDisplayInfo(QVector<ChangedCmdInfo> &cmds)
{
    if (!m_connector || !m_connector->deviceResource())
        return false;
    const QPointer<ZDDeviceResource> resource = m_connector->deviceResource();
    for (const QString &page : catalogPages()) {
        // Checked on each page because the QPointer turns null if the resource is destroyed while
        // pages are loading.
        if (!resource)
            return false;
        _tagZDPropertyInfo *info = resource->loadPage(page, QString());
        if (!info)
            continue;
        for (ChangedCmdInfo &entry : cmds) {
            // An entry already named by an earlier page is skipped, so each entry takes the first
            // page whose matching item the device reports.
            if (!entry.name.isEmpty())
                continue;
            _tagZDPropertyItem *match = nullptr;
            for (const _tagZDPropertyPage *p : info->pages) {
                for (const _tagZDPropertyGroup *group : p->groups) {
                    for (_tagZDPropertyItem *item : group->items) {
                        ZDParamValue scratch;
                        // fillItemValue sets the item's value and tip on this temporary info,
                        // which is freed after the page. A matching id alone is not enough; the
                        // device must report the code too.
                        if (item->id == entry.cmd && fillItemValue(item, &scratch, nullptr)) {
                            match = item;
                            break;
                        }
                    }
                    if (match)
                        break;
                }
                if (match)
                    break;
            }
            if (match) {
                translatePropertyItem(match);
                entry.name = match->displayName;
                // The old value is made from entry.value, either kept as it is for raw types or
                // turned into the chosen option's text.
                if (showsRawValue(match->controlType))
                    entry.oldValue = entry.value;
                else
                    entry.oldValue = QVariant(match->displayText(entry.value.toString()));
                // The Reboot attribute's integer sets the entry's flag; without the attribute the
                // flag is left alone.
                if (match->attributes.contains(QStringLiteral("Reboot")))
                    entry.flag = match->attribute(QStringLiteral("Reboot")).toInt();
            }
            qDebug() << "ZDDeviceCommand::fillCmdDisplayInfo" << entry.cmd << entry.name << entry.value
                     << entry.oldValue;
        }
        delete info;
    }
    // True even when no entry matched; false only when the resource is missing.
    return true;
}

bool ZDDeviceCommand::collectPageCmds(QMap<QString, ZDPageItem> &cmds, QMap<QString, ZDPageItem> &exportableCmds)
{
    // Stops at the first page that fails; entries added from earlier pages stay in both maps.
    for (const QString &page : catalogPages())
        if (!ZDDeviceConfigs::instance()->loadPageCmds(page, cmds, exportableCmds))
            return false;
    return true;
}

bool ZDDeviceCommand::supportedCmds(QMap<QString, ZDPageItem> &out, QMap<QString, ZDPageItem> &pageCmds, bool all)
{
    QMap<QString, ZDPageItem> described, exportable;
    if (!collectPageCmds(described, exportable))
        return false;
    // Rebuilt from scratch with described records first, then exportable ones, which replace a
    // described record with the same code.
    pageCmds.clear();
    for (auto it = described.cbegin(); it != described.cend(); ++it)
        pageCmds.insert(it.key(), it.value());
    for (auto it = exportable.cbegin(); it != exportable.cend(); ++it)
        pageCmds.insert(it.key(), it.value());

    const QStringList currentCodes = codesOf(currentTags());
    const QStringList rangeCodes = codesOf(rangeTags());
    // The set sorts and deduplicates the codes, so each is visited once and in order.
    std::set<QString> codes(currentCodes.cbegin(), currentCodes.cend());
    const auto bare = [](const QString &code) {
        ZDPageItem item;
        item.cmd = code;
        return item;
    };

    // With all, every current or range code goes to out, with its page record or a bare one
    // holding only the code. out is never cleared, so entries from an earlier call stay.
    if (all) {
        codes.insert(rangeCodes.cbegin(), rangeCodes.cend());
        for (const QString &code : codes)
            out.insert(code, pageCmds.contains(code) ? pageCmds.value(code) : bare(code));
        return true;
    }

    // A command the first configuration library holds is the library's while the device offers
    // no current library; asked once, and only when some code needs the answer.
    int libHolds = -1;
    // libHolds is -1 until the first call, then 0 or 1, so the two library checks run at most once
    // per call of supportedCmds.
    const auto heldByFirstLib = [&](const QString &code) {
        if (libHolds < 0) {
            libHolds = 0;
            if (!hasCurrentConfigLib() && isConfigLibSupported())
                libHolds = 1;
        }
        if (!libHolds)
            return false;
        // The lock is taken for each code and released before the next.
        std::lock_guard<std::mutex> lock(m_lock);
        QVariant ignored; // the library's own step, under the lock already held
        return !m_configLibs.isEmpty() && m_configLibs.first()->valueLocked(code, ignored, false);
    };
    // Without all, out gets only current codes that have a page record and that the first library
    // does not hold.
    for (const QString &code : codes) {
        if (!pageCmds.contains(code) || heldByFirstLib(code))
            continue;
        out.insert(code, pageCmds.value(code));
    }
    // Range codes without a record are added bare to pageCmds only, not to out.
    for (const QString &code : rangeCodes)
        if (!pageCmds.contains(code))
            pageCmds.insert(code, bare(code));
    return true;
}

QMap<QString, ZDPageItem> &ZDDeviceCommand::cmdPageMap()
{
    // Built lazily. A map that stays empty because no current code matched is rebuilt on every
    // call. The caller gets the member itself by reference.
    if (m_cmdPages.isEmpty())
        buildCmdPageMap();
    return m_cmdPages;
}

bool ZDDeviceCommand::buildCmdPageMap()
{
    // Cleared first. A page file that fails to load returns false and leaves the records of
    // earlier pages.
    m_cmdPages.clear();
    const QStringList codeList = codesOf(currentTags());
    const QSet<QString> codes(codeList.cbegin(), codeList.cend());
    static const QStringList globalKind = {QStringLiteral("1D"), QStringLiteral("2D"), QStringLiteral("Postal"),
                                           QStringLiteral("OCR")};
    static const QStringList kindZero = {QStringLiteral("Page Exposure Settings"),
                                         QStringLiteral("Page Global Settings"), QStringLiteral("1D"),
                                         QStringLiteral("2D"), QStringLiteral("Postal"), QStringLiteral("OCR")};
    for (const QString &page : catalogPages()) {
        // Read straight from the barcode setting path rather than through the device resource, so
        // no page filter applies.
        _tagZDPropertyInfo *info = loadPropertyInfo(
            QStringLiteral("%1/pages/%2.xml").arg(ZDConfig::instance()->barcodeSettingPath(), page));
        if (!info)
            return false;
        for (const _tagZDPropertyPage *p : info->pages) {
            for (const _tagZDPropertyGroup *group : p->groups) {
                for (const _tagZDPropertyItem *item : group->items) {
                    // Only codes the device reports as current, and whose show event is enabled,
                    // get a record.
                    if (!codes.contains(item->id))
                        continue;
                    const QString event = item->attribute(QStringLiteral("showEvent")).toString();
                    if (!event.isEmpty() && !LayoutConditions::instance()->isEventEnabled(event))
                        continue;
                    ZDPageItem record;
                    record.cmd = item->id;
                    record.displayName = translateText(item->displayName);
                    record.stringList = item->stringList;
                    record.controlType = item->controlType;
                    record.reboot = item->reboot;
                    // Items of the 1D, 2D, Postal and OCR pages are filed under "Page Global
                    // Settings".
                    record.page = globalKind.contains(page) ? QStringLiteral("Page Global Settings") : page;
                    record.pageId = p->id;
                    // pageKind is 0 for the exposure and global pages and the four pages above,
                    // and 1 for every other page.
                    record.pageKind = kindZero.contains(page) ? 0 : 1;
                    // A code found again, on the same or a later page, replaces the earlier
                    // record.
                    m_cmdPages.insert(item->id, record);
                }
            }
        }
        delete info;
    }
    return true;
}

bool ZDDeviceCommand::isPageSupported(const QString &page)
{
    _tagZDPropertyInfo *info = loadPageRaw(page, QString());
    if (!info)
        return false;
    bool supported = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A page counts as supported when any item with a non-empty id exists in the current tags.
        // After the first hit the short circuit skips further checks, but the loops still run to
        // the end under the lock.
        for (const _tagZDPropertyPage *p : info->pages)
            for (const _tagZDPropertyGroup *group : p->groups)
                for (const _tagZDPropertyItem *item : group->items)
                    supported = supported || (!item->id.isEmpty() && ZDCheckTagsExists(m_currentTags, item->id));
    }
    delete info;
    return supported;
}
