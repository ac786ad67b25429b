#pragma once
// A small popup window with an optional title bar; it closes (and deletes itself) as soon as
// it loses activation.

#include <QWidget>

class QLabel;
class QPushButton;

class NPopupWidget : public QWidget
{
    Q_OBJECT
public:
    explicit NPopupWidget(QWidget *parent = nullptr);
    ~NPopupWidget() override;

    QSize sizeHint() const override { return QSize(200, 300); }

    void setTitleVisible(bool visible);
    void popup(const QPoint &globalPos);
    virtual bool canClose() { return true; }

    QWidget *titleBar() const { return m_titleBar; }

public slots:
    void onBtnMenu_Close_Clicked();

protected:
    bool event(QEvent *event) override;

    QWidget *contentWidget = nullptr;

private:
    QWidget *createTitleBar();

    QWidget *m_titleBar = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
};
