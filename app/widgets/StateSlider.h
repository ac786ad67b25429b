#pragma once
// StateButton: a borderless tool button showing one of up to four icons for a state; mouse
// presses pass through it to the parent. StateSlider: a step indicator drawing states as dots on
// a line, their names above, optional descriptions below, the current state highlighted; the
// user can click a state. GUI thread only.

#include <QColor>
#include <QMap>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

class StateButton : public QToolButton
{
    Q_OBJECT
public:
    explicit StateButton(QWidget *parent = nullptr);

    // State 0's icon is always stored; states 1 to 3 only when their path is not empty. Shows
    // state 0 afterwards.
    void setStateIcons(const QString &icon0, const QString &icon1, const QString &icon2 = QString(),
                       const QString &icon3 = QString());
    // A state without an icon of its own shows state 0's.
    void setState(int state);

protected:
    bool event(QEvent *event) override;

private:
    QMap<int, QString> m_icons;
};

class StateSlider : public QWidget
{
    Q_OBJECT
public:
    explicit StateSlider(QWidget *parent = nullptr);

    void setStates(const QStringList &states);
    // Taken only with exactly one entry per state.
    void setDescriptions(const QStringList &descriptions);
    void setDefaultDescription(const QString &description);
    // 0 plain; 1 check marks on reached states; 2 as 1, the bar reaches half way to the next
    // state and the mouse is ignored.
    void setMarkMode(int mode) { m_markMode = mode; }
    QString currentState() const;
    int currentIndex() const { return m_current; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setIndex(int index, bool withoutSignal = false);
    void setState(QString state, bool withoutSignal = false);

signals:
    void selectchanged(int index, QString state, QString note);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void computeRows();
    int stateAt(const QPoint &pos) const;
    int centreX(int index) const { return m_radius + index * step(); }
    int step() const { return m_gap + 2 * m_radius; }
    QRect labelBox(int index, int textWidth, int boxWidth, int y, int *align) const;

    int m_markMode = 0;
    QStringList m_states;
    QStringList m_descriptions;
    QString m_defaultDescription;
    QColor m_progressColor{255, 104, 124};
    QColor m_trackColor{100, 100, 100};
    QColor m_descriptionColor{100, 177, 243};
    QColor m_nameColor{255, 104, 124};
    QColor m_currentNameColor{255, 255, 255};
    int m_radius = 16;
    int m_lineY = 0;
    int m_gap = 0;
    int m_textHeight = 0;
    int m_current = -1;
};
