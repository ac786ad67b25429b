/*
 * Builds the local settings dialog from the item list file and saves it on OK. The constructor
 * reads the items through loadControls and readItems, and asks createLocalControl for one row per
 * item, skipping types it does not know. It stacks the rows in a vertically scrolling area.
 * onConfirm asks every row to save itself and reports each settings file that could not be
 * written.
 */
#include "shell/ZDLoaclSettingDlg.h"

#include "ZDXml.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"

#include <QDomDocument>
#include <QFile>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QString childText(const QDomElement &element, const char *name)
{
    // Returns the text of the first child element with that name, or empty text when there is no
    // such child.
    return element.firstChildElement(QLatin1String(name)).text();
}
} // namespace

ZDLoaclSettingDlg::ZDLoaclSettingDlg(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    setAttribute(Qt::WA_DeleteOnClose);
    // Items are loaded before the loop below builds rows from m_infos.
    loadControls();
    setTitle(translateText(QStringLiteral("#IDS_Local_Settings")));
    setMinimumSize(500, 600);

    contentWidget->setStyleSheet(QStringLiteral("font-size:14px;"));
    auto *contentLayout = new QVBoxLayout(contentWidget);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto *scroll = new QScrollArea(contentWidget);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contentLayout->addWidget(scroll);

    auto *rows = new QWidget(scroll);
    auto *rowLayout = new QVBoxLayout(rows);
    rowLayout->setContentsMargins(6, 0, 6, 0);
    rowLayout->setSpacing(0);
    // Rows are created with the dialog as parent; addWidget then reparents them to the rows
    // widget.
    for (const ZDLocalCtrlInfo &info : qAsConst(m_infos)) {
        ZDLocalCtrlBase *control = createLocalControl(info, this);
        if (!control)
            continue;
        rowLayout->addWidget(control);
        m_controls.append(control);
    }
    // The stretch keeps the rows packed at the top when they do not fill the height.
    rowLayout->addStretch();
    scroll->setWidget(rows);

    setButtonBox(true, true, translateText(QStringLiteral("#IDS_OK")), translateText(QStringLiteral("#IDS_Cancel")));
}

QList<ZDLocalCtrlInfo> ZDLoaclSettingDlg::readItems(const QString &path)
{
    QList<ZDLocalCtrlInfo> items;
    QFile file(path);
    QDomDocument document;
    // Any failure returns an empty list, so the dialog opens with no rows rather than with an
    // error.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || !ZDXml::setContent(document, &file)
        || document.documentElement().tagName() != QLatin1String("Controls"))
        return items;
    // elementsByTagName searches all descendants, so Control elements nested deeper than the
    // root's children count too.
    const QDomNodeList controls = document.documentElement().elementsByTagName(QStringLiteral("Control"));
    for (int i = 0; i < controls.count(); ++i) {
        const QDomElement control = controls.at(i).toElement();
        if (control.isNull())
            continue;
        ZDLocalCtrlInfo info;
        info.Type = childText(control, "Type");
        info.Label = childText(control, "Label");
        info.ConfigGroup = childText(control, "ConfigGroup");
        info.ConfigNode = childText(control, "ConfigNode");
        info.Default = childText(control, "Default");
        const QString values = childText(control, "Value");
        // Empty parts are kept so that combo positions match the text. For example, "Off|On|"
        // gives three entries, the last one empty.
        if (!values.isEmpty())
            info.Values = values.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        // InputType is set only when its element exists; otherwise the info keeps its own default.
        if (!control.firstChildElement(QStringLiteral("InputType")).isNull())
            info.InputType = childText(control, "InputType");
        items.append(info);
    }
    return items;
}

void ZDLoaclSettingDlg::loadControls()
{
    m_infos = readItems(ZDConfig::instance()->localSettingPath() + QStringLiteral("/localsetting.xml"));
}

bool ZDLoaclSettingDlg::onConfirm()
{
    QStringList notWritten;
    for (ZDLocalCtrlBase *control : qAsConst(m_controls)) {
        // Every row is saved even after an earlier failure, and each file is reported once even
        // when several rows share it.
        if (!control->save() && !notWritten.contains(control->storeFilePath()))
            notWritten << control->storeFilePath();
    }
    // The settings apply to this run; the user learns they will not be kept. The dialog closes
    // (and its toasts with it): told over the main window.
    for (const QString &path : qAsConst(notWritten))
        reportFileNotWritten(::mainFrame, QStringLiteral("#IDS_SaveFile_Failed"), path, QString());
    // Always true, so the dialog closes even when a file could not be written.
    return true;
}
