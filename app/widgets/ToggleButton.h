#pragma once
// ToggleButton: a self-drawn on/off switch (a track with a sliding knob and a short text, or a
// pair of images) carrying a user-data text per state, so a setting value ("0"/"1" by default)
// maps to the checked state directly. TabWidgetEx: a QTabWidget whose tabs are wide enough for
// their text in bold, so a style sheet that bolds the selected tab neither clips nor resizes it.
// GUI thread only.

#include <QColor>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

class QTimer;

class ToggleButton : public QWidget
{
    Q_OBJECT
public:
    // The geometry of track and knob.
    enum ButtonStyle {
        RectKnob = 0,      // rounded track over the whole widget, half-width rounded knob
        PillKnob = 1,      // pill-shaped track, round knob
        InsetPillKnob = 2, // rounded track inset by the space, round knob overlapping it
        ImageOnly = 3,     // only the image of the current state
    };
    Q_ENUM(ButtonStyle)

    explicit ToggleButton(QWidget *parent = nullptr);
    ~ToggleButton() override;

    bool isChecked() const { return m_checked; }
    QString currentText() const { return m_checked ? m_textOn : m_textOff; }
    QString currentUserData() const { return m_checked ? m_userDataOn : m_userDataOff; }
    ButtonStyle buttonStyle() const { return m_buttonStyle; }
    int knobOffset() const { return m_offset; }

    // The shared look: radius 16, space 4, pill style, blue when on.
    static void applyDefaultStyle(ToggleButton *button);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setClickable(bool enable);
    // Neither emits a signal nor animates.
    void setChecked(bool checked);
    void setChecked(QString userData);
    // Without it a string literal would pick the bool overload and check the button.
    void setChecked(const char *userData) { setChecked(QString::fromUtf8(userData)); }
    void setButtonStyle(ButtonStyle buttonStyle);
    void setSpace(int space);
    void setRectRadius(int rectRadius);
    void setBgColor(QColor bgColorOff, QColor bgColorOn);
    void setSliderColor(QColor sliderColorOff, QColor sliderColorOn);
    void setTextColor(QColor textColorOff, QColor textColorOn);
    void setDisabledColor(QColor bgColorDisabled, QColor sliderColorDisabled, QColor textColorDisabled);
    void setText(QString textOff, QString textOn);
    void setUserData(QString userDataOff, QString userDataOn);
    void setImage(QString imageOff, QString imageOn);

signals:
    void checkedChanged(bool checked);
    void checkedClick(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateValue();

private:
    int endOffset() const;
    template <typename T>
    void storePair(T &off, T &on, const T &offValue, const T &onValue)
    {
        off = offValue;
        on = onValue;
        update();
    }

    bool m_clickable = true;
    bool m_checked = false;
    ButtonStyle m_buttonStyle = RectKnob;
    QColor m_bgColorOff{204, 204, 204}, m_bgColorOn{12, 52, 132}, m_bgColorDisabled{249, 249, 249};
    QColor m_sliderColorOff{255, 255, 255}, m_sliderColorOn{255, 255, 255}, m_sliderColorDisabled{219, 219, 219};
    QColor m_textColorOff{31, 31, 31}, m_textColorOn{255, 255, 255}, m_textColorDisabled{132, 132, 132};
    QString m_textOff, m_textOn;
    QString m_imageOff, m_imageOn;
    QString m_userDataOff = QStringLiteral("0"), m_userDataOn = QStringLiteral("1");
    int m_space = 2;
    int m_rectRadius = 5;
    int m_offset = 0;
    int m_targetOffset = 0;
    int m_step = 0;
    QTimer *m_timer;
};

class TabBarEx : public QTabBar
{
    Q_OBJECT
public:
    explicit TabBarEx(QWidget *parent = nullptr);

    QSize tabSizeHint(int index) const override;
};

class TabWidgetEx : public QTabWidget
{
    Q_OBJECT
public:
    explicit TabWidgetEx(QWidget *parent = nullptr);
};
