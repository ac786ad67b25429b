/*
 * Shared pieces of the result panes: the 24 × 24 tool-button look, whole-file writes, and the
 * export start folder kept in settings. The base pane's appendData, clearResults and initUi do
 * nothing. Derived panes build their view through createPaneRow. They build their tool bar by
 * storing createToolStrip's widget in m_toolBar before any addToolButton call, because each button
 * is parented to m_toolBar and added to its layout. isNoReadMessage checks messages against the
 * list given to setNoReadMessages.
 */
#include "scannerview/ResultOutputBaseWidget.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/ButtonsEx.h"

#include "ZDFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

static void initScannerViewResources()
{
    // Runs for every pane constructed, so the scannerview_output resource is registered before the
    // pane loads its button pictures by path.
    Q_INIT_RESOURCE(scannerview_output);
}

void initOutputToolButton(ToolButtonEx *button, const QString &normalIcon, const QString &hoverIcon,
                          const QString &checkedIcon, const QString &disabledIcon, const QString &toolTip)
{
    if (!button)
        return;
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(24, 24));
    button->setStyleSheet(
        QStringLiteral("ToolButtonEx{background:transparent; border:0px solid #FFFFFF; border-radius:3px;}"));
    // All four paths are kept on the button; only the normal one is shown now.
    button->normalIcon = normalIcon;
    button->hoverIcon = hoverIcon;
    button->checkedIcon = checkedIcon;
    button->disabledIcon = disabledIcon;
    button->setIcon(QIcon(normalIcon));
    button->setToolTip(toolTip);
}

bool writeResultFile(const QString &path, const QByteArray &bytes)
{
    return ZDFile::replaceWholeFile(path, bytes);
}

QString resultExportFolder()
{
    // The program's folder is read-only once installed: start in the home folder.
    return ZDSettings::instance()
        ->value(QStringLiteral("dir"), QStringLiteral("output_export"), QDir::homePath())
        .toString();
}

void storeResultExportFolder(const QString &filePath)
{
    // Only the folder is kept, under the same key and group that resultExportFolder reads, so the
    // next export dialog opens where this file went.
    ZDSettings::instance()->setValue(QStringLiteral("dir"), QFileInfo(filePath).absolutePath(),
                                     QStringLiteral("output_export"));
}

ResultOutputBaseWidget::ResultOutputBaseWidget(QWidget *parent) : QWidget(parent)
{
    initScannerViewResources();
}

ResultOutputBaseWidget::~ResultOutputBaseWidget()
{
    qDebug() << "ResultOutputBaseWidget::~ResultOutputBaseWidget()...";
    // m_toolBar is null once its widget was deleted. A strip with a parent belongs to that parent.
    // A strip without one was never placed by the owner and is freed here.
    if (m_toolBar && !m_toolBar->parent())
        delete m_toolBar;
}

void ResultOutputBaseWidget::appendData(const QByteArray &message, bool flag)
{
    Q_UNUSED(message)
    Q_UNUSED(flag)
}

void ResultOutputBaseWidget::clearResults() {}

bool ResultOutputBaseWidget::isNoReadMessage(const QByteArray &message)
{
    // Exact byte comparison; an empty list gives false for every message.
    for (const QByteArray &noRead : qAsConst(m_listNoRead)) {
        if (noRead == message)
            return true;
    }
    return false;
}

QWidget *ResultOutputBaseWidget::toolButtons()
{
    return m_toolBar;
}

void ResultOutputBaseWidget::initUi() {}

void ResultOutputBaseWidget::setNoReadMessages(const QList<QByteArray> &messages)
{
    m_listNoRead = messages;
}

QWidget *ResultOutputBaseWidget::createToolStrip()
{
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setAlignment(Qt::Alignment(6));
    row->setContentsMargins(3, 0, 3, 0);
    row->setSpacing(10);
    return strip;
}

ToolButtonEx *ResultOutputBaseWidget::addToolButton(const QString &objectName, const QString &picture,
                                                    const QString &toolTip)
{
    // Precondition: m_toolBar already holds the strip from createToolStrip, otherwise layout()
    // below is called on null.
    auto *button = new ToolButtonEx(m_toolBar);
    button->setObjectName(objectName);
    // Pictures by name: for "clear", :/res/output/clear0.png is the normal and disabled icon and
    // clear1.png the hover and checked icon.
    const QString normal = QStringLiteral(":/res/output/") + picture + QStringLiteral("0.png");
    const QString hover = QStringLiteral(":/res/output/") + picture + QStringLiteral("1.png");
    initOutputToolButton(button, normal, hover, hover, normal, translateText(toolTip));
    m_toolBar->layout()->addWidget(button);
    return button;
}

QHBoxLayout *ResultOutputBaseWidget::createPaneRow()
{
    setStyleSheet(QStringLiteral("font-size:14px;"));
    // Installs the pane's only layout, so this must run once per pane;
    // ResultOutputNetWidget::initUi returns early on a second call.
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(2, 2, 2, 2);
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addWidget(holder);
    return row;
}
