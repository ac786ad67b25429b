#pragma once
// The add-tool dialog: the toolkit's groups as a column of buttons and the chosen group's tools
// as tiles; tools at their per-workflow limit are not offered. A double click on a tile accepts
// with that tool's record, exactly as the toolkit gave it. GUI thread; made for one use.

#include "vision/ZDNodeData.h"
#include "vision/ZDVisionTools.h"
#include "widgets/NDialogEx.h"

#include <QMap>
#include <QPixmap>
#include <QPointer>

class QLabel;
class QListWidget;
class QStackedWidget;
class ListingOptions;
class ZDDeviceResource;

class AddNodeItem : public QWidget
{
    Q_OBJECT
public:
    explicit AddNodeItem(QWidget *parent = nullptr);
    ~AddNodeItem() override;

    void setTool(const ZDToolNode &tool) { m_tool = tool; }
    const ZDToolNode &tool() const { return m_tool; }
    void setPixmap(const QPixmap &pixmap) { m_pixmap = pixmap; }
    void setName(const QString &name);
    QLabel *nameLabel() const { return m_nameLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_pixmap;
    QLabel *m_nameLabel = nullptr;
    ZDToolNode m_tool;
};

class AddWFNodeDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit AddWFNodeDlg(QWidget *parent = nullptr);
    ~AddWFNodeDlg() override;

    bool init(QPointer<ZDDeviceResource> resource, const QMap<QString, int> &methodCounts, const QString &parentUuid);
    ZDToolNode selectedTool() const { return m_selectedTool; }

    ListingOptions *groupColumn() const { return m_navToolGroups; }
    QListWidget *toolList() const { return m_listToolNodes; }
    QLabel *nodeTipLabel() const { return m_labNodeTip; }
    QLabel *nodeNameLabel() const { return m_labNodeName; }
    QLabel *nodeHelpLabel() const { return m_labNodeHelp; }
    QWidget *tipsPanel() const { return m_widgetNodeTips; }

public slots:
    void OnGroupClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showGroupTools(const QString &groupId);
    void showToolTips(const ZDToolNode &tool);
    void resetToolTips();
    ZDVisionTools *toolkit() const;

    QString m_parentUuid;
    QPointer<ZDDeviceResource> m_resource;
    QVector<VisionToolGroup> m_groups;
    ZDToolNode m_selectedTool;
    QMap<QString, int> m_methodCounts;

    QStackedWidget *m_stackedWidget = nullptr;
    ListingOptions *m_navToolGroups = nullptr;
    QListWidget *m_listToolNodes = nullptr;
    QLabel *m_tipsLine = nullptr;
    QWidget *m_widgetNodeTips = nullptr;
    QLabel *m_labNodeName = nullptr;
    QLabel *m_labNodeTip = nullptr;
    QLabel *m_labNodeHelp = nullptr;
};
