#pragma once
// The property panel: shows one property description as tabs of scrolling pages, each page its
// groups one below the other (optional title row, the controls, a separator line), with one
// setting control per item made by the control factory. It owns the description, the page
// scroll areas and the controls; it turns the controls' events into its signals, rebuilds the
// current page when a visibility trigger names the changed control, applies "Ref" links and
// hands values in and out as a parameter tree.
//
// A base class: setting editors derive from it and override the visibility and value
// operations; every use inside the panel goes through the virtual call. GUI thread only.

#include "controls/ZDParamTree.h"
#include "controls/ZDPropertyInfo.h"

#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class QScrollArea;
class QToolButton;
class IImageView;
class ZDControlBase;
class ZDCustomChangedEvent;
class ZDROIChangedEvent;
class ZDValueChangedEvent;
class ZDPropertyWidgetPrivate;

// What the "groupContextValue" property of a group content widget holds, so an editor can
// show or hide a whole group with its title row and separator line.
struct GroupContextValue
{
    QPointer<QWidget> titleWidget;
    QPointer<QWidget> lineWidget;
};
Q_DECLARE_METATYPE(GroupContextValue)

class ZDPropertyWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZDPropertyWidget(QWidget *parent = nullptr);
    ~ZDPropertyWidget() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The operations derived editors override, in this order.
    virtual bool isPageVisible(const _tagZDPropertyPage *page);
    virtual bool isGroupVisible(const _tagZDPropertyGroup *group);
    virtual bool isItemVisible(const _tagZDPropertyItem *item);
    virtual bool isItemStored(const _tagZDPropertyItem *item);
    virtual QVariant value(const QString &controlId);
    virtual void onPageCreated(const QString &pageId);
    virtual void onGroupExpandChanged();

    using QObject::setProperty;
    // Shows `info` (taking ownership; null only clears) with the stored `values`. Never pass
    // the description already shown.
    void setProperty(_tagZDPropertyInfo *info, const ZDParamTree &values = ZDParamTree());
    _tagZDPropertyInfo *propertyInfo() const;
    _tagZDPropertyPage *findPage(const QString &pageId) const;
    QString currentPageId() const;
    QSize currentPageContentSize() const;
    void refreshPages();
    bool rebuildPage(const QString &pageId);
    int pageHeight(const QString &pageId = QString());
    void setTabBarAutoHide(bool on);
    void useUnderlineTabStyle();
    void useUnderlineTabStyleLarge();
    void setNoIndent(bool on);
    void setCompactMargins(bool on);
    void setChangedTips(bool on);
    void setLabelWidth(int width);
    void setPageMaxWidth(int width);

    // Values and controls.
    ZDControlBase *control(const QString &controlId) const;
    ZDControlBase *controlOfItem(const _tagZDPropertyItem *item) const;
    bool readValue(const QString &controlId, QVariant &out) const;
    QMap<QString, QVariant> values(const QStringList &ids);
    // Shows the value in the control (ZDControlBase::showValue): never reported as an edit.
    bool setValue(const QString &controlId, const QVariant &value, bool silent);
    QList<ZDControlBase *> controlsOfType(const QString &controlType) const;
    QList<ZDControlBase *> controlsWithAttribute(const QString &name, const QVariant &value = QVariant()) const;
    QMap<QString, ZDControlBase *> controlMap() const;
    QList<ZDControlBase *> changedControls();
    ZDParamTree toParams(bool visibleOnly);
    void setShowLevel(int level);
    int showLevel() const;
    void setControlsEnabled(bool enabled);
    void setImageView(IImageView *view);
    IImageView *imageView() const;
    void focusControl(const QString &pageId, const QString &controlId);

    // The tab widget's own style sheet without the pane rule refreshPages adds.
    static QString baseTabStyleSheet();

signals:
    void pageCreated(const QString &pageId);
    void currentPageChanged(const QString &pageId);
    void valueChanged(const QString &changedId);
    void customChanged(const QString &changedId, const QString &type, const QVariant &params);

protected:
    void customEvent(QEvent *event) override;
    void valueChangedEvent(ZDValueChangedEvent *event);
    void customChangedEvent(ZDCustomChangedEvent *event);
    void roiChangedEvent(ZDROIChangedEvent *event);

    QScrollArea *createPageScrollArea(const _tagZDPropertyPage *page);
    bool createPageControls(const _tagZDPropertyPage *page, const ZDParamTree &values);
    bool buildPageLayout(const _tagZDPropertyPage *page);
    bool detachGroupWidgets(QWidget *groupContent);
    bool applyShowLevel(ZDControlBase *control);
    void removeAll();

private slots:
    void OnROIChanged(const QString &groupId, const QString &changedId);
    void OnImageViewClosed();
    void OnImageViewMouseClick(const QPointF &pt);
    void OnImageViewMouseDClick(const QPointF &pt);

private:
    void OnGroupExpandClicked(_tagZDPropertyGroup *group, QToolButton *button);
    void applyRefLinks(const QString &sourceId, const QVariant &sourceValue, bool atSetProperty, bool shown = false);
    bool triggerHolds(const _tagZDTriggerInfo &triggers);
    void showAtLevel(ZDControlBase *control, int level);
    // Calls f for every item with a control in the groups and items shown now (and stored,
    // with storedOnly), page by page in description order.
    void forEachShownItem(bool storedOnly, const std::function<void(const _tagZDPropertyItem *, ZDControlBase *)> &f);
    void appendTabStyle(const QString &style);

    ZDPropertyWidgetPrivate *d;
};
