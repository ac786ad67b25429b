#pragma once
// The step editors' common ground: a frame of pages the user steps through (a page stack) plus a
// popup stack in which a further editor may cover the whole column. The frame owns the order
// and the switching rules (a page may refuse to be left; an invalid page blocks the ones after
// it); the pages own their content and their element of the solution document.
//
// Page keys and elements: 0 "Workflows" (workflow management), 1 "Outputs" (solution outputs),
// 10 "Nodes" (workflow nodes), 11 "Outputs" (workflow outputs).
//
// A page reaches its frame only through `owner`, taken from the constructor's parent: adding the
// page to the page stack makes the stack its parent, so parentWidget() is not the frame.
// GUI thread only.

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QStackedWidget;
class ZDDeviceConnector;
class EditNavFrame;

class EditNavPage : public QWidget
{
    Q_OBJECT
public:
    explicit EditNavPage(QWidget *parent = nullptr);
    ~EditNavPage() override;

    EditNavFrame *owner() const { return m_owner; }
    QPointer<ZDDeviceConnector> connector() const { return m_connector; }

    virtual int pageKey() const = 0;
    virtual QString elementName() const = 0;
    // Stores a live connector (true); keeps the old one for a dead or null pointer (false).
    virtual bool setConnector(QPointer<ZDDeviceConnector> connector);
    virtual void reserved() = 0;
    // False blocks every switch to a later page, and saving and exporting.
    virtual bool isValid();
    virtual bool enter(const QVariant &param);
    virtual bool canLeave();
    virtual bool leave(const QVariant &param);
    virtual bool loadXml(const QString &xml, const QVariant &param) = 0;
    virtual bool saveXml(QString &xml, const QVariant &param) = 0;
    virtual bool isChanged();
    virtual void changesSaved();

signals:
    void pageValueChanged();

protected:
    QPointer<ZDDeviceConnector> m_connector;

private:
    QPointer<EditNavFrame> m_owner;
};

class EditNavFrame : public QWidget
{
    Q_OBJECT
public:
    explicit EditNavFrame(QWidget *parent = nullptr);
    ~EditNavFrame() override;

    QPointer<ZDDeviceConnector> connector() const { return m_connector; }
    const QList<EditNavPage *> &pages() const { return m_pages; }
    QStackedWidget *pageStack() const { return m_pageStack; }
    QStackedWidget *popupStack() const { return m_popupStack; }

    bool setStacks(QStackedWidget *pageStack, QStackedWidget *popupStack);
    bool addPage(EditNavPage *page);
    EditNavPage *currentPage() const;
    EditNavPage *pageByKey(int key) const;
    bool switchToPage(EditNavPage *page, bool force);
    bool switchToPageByKey(int key, bool force);
    // Some page holds changes not yet saved.
    bool pagesChanged();

    bool showPopupPanel(QWidget *panel);
    QWidget *findPopupPanel(const QString &name) const;
    // Shows the open popup panel of that name (true); false when there is none.
    bool raisePopupPanel(const QString &name);
    bool removePopupPanel(const QString &name);

    virtual void onPageChanged(EditNavPage *page);

protected:
    QList<EditNavPage *> m_pages;
    QStackedWidget *m_pageStack = nullptr;
    QStackedWidget *m_popupStack = nullptr;
    QPointer<ZDDeviceConnector> m_connector;
};
