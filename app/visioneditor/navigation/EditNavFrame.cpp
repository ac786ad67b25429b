/*
 * Pages get default behaviour here: always valid, always leavable, never changed. The frame gets
 * its page switching and its popup handling. The frame keeps its own list of pages beside the page
 * stack, and addPage fills both, so setStacks must run first or addPage refuses. A switch checks
 * the pages listed before the target, asks the current page canLeave and calls its leave, then
 * shows the target, calls its enter and finally onPageChanged. Popup panels are looked up by
 * object name, from the highest stack index down.
 */
#include "EditNavFrame.h"

#include "device/ZDDeviceConnector.h"

#include <QDebug>
#include <QStackedWidget>

// ---------------------------------------------------------------------------------------------
// EditNavPage

EditNavPage::EditNavPage(QWidget *parent)
    : QWidget(parent)
    , m_owner(qobject_cast<EditNavFrame *>(parent))
{
}

EditNavPage::~EditNavPage() = default;

bool EditNavPage::setConnector(QPointer<ZDDeviceConnector> connector)
{
    if (!connector)
        return false;
    m_connector = connector;
    return true;
}

bool EditNavPage::isValid()
{
    return true;
}

bool EditNavPage::enter(const QVariant &param)
{
    Q_UNUSED(param)
    return true;
}

bool EditNavPage::canLeave()
{
    return true;
}

bool EditNavPage::leave(const QVariant &param)
{
    Q_UNUSED(param)
    return true;
}

bool EditNavPage::isChanged()
{
    return false;
}

void EditNavPage::changesSaved() {}

// ---------------------------------------------------------------------------------------------
// EditNavFrame

EditNavFrame::EditNavFrame(QWidget *parent)
    : QWidget(parent)
{
}

EditNavFrame::~EditNavFrame()
{
    qDebug() << "EditNavFrame::~EditNavFrame()...";
    // Only the pointers are dropped; no page is deleted here, since after addPage each page
    // belongs to the page stack as its parent.
    m_connector.clear();
    m_pages.clear();
}

bool EditNavFrame::setStacks(QStackedWidget *pageStack, QStackedWidget *popupStack)
{
    // The popup stack may be null; then showPopupPanel, raisePopupPanel and removePopupPanel
    // return false and findPopupPanel returns null.
    if (!pageStack)
        return false;
    m_pageStack = pageStack;
    m_popupStack = popupStack;
    return true;
}

bool EditNavFrame::addPage(EditNavPage *page)
{
    if (!page || !m_pageStack)
        return false;
    // The order of addPage calls is the order in which the validity check below blocks later
    // pages.
    m_pages.append(page);
    m_pageStack->addWidget(page);
    return true;
}

EditNavPage *EditNavFrame::currentPage() const
{
    return m_pageStack ? qobject_cast<EditNavPage *>(m_pageStack->currentWidget()) : nullptr;
}

EditNavPage *EditNavFrame::pageByKey(int key) const
{
    for (EditNavPage *page : m_pages)
        if (page && page->pageKey() == key)
            return page;
    return nullptr;
}

bool EditNavFrame::switchToPage(EditNavPage *page, bool force)
{
    if (!m_pageStack || !page)
        return false;
    // Every page listed before the target must be valid. Example: with pages A, B, C and only B
    // invalid, switching to A or B goes ahead, while switching to C returns false at B.
    bool found = false;
    for (EditNavPage *p : m_pages) {
        if (p == page) {
            found = true;
            break;
        }
        if (p && !p->isValid())
            return false;
    }
    // A page that is not ours cannot become current (the stack would keep its page), so the
    // switch must not pretend it happened.
    if (!found || m_pageStack->indexOf(page) < 0)
        return false;
    // With no current page (an empty stack or a current widget that is not an EditNavPage),
    // nothing is asked or left.
    if (EditNavPage *current = currentPage()) {
        // With force, the page already shown is left and entered again, and onPageChanged runs
        // once more.
        if (!force && current == page)
            return true;
        if (!current->canLeave())
            return false;
        // The result of leave is ignored; only canLeave can stop the switch.
        current->leave(QVariant());
    }
    m_pageStack->setCurrentWidget(page);
    page->enter(QVariant());
    onPageChanged(page);
    return true;
}

bool EditNavFrame::switchToPageByKey(int key, bool force)
{
    EditNavPage *page = pageByKey(key);
    return page ? switchToPage(page, force) : false;
}

bool EditNavFrame::pagesChanged()
{
    for (EditNavPage *page : qAsConst(m_pages))
        if (page && page->isChanged())
            return true;
    return false;
}

bool EditNavFrame::showPopupPanel(QWidget *panel)
{
    if (!m_popupStack)
        return false;
    qDebug() << "EditNavFrame::showPopupPanel....." << m_popupStack->count() << panel;
    // A panel needs an object name, since finding, raising and removing go by name.
    if (!panel || panel->objectName().isEmpty())
        return false;
    // A panel of that name already in the stack is raised instead and the given panel is not
    // added, so the call returns false although a panel of that name is now current.
    if (raisePopupPanel(panel->objectName()))
        return false;
    m_popupStack->addWidget(panel);
    m_popupStack->setCurrentWidget(panel);
    return true;
}

QWidget *EditNavFrame::findPopupPanel(const QString &name) const
{
    if (!m_popupStack || name.isEmpty())
        return nullptr;
    for (int i = m_popupStack->count() - 1; i >= 0; --i) {
        QWidget *w = m_popupStack->widget(i);
        if (w && w->objectName() == name)
            return w;
    }
    return nullptr;
}

bool EditNavFrame::raisePopupPanel(const QString &name)
{
    QWidget *panel = findPopupPanel(name);
    if (!panel)
        return false;
    m_popupStack->setCurrentWidget(panel);
    return true;
}

bool EditNavFrame::removePopupPanel(const QString &name)
{
    QWidget *panel = findPopupPanel(name);
    if (!panel)
        return false;
    // removeWidget only takes the panel out of the stack; deleteLater frees it once control is
    // back in the event loop, so a call made from the panel's own signal can still return into it.
    m_popupStack->removeWidget(panel);
    panel->deleteLater();
    return true;
}

void EditNavFrame::onPageChanged(EditNavPage *page)
{
    // Hook for subclasses, run after the new page's enter; the base does nothing.
    Q_UNUSED(page)
}
