/*
 * Builds the function list shown beside a script editor. init records the device's names and
 * loadApiXml turns the description file into entries: described ones in file order, then
 * undescribed device names in key order. init then makes one row per entry in an icon-mode list.
 * The rows hold raw pointers into m_entries, and the search pairs list row i with entry i, so the
 * entries must stay as they are once the rows exist.
 */
#include "ZDScriptAssistance.h"

#include "ZDXml.h"
#include "base/ZDI18nUtil.h"

#include <QDomDocument>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The height `text` takes laid out as plain text in `font` at `width` pixels.
int textHeight(const QString &text, const QFont &font, int width)
{
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setPlainText(text);
    doc.setTextWidth(width);
    return static_cast<int>(doc.size().height());
}

} // namespace

ZDAssistanceItem::ZDAssistanceItem(const ZDScriptFunction *entry, int width)
    : m_entry(entry)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(this);
    QFont bold = name->font();
    // 75 is Qt 5's QFont::Bold weight.
    bold.setWeight(75);
    name->setFont(bold);
    name->setWordWrap(true);
    name->setText(entry->displayName);
    auto *description = new QLabel(this);
    description->setWordWrap(true);
    description->setText(translateText(QStringLiteral("#ID_FRDTEXT_Description")) + QStringLiteral(": ")
                         + entry->description);
    layout->addWidget(name);
    layout->addWidget(description);
    // Both texts are measured at the row width, so the list item can be sized before the row is
    // ever shown.
    m_height = textHeight(name->text(), name->font(), width) + textHeight(description->text(), description->font(), width);
}

ZDScriptAssistance::ZDScriptAssistance() = default;

ZDScriptAssistance::~ZDScriptAssistance()
{
    // The rows point into the entries: let them go first.
    delete m_list;
    m_list = nullptr;
}

bool ZDScriptAssistance::init(const QString &path, const QStringList &names, int width)
{
    setFixedWidth(width);
    m_deviceNames.clear();
    // Every name starts as not described; a repeated name collapses to one key.
    for (const QString &name : names)
        m_deviceNames.emplace(name, false);
    // On failure no layout or child widget has been made yet.
    if (!loadApiXml(path))
        return false;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(translateText(QStringLiteral("#ID_FRDTEXT_INTERFACE_LIST")) + QLatin1Char(':'), this);
    title->setStyleSheet(QStringLiteral("font-size:14px;"));
    m_search = new QLineEdit(this);
    m_search->setStyleSheet(QStringLiteral("font-size:14px;"));
    m_search->setPlaceholderText(translateText(QStringLiteral("#IDS_Device_Searsh")));
    row->addWidget(title);
    row->addWidget(m_search);
    layout->addLayout(row);

    m_list = new QListWidget(this);
    m_list->setContentsMargins(0, 2, 0, 2);
    m_list->setViewMode(QListView::IconMode);
    m_list->setSpacing(6);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setFrameStyle(QFrame::Box);
    m_list->setStyleSheet(QStringLiteral(
        "QListWidget::item {background:#f0f0f0;border: 1px solid #B6B6B6; border-radius: 5px;margin: 0px;padding: 2px;}"
        "QListWidget::item:selected{background:#D2D2D2;}"));
    layout->addWidget(m_list);

    // Example: a width of 300 gives rows 280 wide.
    const int rowWidth = width - 20;
    for (const auto &entry : m_entries) {
        auto *item = new ZDAssistanceItem(entry.get(), rowWidth);
        auto *listItem = new QListWidgetItem(m_list);
        listItem->setSizeHint(QSize(rowWidth, item->preferredHeight()));
        m_list->setItemWidget(listItem, item);
    }
    connect(m_search, &QLineEdit::textChanged, this, &ZDScriptAssistance::onSearchTextChanged);
    return true;
}

bool ZDScriptAssistance::loadApiXml(const QString &path)
{
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QDomDocument doc;
    if (!ZDXml::setContent(doc, &file))
        return false;
    const QDomNodeList interfaces = doc.documentElement().elementsByTagName(QStringLiteral("interface"));
    for (int i = 0; i < interfaces.size(); ++i) {
        auto entry = std::make_unique<ZDScriptFunction>();
        // An interface whose simpleName is not a device name is dropped whole; one without a
        // simpleName is kept with an empty name.
        bool discarded = false;
        for (QDomElement child = interfaces.at(i).firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            const QString tag = child.tagName();
            const QString text = child.text().trimmed();
            if (tag == QLatin1String("name")) {
                entry->displayName = text;
            } else if (tag == QLatin1String("simpleName")) {
                auto known = m_deviceNames.find(text);
                if (known == m_deviceNames.end()) {
                    discarded = true;
                    break;
                }
                // Marking keeps the name out of the undescribed rows below; a name described twice
                // gives two rows.
                known->second = true;
                entry->name = text;
            } else if (tag == QLatin1String("description")) {
                // The file writes line breaks as the two characters backslash and n.
                entry->description = QString(text).replace(QLatin1String("\\n"), QLatin1String("\n"));
            }
        }
        if (!discarded)
            m_entries.push_back(std::move(entry));
    }
    // std::map visits keys in QString order, so undescribed names follow sorted.
    for (const auto &name : m_deviceNames) {
        if (name.second)
            continue;
        auto entry = std::make_unique<ZDScriptFunction>();
        entry->displayName = name.first;
        entry->name = name.first;
        entry->description = translateText(QStringLiteral("#ID_FRDTEXT_FunctionUndefined"));
        m_entries.push_back(std::move(entry));
    }
    return !m_entries.empty();
}

void ZDScriptAssistance::onSearchTextChanged(const QString &text)
{
    if (!m_list)
        return;
    // Rows and entries are paired by position, as init added them in entry order.
    const int rows = std::min(static_cast<int>(m_entries.size()), m_list->count());
    for (int i = 0; i < rows; ++i) {
        QListWidgetItem *listItem = m_list->item(i);
        auto *row = qobject_cast<ZDAssistanceItem *>(m_list->itemWidget(listItem));
        if (!row)
            continue;
        const ZDScriptFunction *entry = m_entries[static_cast<size_t>(i)].get();
        // Matches the simple name or the description, not the display name; an empty search
        // matches every row.
        const bool match = entry->name.contains(text, Qt::CaseInsensitive)
                           || entry->description.contains(text, Qt::CaseInsensitive);
        listItem->setHidden(!match);
    }
}
