#pragma once
// The outcome of a running inspection. ResultStateWidgetEx pictures the last result (not
// running, OK or NG) as a full-size SVG background with a bold caption; ResultStaticsWidget is a
// white rounded panel with that picture, a title, the total and NG counts and a reset button.
// It keeps no counts of its own: it shows the last setResult. GUI thread only.

#include <QColor>
#include <QWidget>

class QLabel;
class QToolButton;

class ResultStateWidgetEx : public QWidget
{
    Q_OBJECT
public:
    explicit ResultStateWidgetEx(QWidget *parent = nullptr);
    ~ResultStateWidgetEx() override;

    int state() const { return m_state; }
    // For a look without background images (tests): the picture of a state.
    static QString backgroundImage(int state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // -1 not running, 0 NG, any other value OK.
    void setState(int status);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_state = -1;
    QString m_okText = QStringLiteral("OK");
    QColor m_okColor = Qt::white;
    QString m_ngText = QStringLiteral("NG");
    QColor m_ngColor = Qt::white;
};

class ResultStaticsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ResultStaticsWidget(QWidget *parent = nullptr);
    ~ResultStaticsWidget() override;

    // Sets the title and shows "not running" with both counts 0.
    void setTitle(const QString &text);
    void setResult(int state, int okCount, int ngCount);

    ResultStateWidgetEx *stateWidget() const { return m_state; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *totalLabel() const { return m_total; }
    QLabel *ngLabel() const { return m_ng; }
    QToolButton *resetButton() const { return m_reset; }

signals:
    void reset();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ResultStateWidgetEx *m_state;
    QLabel *m_title;
    QLabel *m_total;
    QLabel *m_ng;
    QToolButton *m_reset;
};
