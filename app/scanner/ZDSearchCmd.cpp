/*
 * A fixed-size popup with a search field above a result list. showForDevice stores the device's
 * command model and opens the popup at the mouse. Each edit of the field rebuilds the list from
 * the model's page map. Each list item carries its ZDPageItem, so a double-click can pass it to
 * BCodeEditFrame and close the popup.
 */
#include "scanner/ZDSearchCmd.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "scanner/BCodeEditFrame.h"

#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

ZDSearchCmd::ZDSearchCmd(QWidget *parent)
    : NPopupWidget(parent)
{
    setObjectName(QStringLiteral("ZDSearchCmd"));
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(1, 1, 1, 1);
    setStyleSheet(QStringLiteral(".ZDSearchCmd{border:1px solid #B6B6B6;border-radius:2px;}"));
    setFixedSize(380, 400);
    setTitleVisible(false);
    auto *column = new QVBoxLayout(contentWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    m_edit = new QLineEdit(contentWidget);
    m_edit->setObjectName(QStringLiteral("searchEdit"));
    m_edit->setFixedHeight(30);
    m_edit->setStyleSheet(QStringLiteral("font-size:14px;"));
    m_edit->setPlaceholderText(translateText(QStringLiteral("#IDS_Device_Searsh")));
    column->addWidget(m_edit);
    m_list = new QListWidget(contentWidget);
    m_list->setObjectName(QStringLiteral("resultList"));
    m_list->setStyleSheet(QStringLiteral("QListWidget::item:selected{color:#FFFFFF;background:#0c3484;}"
                                         "QListWidget::item:hover{padding:3px;background:none;color:#0c3484;}"));
    column->addWidget(m_list);
    connect(m_edit, &QLineEdit::textChanged, this, &ZDSearchCmd::onSearchTextChanged);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &ZDSearchCmd::onItemDoubleClicked);
    m_edit->setFocus();
}

ZDSearchCmd::~ZDSearchCmd() = default;

void ZDSearchCmd::showForDevice(QPointer<ZDDeviceCommand> command)
{
    // Held as a QPointer, so a model deleted while the popup is open makes later searches show an
    // empty list.
    m_command = command;
    popup(QCursor::pos());
    m_edit->setFocus();
}

void ZDSearchCmd::onSearchTextChanged(const QString &text)
{
    // The list is cleared first, so an empty or blank search, or a missing model, leaves it empty.
    m_list->clear();
    if (!m_command)
        return;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    const QMap<QString, ZDPageItem> &entries = m_command->cmdPageMap();
    // QMap iterates in key order, so results keep the model's key order. For example, an entry
    // named "Volume" with code "V1" is listed as "Volume_V1" and matches both "vol" and "v1".
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const ZDPageItem &entry = it.value();
        if (!entry.displayName.contains(t, Qt::CaseInsensitive) && !entry.cmd.contains(t, Qt::CaseInsensitive))
            continue;
        auto *item = new QListWidgetItem(entry.displayName + QLatin1Char('_') + entry.cmd, m_list);
        item->setData(Qt::UserRole, QVariant::fromValue(entry));
    }
}

void ZDSearchCmd::onItemDoubleClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    const QVariant data = item->data(Qt::UserRole);
    ZDPageItem entry;
    // If an item's data does not convert, the frame receives a default-constructed entry.
    if (data.canConvert<ZDPageItem>())
        entry = data.value<ZDPageItem>();
    // With no open frame the entry is dropped, but the popup still closes.
    if (BCodeEditFrame *frame = BCodeEditFrame::instance())
        frame->locateCmd(entry);
    close();
}
