#pragma once
// An embeddable picture of a full PC keyboard in two layouts, USA and Euro. A left-button press
// on a key emits a four-character code: two hex digits of the modifier keys pressed before it
// (left/right Shift, Ctrl, Alt, latched until the next ordinary key), then the key's own two-digit
// position code. The code is read back from the first line of the key's text. The keyboard never
// takes the keyboard focus, so the field it types into keeps it. GUI thread only.

#include <QWidget>

class QPushButton;
class QStackedWidget;

class KeyboardWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KeyboardWidget(QWidget *parent = nullptr);
    ~KeyboardWidget() override;

signals:
    // Both arguments carry the same code ("011F": left Shift, then A).
    void clicked(const QString &displayCode, const QString &realCode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPage(bool euro);

    QPushButton *m_usaTab = nullptr;
    QPushButton *m_euroTab = nullptr;
    QStackedWidget *m_pages = nullptr;
    // Latched modifiers as their bits of the modifier byte.
    int m_modifiers = 0;
};
