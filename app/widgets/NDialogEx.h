#pragma once
// The base of every dialog: a frameless QDialog with the program's own title bar (icon, title,
// minimise, maximise and close buttons), a content area for the subclass and an optional
// footer with Cancel and OK. `onClose` and `onConfirm` let a subclass veto closing and OK.

#include "widgets/FrameParts.h"

#include <QDialog>

class FramelessWindowAgent;

class NDialogEx : public QDialog
{
    Q_OBJECT
public:
    explicit NDialogEx(QWidget *parent = nullptr);
    ~NDialogEx() override;

    void initFrame();
    QWidget *createTitleBar();
    virtual void initTitleBar();

    void setButtonBox(bool showOk, bool showCancel, const QString &okText = QString(),
                      const QString &cancelText = QString());
    void setTitle(const QString &text);
    void setTitleIcon(const QString &path);
    void setCloseButtonEnabled(bool enabled);
    void setMinMaxButtonsEnabled(bool min, bool max);
    void setMinMaxButtonsVisible(bool min, bool max);
    void setResizable(bool resizable) { m_resizable = resizable; }
    bool isResizable() const { return m_resizable; }

    QAbstractButton *okButton() const;
    QAbstractButton *cancelButton() const;
    FramelessWindowAgent *windowAgent() const { return m_agent; }

    virtual bool onClose() { return true; }
    virtual bool onConfirm() { return true; }

public slots:
    void onBtnMenu_Min_Clicked();
    void onBtnMenu_Max_Clicked();
    void onBtnMenu_Close_Clicked();
    void updateMaximizeButton();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    QWidget *contentWidget = nullptr;

private:
    FramelessWindowAgent *m_agent = nullptr;
    FrameTitle m_title;
    QWidget *m_footer = nullptr;
    bool m_resizable = false;
};
