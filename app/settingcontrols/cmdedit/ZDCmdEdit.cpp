/*
 * Turns one packed command value into editable property pages and composes it back. init() reads
 * the edited device's command model. Its range string fixes the key letters, and each current
 * record gets a CmdPropertyWidget built from its own copy of the "CmdEdit Settings" description,
 * cut down by preparePage() to the fields the range names. value() builds each held record from
 * its page in format order and appends the unshown records. setValue() spreads a new value over
 * the existing pages, matched by object name. ZDCmdEdit wraps all this as the "CmdEdit" control.
 */
#include "ZDCmdEdit.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlHelpers.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const QString kPageFile = QStringLiteral("CmdEdit Settings");
// Records are the device's; each one is a page of controls, so the pages are bounded. Records
// beyond them are kept as their text and composed back unchanged.
constexpr int kMaxRecords = 64;

// Returns the first pair with the key, so later duplicates are never seen. A key found with an
// empty value still returns true.
bool findPair(const CmdPairs &pairs, const QString &key, QString *value = nullptr)
{
    for (const auto &pair : pairs) {
        if (pair.first == key) {
            if (value)
                *value = pair.second;
            return true;
        }
    }
    return false;
}

// Returns an empty string both for a missing key and for an empty value; callers cannot tell the
// two apart.
QString pieceOf(const CmdPairs &pairs, const QString &key)
{
    QString value;
    findPair(pairs, key, &value);
    return value;
}

// Exact, case-sensitive comparison of the type with each listed name.
bool typeIn(const QString &type, std::initializer_list<const char *> types)
{
    for (const char *t : types) {
        if (type == QLatin1String(t))
            return true;
    }
    return false;
}

// When several attributes match the name, the text of the last one is kept. The result is empty
// when none match.
QString itemAttribute(const _tagZDPropertyItem *item, const char *name)
{
    QString found;
    zdcontrols::forEachAttribute(item, [&](const QString &key, const QString &text) {
        if (zdcontrols::named(key, name))
            found = text;
    });
    return found;
}

} // namespace

// ---- CmdPropertyWidget

void CmdPropertyWidget::showEvent(QShowEvent *event)
{
    qDebug() << "CmdPropertyWidget::showEvent...";
    ZDPropertyWidget::showEvent(event);
    // The height is fixed to the page's own height, both when shown and when a page is created, so
    // the fixed-policy page takes exactly its content height in the record column.
    setFixedHeight(pageHeight());
}

void CmdPropertyWidget::onPageCreated(const QString &pageId)
{
    ZDPropertyWidget::onPageCreated(pageId);
    setFixedHeight(pageHeight());
}

void CmdPropertyWidget::rememberPairs(const CmdPairs &pairs)
{
    for (const auto &pair : pairs) {
        // Existing keys are updated in place and new ones are appended. Example: given {A:1, B:2},
        // remembering {B:5, C:0} gives {A:1, B:5, C:0}.
        auto it = std::find_if(m_given.begin(), m_given.end(), [&](const auto &p) { return p.first == pair.first; });
        if (it != m_given.end())
            it->second = pair.second;
        else
            m_given.append(pair);
    }
}

void CmdPropertyWidget::applyPairs(const CmdPairs &pairs, bool restoring)
{
    // The pairs are remembered even when no description is loaded, so pairsOf() can still fall
    // back to them.
    rememberPairs(pairs);
    _tagZDPropertyInfo *info = propertyInfo();
    if (!info)
        return;
    for (const auto &pair : pairs) {
        _tagZDPropertyItem *item = info->findItem(pair.first);
        ZDControlBase *control = item ? controlOfItem(item) : nullptr;
        // A pair whose Id has no item or no control is skipped here but stays in m_given.
        if (!control)
            continue;
        if (restoring) {
            item->value = pair.second;
            control->restoreValue(true);
        } else {
            control->setWidgetValue(pair.second);
        }
    }
}

// ---- CmdEditWidget

bool CmdEditWidget::parseKeys(const QString &range, const QString &split, const QString &format)
{
    // Keys are searched in the order given, each one after the end of the previous match. Example:
    // split "B|A" with range "xAyB" finds B at 3 and moves pos to 4. A is then not found after
    // that point, so the keys are [B].
    const QStringList candidates = split.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (candidates.isEmpty())
        return false;
    // The old keys are cleared only after the candidate list is known to be non-empty. An empty
    // split returns false and keeps the keys from before.
    m_keys.clear();
    m_format.clear();
    int pos = 0;
    for (const QString &key : candidates) {
        const int at = range.indexOf(key, pos);
        if (at < 0)
            continue;
        m_keys.append(key);
        pos = at + key.size();
    }
    m_format = format.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // With no format, the found keys set the composing order.
    if (m_format.isEmpty())
        m_format = m_keys;
    return !m_keys.isEmpty();
}

