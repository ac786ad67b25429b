#pragma once
// Small building blocks of the setting pages. GUI thread only.
//   ListingOptions     a scrollable strip (row or column) of exclusive option buttons
//   PanelWidget        a scrollable grid placing a list of widgets in a fixed number of columns
//   ProgressWidget     an indeterminate busy bar: a highlight sliding along a thin track
//   OverlayScrollArea  a scroll area whose scroll bars lie over the content, not beside it

#include <QColor>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScrollArea>
#include <QWidget>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QFrame;
class QGridLayout;
class QSpacerItem;

class ListingOptions : public QWidget
{
    Q_OBJECT
public:
    explicit ListingOptions(QWidget *parent = nullptr);
    ~ListingOptions() override;

    // 0 a row of options, 1 a column. Builds the strip; every other call does nothing before.
    void setOrientation(int orientation);
    int orientation() const { return m_orientation; }
    void addButton(QAbstractButton *button, int id);
    void addWidget(QWidget *widget);
    void addSpacerItem(QSpacerItem *spacer);
    // Moves the options to the start of the strip.
    void removeStretches();
    // Of the button layout.
    void setContentsMargins(int left, int top, int right, int bottom);
    void setSpacing(int spacing);
    // Owners remove options by deleting their buttons, which leaves the layout and the group.
    void clearItems() {}
    QButtonGroup *buttonGroup() const { return m_group; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void dropStrip();

    QWidget *m_root = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_buttonList = nullptr;
    QBoxLayout *m_contentLayout = nullptr;
    QBoxLayout *m_buttonLayout = nullptr;
    QSpacerItem *m_stretches[2] = {nullptr, nullptr};
    bool m_stretchesTaken = false; // then they are ours to delete
    QButtonGroup *m_group = nullptr;
    int m_orientation = 0;
};

class PanelWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PanelWidget(QWidget *parent = nullptr);
    ~PanelWidget() override;

    void setColumnCount(int n);
    int columnCount() const { return m_columns; }
    void setMargin(int left, int top, int right, int bottom);
    void setSpacing(int spacing);
    // Deletes the widgets still in the panel and its spacers. Widgets the owner took out
    // (parent changed) are not touched.
    void clearWidgets();
    // Replaces the content, row by row; a widget whose property "singlerow" is true takes a
    // whole row. With addBottomSpacer the rows stay at the top. Returns the rows used.
    int setWidgets(const QList<QWidget *> &widgets, bool addBottomSpacer = true);
    QGridLayout *grid() const { return m_grid; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QScrollArea *m_scroll;
    QFrame *m_frame;
    QGridLayout *m_grid;
    int m_columns = 1;
};

// Animates the busy bar: repaints its widget whenever `offset` (0 to 1) is written.
class ProgressDelegate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double offset READ offset WRITE setOffset)
public:
    explicit ProgressDelegate(QWidget *widget);
    double offset() const { return m_offset; }
    void setOffset(double offset);

private:
    QWidget *m_widget;
    double m_offset = 0;
};

class ProgressWidget : public QProgressBar
{
    Q_OBJECT
    Q_PROPERTY(QColor progressColor READ progressColor WRITE setProgressColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
public:
    explicit ProgressWidget(QWidget *parent = nullptr);

    QColor progressColor() const { return m_progressColor; }
    void setProgressColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    ProgressDelegate *delegate() const { return m_delegate; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProgressDelegate *m_delegate;
    QColor m_progressColor{0, 188, 212};
    QColor m_backgroundColor{224, 224, 224};
};

// Draws the frame around the scroll bars too, so bars laid over the content look part of it.
class OverlayScrollBarStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

class OverlayScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit OverlayScrollArea(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
