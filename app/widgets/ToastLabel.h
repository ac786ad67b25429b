#pragma once
// A short message centred over a window: it fades in, stays for a while, fades out and
// deletes itself.

#include <QFont>
#include <QLabel>
#include <QTimer>

class ToastLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ToastLabel(QWidget *parent = nullptr);
    ~ToastLabel() override;

    // Shows `text` over `parent` for `msec` ms; -1 for a minimum keeps no minimum.
    // Does nothing for a null parent or an empty text.
    static void showToast(QWidget *parent, const QString &text, int msec = 3000, int pointSize = 12,
                          int minWidth = -1, int minHeight = -1);

    void popup(QWidget *parent);

public slots:
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void updateRender();

private:
    QTimer m_timer;
    QFont m_font;
    QSize m_textMargin{40, 30};
    QSize m_minimumSize{0, 0};
};
