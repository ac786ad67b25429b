#pragma once
// Frameless main window base: the subclass hands it a title widget; the window is then moved
// by its title bar, maximised by a double click on it and resized at its edges.

#include "widgets/FrameParts.h"

#include <QMainWindow>

class FramelessWindowAgent;

class NMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit NMainWindow(QWidget *parent = nullptr);
    ~NMainWindow() override;

    virtual void setTitleBar(QWidget *titleWidget);
    void setTitle(const QString &text);
    void setTitleIcon(const QPixmap &pixmap);
    virtual bool onClose() { return true; }

    FramelessWindowAgent *windowAgent() const { return m_agent; }

public slots:
    void onBtnMenu_Min_Clicked();
    void onBtnMenu_Max_Clicked();
    void onBtnMenu_Close_Clicked();
    void updateMaximizeButton();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    FramelessWindowAgent *m_agent = nullptr;
    FrameTitle m_title;
};