// Each field's value is the text between the end of the previous key and its own key. Example:
// keys A and B on "500A20B" give (A,"500") and (B,"20"). When a key is missing, its text goes to
// the next key: keys A, B, C on "1A2C" give (A,"1") and (C,"2"). Text after the last key is
// dropped.
CmdPairs CmdEditWidget::splitByKeys(const QString &text) const
{
    CmdPairs pairs;
    int pos = 0;
    for (const QString &key : m_keys) {
        const int at = text.indexOf(key, pos);
        if (at < 0)
            continue;
        pairs.append({key, text.mid(pos, at - pos)});
        pos = at + key.size();
    }
    return pairs;
}

bool CmdEditWidget::preparePage(_tagZDPropertyInfo *info, ZDParamTree &tree, const CmdPairs &range,
                                const CmdPairs &defaults, const CmdPairs &current) const
{
    if (!info)
        return false;
    // The loops run backwards so that removing index i does not shift the entries still to be
    // visited.
    for (int p = info->pages.size() - 1; p >= 0; --p) {
        _tagZDPropertyPage *page = info->pages[p];
        for (int g = page->groups.size() - 1; g >= 0; --g) {
            _tagZDPropertyGroup *group = page->groups[g];
            for (int i = group->items.size() - 1; i >= 0; --i) {
                _tagZDPropertyItem *item = group->items[i];
                QString rangePiece;
                // Items whose Id the range does not name are deleted, so the page shows only the
                // fields this device's range lists.
                if (!findPair(range, item->id, &rangePiece)) {
                    group->items.remove(i);
                    delete item;
                    continue;
                }
                const QString type = item->controlType;
                const QString currentPiece = pieceOf(current, item->id);
                const QString defaultPiece = pieceOf(defaults, item->id);
                // The tooltip starts as "page(item)"; the range and default parts are appended to
                // it below.
                item->toolTip = QStringLiteral("%1(%2)").arg(page->id, item->id);
                item->value = currentPiece;
                if (!rangePiece.isEmpty()) {
                    item->limit = rangePiece;
                    QString shown;
                    // For list-type controls the range is kept as the limit but not shown. For
                    // COMBOBOXCUSTOM only the text before the first '_' is shown; for example,
                    // "5_a" shows as "5".
                    if (typeIn(type, {"Button", "ButtonGroup", "ComboBox", "ToggleButton", "Radio"}))
                        shown.clear();
                    else if (type == QLatin1String("COMBOBOXCUSTOM"))
                        shown = rangePiece.section(QLatin1Char('_'), 0, 0);
                    else
                        shown = rangePiece;
                    if (!shown.isEmpty())
                        item->toolTip += QStringLiteral("  %1:%2").arg(translateText(QStringLiteral("#IDS_Range")), shown);
                }
                if (!defaultPiece.isEmpty()) {
                    item->defaultValue = defaultPiece;
                    QString shown;
                    if (typeIn(type, {"Button", "ButtonGroup"}))
                        shown.clear();
                    else if (typeIn(type, {"ComboBox", "ToggleButton", "Radio"}))
                        shown = item->displayText(defaultPiece);
                    else
                        shown = defaultPiece;
                    if (!shown.isEmpty())
                        item->toolTip +=
                            QStringLiteral("  %1:%2").arg(translateText(QStringLiteral("#IDS_DefaultValue")), shown);
                }
                // Every kept item enters the tree under its page, group and Id, holding the
                // current piece. That piece is empty when the record lacks the field.
                tree[page->id][group->id].insert(item->id, ZDParamValue{currentPiece, item->returnType, item->flags});
            }
            // Groups left empty are deleted, then pages left empty, so no empty headings remain.
            if (group->items.isEmpty()) {
                page->groups.remove(g);
                delete group;
            }
        }
        if (page->groups.isEmpty()) {
            info->pages.remove(p);
            delete page;
        }
    }
    return true;
}

