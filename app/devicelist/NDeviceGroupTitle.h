#pragma once
// The title bar of a device group: fold arrow, name (elided to 210 pixels, the full text as
// tool tip) and the count of matching devices in brackets.
// GUI thread only.

#include <QWidget>

class QLabel;

class NDeviceGroupTitle : public QWidget
{
    Q_OBJECT
public:
    NDeviceGroupTitle(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &text);
    void setCount(int n);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    QString countText() const;
    QString titleText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QLabel *m_arrowLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_countLabel = nullptr;
    bool m_expanded = false;
    int m_count = -1;
};
