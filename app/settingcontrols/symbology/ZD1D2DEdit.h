#pragma once
// "1D2DEdit": which symbologies a smart camera decodes and how each is set, in one property item.
// A select-all box over a grid of tiles, one per page of the camera's symbology page file (the
// item's "Xml" attribute); a tile's box switches the symbology, a click on its name opens a popup
// with the symbology's own settings. The value is the JSON union of the tiles' parameter trees.
// The control sends nothing: the page's editor reads the value. It reaches the camera through the
// open vision edit frame only; without one the grid stays empty and hidden. GUI thread.

#include "controls/ZDControlBase.h"
#include "controls/ZDParamTree.h"
#include "widgets/HoldOpenPopupWidget.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidget;
class ZDDeviceCommand;
class ZDPropertyWidget;
class ZDCodeItem;

class ZDCodeSettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZDCodeSettingWidget(QWidget *parent = nullptr);
    ~ZDCodeSettingWidget() override;

    void setPage(QPointer<ZDDeviceCommand> command, const QString &page, bool clickable);
    QString saveAsJson() const;
    void loadFromJson(const QString &text);
    void updateSelectAll();

    QCheckBox *selectAllBox() const { return m_selectAll; }
    QListWidget *list() const { return m_list; }
    // The tiles; made here if the list has not been shown yet.
    QList<ZDCodeItem *> items() const;

protected:
    void showEvent(QShowEvent *event) override;

protected slots:
    void OnSelectAllClicked(bool checked);
    void OnCodeItemEnableChanged(bool enable);

private:
    // A tile before its widget exists. The tile widgets are made when the list is first shown
    // (or asked for): a page that is never opened does not pay for sixty polished widgets.
    struct PendingTile
    {
        QString id;
        QString name;
        ZDParamTree tree;
        bool checkable = true;
        bool checked = false;
    };
    void buildTiles();

    QCheckBox *m_selectAll = nullptr;
    QListWidget *m_list = nullptr;
    QPointer<ZDDeviceCommand> m_command;
    QString m_page;
    bool m_clickable = false;
    QVector<PendingTile> m_pending;
};

class ZDCodeItem : public QWidget
{
    Q_OBJECT
public:
    ZDCodeItem(QPointer<ZDDeviceCommand> command, const QString &page, bool clickable, QWidget *parent = nullptr);
    ~ZDCodeItem() override;

    // Replaces the tree and shows its enable value in the box; emits nothing.
    void setValues(const ZDParamTree &tree);
    const ZDParamTree &values() const { return m_tree; }
    ZDParamTree &tree() { return m_tree; }
    QCheckBox *enableBox() const { return m_enable; }
    QLabel *nameLabel() const { return m_name; }
    // False when the device does not support the symbology's enable command.
    bool isCheckable() const;

    // The value a checked box writes: "2" for D12ENA and D14ENA, "1" for the others.
    static QString enableValue(const QString &pageId, bool checked);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void enableChanged(bool enable);

public slots:
    void OnItemEnableClicked(bool checked);

private:
    void openPopup();

    QString m_page;
    QPointer<ZDDeviceCommand> m_command;
    QCheckBox *m_enable = nullptr;
    QLabel *m_name = nullptr;
    bool m_clickable = false;
    ZDParamTree m_tree;
    QPointer<class ZDCodePopupWidget> m_popup;
};

// One symbology's settings. Its edits reach the tile when it is destroyed (it deletes itself on
// close); it stays open while a dialog of its own page runs.
class ZDCodePopupWidget : public HoldOpenPopupWidget
{
    Q_OBJECT
public:
    explicit ZDCodePopupWidget(QWidget *parent = nullptr);
    ~ZDCodePopupWidget() override;

    QSize sizeHint() const override { return QSize(200, 100); }
    void setOwner(ZDCodeItem *owner) { m_owner = owner; }
    // The tile is going: nothing is written back.
    void forgetOwner() { m_owner = nullptr; }
    ZDPropertyWidget *propertyWidget() const { return m_property; }

protected slots:
    void OnPropertyValueChanged(QString changedId);

private:
    QPointer<ZDCodeItem> m_owner;
    ZDPropertyWidget *m_property = nullptr;
};

class ZD1D2DEdit : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

    ZDCodeSettingWidget *codeWidget() const { return m_codes; }

private:
    QWidget *m_widget = nullptr;
    ZDCodeSettingWidget *m_codes = nullptr;
};