void CmdEditWidget::init(const QString &cmd, const QString &split, const QString &format)
{
    // Without an edited device or a command model the widget gets no layout and no pages, and
    // value() then returns an empty string.
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    const QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    if (!command)
        return;
    // The command model's defaultValue list holds the "@^" entries, its rangeValue list the "@&".
    const QString range = command->defaultValueString(cmd);
    if (range.isEmpty() || !parseKeys(range, split, format))
        return;
    // The object name must be set before any page is added, because isIoControl() compares it with
    // "IOCSET".
    setObjectName(cmd);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const CmdPairs rangePairs = splitByKeys(range);
    // Defaults are paired with records by index; a record with no matching default gets no default
    // pairs.
    const QStringList defaults = command->rangeValueString(cmd).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // SkipEmptyParts drops empty records, so "a||b" gives two records.
    const QStringList records = command->currentValueString(cmd).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (int i = 0; i < std::min(int(records.size()), kMaxRecords); ++i) {
        // Every record loads its own copy of the description, because preparePage() deletes items
        // from it and addRecordPage() takes it over. If the page is missing, unique_ptr frees the
        // copy.
        std::unique_ptr<_tagZDPropertyInfo> info(command->loadPageRaw(kPageFile, cmd));
        if (!info || !info->findPage(cmd))
            continue;
        const CmdPairs defaultPairs = i < defaults.size() ? splitByKeys(defaults.at(i)) : CmdPairs();
        addRecordPage(i, info.release(), rangePairs, defaultPairs, splitByKeys(records.at(i)));
    }
    // Example: 70 records give 64 pages, m_records 70 and 6 unshown records.
    m_pagedRecords = std::min(int(records.size()), kMaxRecords);
    m_records = records.size();
    m_unshownRecords = records.mid(kMaxRecords);
    if (!m_unshownRecords.isEmpty())
        qDebug() << "CmdEditWidget::init..." << cmd << "records beyond" << kMaxRecords << "kept unshown:"
                 << m_unshownRecords.size();
}

void CmdEditWidget::addRecordPage(int index, _tagZDPropertyInfo *info, const CmdPairs &range,
                                  const CmdPairs &defaults, const CmdPairs &current)
{
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    // init() has already made the layout; this branch covers addRecordPage() called on a widget
    // without one.
    if (!layout) {
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
    }
    ZDParamTree tree;
    preparePage(info, tree, range, defaults, current);
    // Only the IO control's first two records get labels. They are named signalLabel0 and
    // signalLabel1 so that showHeldPages() can find them.
    if (isIoControl() && (index == 0 || index == 1)) {
        auto *label = new QLabel(translateText(index == 0 ? QStringLiteral("#IDS_ReadCodeSuccessSignal")
                                                          : QStringLiteral("#IDS_ReadCodeFailSignal")),
                                 this);
        label->setObjectName(QStringLiteral("signalLabel%1").arg(index));
        label->setStyleSheet(QStringLiteral("font-size:14px;min-height:28px;"));
        layout->addWidget(label);
    }
    auto *page = new CmdPropertyWidget(this);
    page->setChangedTips(true);
    page->setCompactMargins(true);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The object name holds the record index. value(), setValue() and showHeldPages() all find
    // records by it.
    page->setObjectName(QString::number(index));
    // The pairs are remembered before setProperty(), so fields with no control keep the device's
    // values.
    page->rememberPairs(current);
    page->setProperty(info, tree);
    layout->addWidget(page);
    connect(page, &ZDPropertyWidget::valueChanged, this, &CmdEditWidget::OnPropertyValueChanged);
    m_pages.append(page);
    // std::max means a page added after init() raises both counts to cover its index.
    m_pagedRecords = std::max(m_pagedRecords, index + 1);
    m_records = std::max(m_records, index + 1);
}

CmdPairs CmdEditWidget::pairsOf(CmdPropertyWidget *page) const
{
    CmdPairs pairs;
    const ZDParamTree tree = page->toParams(false);
    // Only values of string type are taken. Collecting them through QMaps orders the pairs by
    // group Id and then by key, not by their order on the page; value() restores the order from
    // the format.
    QMap<QString, QMap<QString, QString>> byGroup;
    for (const ZDParamGroups &groups : tree) {
        for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
            for (auto p = g.value().cbegin(); p != g.value().cend(); ++p) {
                if (p.value().value.type() == QVariant::String)
                    byGroup[g.key()].insert(p.key(), p.value().value.toString());
            }
        }
    }
    for (auto g = byGroup.cbegin(); g != byGroup.cend(); ++g) {
        for (auto p = g.value().cbegin(); p != g.value().cend(); ++p)
            pairs.append({p.key(), p.value()});
    }
    // A field whose control shows no value keeps the one the device gave: composing without it
    // would drop it from the device's record on the next write.
    for (const auto &given : page->givenPairs())
        if (!findPair(pairs, given.first))
            pairs.append(given);
    return pairs;
}

