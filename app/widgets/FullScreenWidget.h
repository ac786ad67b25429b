#pragma once
// FullScreenWidget lends an existing widget (an image view's image area) to a full-screen window
// until the user presses Esc or closes the window, then gives it back (parent none) and emits
// stateChanged(false); the owner takes the content back and deletes the window, also from
// inside its handler. FullScreenTips is the hint shown over it that fades out once.
// GUI thread only.

#include <QLabel>
#include <QPointer>
#include <QWidget>

class FullScreenTips : public QLabel
{
    Q_OBJECT
public:
    explicit FullScreenTips(QWidget *parent = nullptr);
    ~FullScreenTips() override;

signals:
    void shown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_wasVisible = false;
};

class FullScreenWidget : public QWidget
{
    Q_OBJECT
public:
    // Callers pass no parent: the widget is a top-level window.
    explicit FullScreenWidget(QWidget *content, QWidget *parent = nullptr);
    ~FullScreenWidget() override;

    FullScreenTips *tips() const { return m_tips; }
    // True until the content has been given back.
    bool holdsContent() const { return !m_released; }

signals:
    void stateChanged(bool state);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void releaseContent();

    QRect m_sourceGeometry;
    QPointer<QWidget> m_content;
    FullScreenTips *m_tips;
    bool m_released = false;
};
