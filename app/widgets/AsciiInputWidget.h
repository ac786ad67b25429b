#pragma once
// An embedded panel of every 8-bit character code as a tile, for inserting characters a keyboard
// cannot type (NUL, STX, CR, ...). Two tabs show the codes 0-127 and 128-255; a left-button press
// on a tile emits `clicked` with its code. The panel never takes the keyboard focus, so the field
// it types into keeps it. GUI thread only.

#include <QPushButton>
#include <QWidget>

class QAbstractButton;
class QScrollArea;

// One tile: paints the character's name (upper left) and its two-digit hex code (lower right).
class AsciiItem : public QPushButton
{
    Q_OBJECT
public:
    AsciiItem(int code, QWidget *parent = nullptr);
    ~AsciiItem() override;

    int code() const { return m_code; }
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_code = 0;
    QString m_name;
};

class AsciiInputWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AsciiInputWidget(QWidget *parent = nullptr);
    ~AsciiInputWidget() override;

signals:
    void clicked(int code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScrollArea *buildPage(int firstCode);
    void showTab(QAbstractButton *tab);

    QAbstractButton *m_extendedTab = nullptr;
    QScrollArea *m_lowPage = nullptr;
    QScrollArea *m_highPage = nullptr;
};