QString CmdEditWidget::value() const
{
    QStringList records;
    for (CmdPropertyWidget *page : m_pages) {
        // A page beyond the device's records holds one it no longer has.
        if (page->objectName().toInt() >= m_records)
            continue;
        QString record;
        // The IO record starts with the page's index and "N"; for example, page "1" begins "1N".
        if (isIoControl())
            record = page->objectName() + QLatin1Char('N');
        const CmdPairs pairs = pairsOf(page);
        if (m_format.isEmpty()) {
            // Without a format, each pair is written as its value followed by its key, in
            // pairsOf() order; for example, (A,"500") gives "500A".
            for (const auto &pair : pairs)
                record += pair.second + pair.first;
        } else {
            for (const QString &key : m_format) {
                // The IO control's record already starts with its index and "N": a page field
                // "N" would put a second one into the command.
                if (isIoControl() && key == QLatin1String("N"))
                    continue;
                QString v;
                // Example: IO page 0 with A:"1", B:"500" and format "N|A|B" gives "0N1A500B". A
                // format key with no pair adds nothing.
                if (findPair(pairs, key, &v))
                    record += v + key;
            }
        }
        // A record that composes to nothing is dropped, so the output can hold fewer records than
        // m_records.
        if (!record.isEmpty())
            records.append(record);
    }
    // The device's records that have no page go back as they came, behind the shown ones.
    if (!m_pages.isEmpty())
        records += m_unshownRecords;
    return records.join(QLatin1Char('|'));
}

void CmdEditWidget::setValue(const QVariant &value, bool restoring)
{
    // An invalid value or an empty string leaves the pages and all counts as they were.
    if (!value.isValid() || value == QVariant(QString()))
        return;
    const QStringList records = value.toString().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (records.isEmpty())
        return;
    // The value is the device's whole: as many records as it holds, however many pages were made.
    // Pages beyond them would send back records it no longer has; records beyond the pages are
    // kept as their text and go back unchanged.
    m_records = records.size();
    // The split uses m_pagedRecords, not the number of pages. Example: 64 pages made, then a
    // 3-record value gives m_records 3 and no unshown records, and pages 3 to 63 are hidden.
    m_unshownRecords = records.mid(m_pagedRecords);
    for (int n = 0; n < std::min(int(records.size()), m_pagedRecords); ++n) {
        const QString name = QString::number(n);
        for (CmdPropertyWidget *page : m_pages) {
            if (page->objectName() == name) {
                // Only the first page with that index receives the record.
                page->applyPairs(splitByKeys(records.at(n)), restoring);
                break;
            }
        }
    }
    showHeldPages();
}

void CmdEditWidget::showHeldPages()
{
    for (CmdPropertyWidget *page : m_pages) {
        const int index = page->objectName().toInt();
        const bool held = index < m_records;
        // The label may not exist. Labels are direct children of this widget, so the search is not
        // recursive.
        QWidget *label = findChild<QLabel *>(QStringLiteral("signalLabel%1").arg(index), Qt::FindDirectChildrenOnly);
        for (QWidget *w : {static_cast<QWidget *>(page), label}) {
            // isVisibleTo(this) ignores whether this widget itself is shown. Visibility is changed
            // only where it differs from the wanted state.
            if (w && w->isVisibleTo(this) != held)
                w->setVisible(held);
        }
    }
}

void CmdEditWidget::OnPropertyValueChanged(const QString &controlId)
{
    auto *page = qobject_cast<CmdPropertyWidget *>(sender());
    // Only changes from a control on one of its own CmdPropertyWidget pages are forwarded.
    if (page && page->control(controlId))
        emit valueChanged();
}

// ---- ZDCmdEdit

bool ZDCmdEdit::createWidget(QWidget *parent)
{
    m_widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new CmdEditWidget(m_widget);
    m_edit->setAttribute(Qt::WA_StyledBackground);
    m_edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(m_edit);
    // The item's Id names the command; the Split and Format attributes give the key list and the
    // composing order.
    m_edit->init(m_item->id, itemAttribute(m_item, "Split"), itemAttribute(m_item, "Format"));
    const bool ok = ZDControlBase::createWidget(parent);
    setWidgetValue(m_item->value);
    // The signal is connected only after the initial value is put in, so filling the pages is not
    // reported as an edit.
    connect(m_edit, &CmdEditWidget::valueChanged, this, &ZDCmdEdit::onEditValueChanged);
    return ok;
}

void ZDCmdEdit::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (m_edit)
        m_edit->setValue(v, false);
}

QVariant ZDCmdEdit::value()
{
    // Without the edit widget the value is an empty string.
    return m_edit ? m_edit->value() : QString();
}

void ZDCmdEdit::restoreValue(bool notify)
{
    // Each field put back is reported by its page as a change: the record is shown, not edited.
    restoreAsShown(notify, [this] {
        if (m_edit)
            m_edit->setValue(m_item->value, true);
        // The changed mark is computed from the value as the pages now compose it.
        updateChangedMark(value());
    });
}

void ZDCmdEdit::onEditValueChanged()
{
    qDebug() << "ZDCmdEdit::ValueChanged" << value();
    // Every forwarded page edit is reported with true.
    notifyValueChanged(true);
}

ZD_REGISTER_CONTROL("CmdEdit", ZDCmdEdit, "");
