/*
 * ListingOptions builds nothing until setOrientation, which rebuilds a root widget holding a
 * scroll area whose content puts the button layout between two stretches; every add call then
 * fills that button layout and the exclusive group. PanelWidget keeps a frame's grid inside a
 * scroll area it sizes by hand, and setWidgets refills that grid from a list. ProgressWidget
 * drives its delegate's offset with a looping animation, and each write repaints the bar.
 * OverlayScrollArea pairs a style proxy with negative viewport margins.
 */
#include "widgets/LayoutWidgets.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>

// --- ListingOptions ---------------------------------------------------------------------------

ListingOptions::ListingOptions(QWidget *parent)
    : QWidget(parent)
{
    // Without this attribute a plain QWidget subclass does not paint a style-sheet background.
    setAttribute(Qt::WA_StyledBackground);
}

ListingOptions::~ListingOptions()
{
    dropStrip();
}

// Deletes the strip built by setOrientation, with the stretches once they left the layout.
void ListingOptions::dropStrip()
{
    if (m_stretchesTaken) {
        delete m_stretches[0];
        delete m_stretches[1];
    }
    m_stretches[0] = m_stretches[1] = nullptr;
    m_stretchesTaken = false;
    // Deleting the root also deletes the scroll area, the button list, its layouts with any
    // stretches still in them, the group, and every added button, which the layout reparented to
    // the button list.
    delete m_root;
    m_root = nullptr;
    m_scroll = nullptr;
    m_buttonList = nullptr;
    m_contentLayout = m_buttonLayout = nullptr;
    m_group = nullptr;
}

void ListingOptions::setOrientation(int orientation)
{
    m_orientation = orientation;
    // A second call drops the previous strip with all its options and builds an empty one.
    dropStrip();
    if (!layout()) {
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
    }
    m_root = new QWidget(this);
    m_root->setObjectName(QStringLiteral("ListingOptionsRootWidget"));
    layout()->addWidget(m_root);
    auto *rootLayout = new QVBoxLayout(m_root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    m_scroll = new QScrollArea(m_root);
    m_scroll->setObjectName(QStringLiteral("ListingOptionsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    rootLayout->addWidget(m_scroll);
    m_buttonList = new QWidget;
    m_buttonList->setObjectName(QStringLiteral("ButtonLists"));

    const bool row = orientation == 0;
    // The content layout runs across the strip: for a row it is vertical, with one stretch above
    // and one below the horizontal button layout.
    m_contentLayout = row ? static_cast<QBoxLayout *>(new QVBoxLayout(m_buttonList))
                          : static_cast<QBoxLayout *>(new QHBoxLayout(m_buttonList));
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_buttonLayout = row ? static_cast<QBoxLayout *>(new QHBoxLayout) : static_cast<QBoxLayout *>(new QVBoxLayout);
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonLayout->setSpacing(0);
    // Expanding both ways, so the options sit centred across the strip.
    m_stretches[0] = new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_stretches[1] = new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_contentLayout->addItem(m_stretches[0]);
    m_contentLayout->addLayout(m_buttonLayout);
    m_contentLayout->addItem(m_stretches[1]);
    // Within the content layout the button layout starts at the left of a row or at the top of a
    // column.
    m_contentLayout->setAlignment(m_buttonLayout, row ? Qt::AlignLeft : Qt::AlignTop);
    if (row)
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_buttonList);

    // Parented to the button list, so dropStrip deletes it with the strip; being exclusive,
    // checking one option unchecks the others.
    m_group = new QButtonGroup(m_buttonList);
    m_group->setExclusive(true);
    setStyleSheet(QStringLiteral("QWidget#ListingOptionsRootWidget {border: none; background-color: transparent;}"
                                 "QWidget#ButtonLists {border: none; background-color: transparent;}"
                                 "QScrollArea#ListingOptionsScroll {border: none; background-color: transparent;}"));
}

void ListingOptions::addButton(QAbstractButton *button, int id)
{
    if (!button || !m_buttonLayout)
        return;
    m_buttonLayout->addWidget(button);
    button->setCheckable(true);
    m_group->addButton(button, id);
}

void ListingOptions::addWidget(QWidget *widget)
{
    if (widget && m_buttonLayout)
        m_buttonLayout->addWidget(widget, 0, Qt::AlignCenter);
}

void ListingOptions::addSpacerItem(QSpacerItem *spacer)
{
    if (spacer && m_buttonLayout)
        m_buttonLayout->addSpacerItem(spacer);
}

void ListingOptions::removeStretches()
{
    if (!m_contentLayout || m_stretchesTaken)
        return;
    m_contentLayout->removeItem(m_stretches[0]);
    m_contentLayout->removeItem(m_stretches[1]);
    // From now on no layout owns the two spacers, so dropStrip deletes them itself.
    m_stretchesTaken = true;
}

// QWidget::setContentsMargins is not virtual: only a call through a ListingOptions pointer reaches
// this, and it leaves the widget's own margins alone.
void ListingOptions::setContentsMargins(int left, int top, int right, int bottom)
{
    if (m_buttonLayout)
        m_buttonLayout->setContentsMargins(left, top, right, bottom);
}

void ListingOptions::setSpacing(int spacing)
{
    if (m_buttonLayout)
        m_buttonLayout->setSpacing(spacing);
}

// --- PanelWidget ------------------------------------------------------------------------------

PanelWidget::PanelWidget(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_frame(new QFrame)
    , m_grid(new QGridLayout(m_frame))
{
    // The initializer list relies on the member order m_scroll, m_frame, m_grid, because the grid
    // is built on the frame.
    m_scroll->setObjectName(QStringLiteral("scrollAreaMain"));
    m_scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("scrollAreaWidget"));
    content->setStyleSheet(QStringLiteral("QWidget#scrollAreaWidget{background-color:#f0f0f0; border-radius:0px;}"));
    content->setGeometry(0, 0, 100, 100);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_frame->setObjectName(QStringLiteral("frameMain"));
    m_frame->setStyleSheet(QStringLiteral("QFrame#frameMain{border-width:0px;}"));
    column->addWidget(m_frame);
    m_grid->setSpacing(0);
    m_scroll->setWidget(content);
}

PanelWidget::~PanelWidget() = default;

QSize PanelWidget::sizeHint() const
{
    return QSize(300, 200);
}

QSize PanelWidget::minimumSizeHint() const
{
    return QSize(20, 20);
}

void PanelWidget::resizeEvent(QResizeEvent *)
{
    // The panel has no layout, so the scroll area is sized by hand to fill it.
    m_scroll->resize(size());
}

void PanelWidget::setColumnCount(int n)
{
    // Zero or negative counts are ignored, which keeps the modulo in setWidgets away from zero.
    if (n > 0)
        m_columns = n;
}

void PanelWidget::setMargin(int left, int top, int right, int bottom)
{
    m_grid->setContentsMargins(left, top, right, bottom);
}

void PanelWidget::setSpacing(int spacing)
{
    m_grid->setSpacing(spacing);
}

void PanelWidget::clearWidgets()
{
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        QWidget *widget = item->widget();
        // addWidget reparented every grid widget to the frame; only widgets still its children are
        // deleted, the others just leave the layout.
        if (widget && widget->parentWidget() == m_frame)
            delete widget;
        delete item; // a spacer item is the item itself
    }
}

int PanelWidget::setWidgets(const QList<QWidget *> &widgets, bool addBottomSpacer)
{
    clearWidgets();
    const int c = m_columns;
    int placed = 0, row = 0, column = 0;
    // With 3 columns and A, B, S (singlerow), D: A and B fill row 0, S moves to row 1 and spans
    // it, D lands in row 2, column 0, and the return is 3.
    for (QWidget *widget : widgets) {
        if (!widget)
            continue;
        const QVariant single = widget->property("singlerow");
        if (single.isValid() && single.toBool()) {
            if (placed % c != 0)
                ++row;
            m_grid->addWidget(widget, row, 0, 1, c);
            placed = row * c;
            column = 0;
            ++row;
        } else {
            m_grid->addWidget(widget, row, column);
            ++column;
            ++placed;
            if (placed % c == 0) {
                column = 0;
                ++row;
            }
        }
    }
    // Keeps the column widths when the first row is not full.
    if (widgets.size() < c)
        m_grid->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, c - 1);
    // One row below the last used one, an expanding spacer takes the spare height so the rows stay
    // at the top.
    if (addBottomSpacer)
        m_grid->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding), row + 1, 0);
    // A partly filled last row counts as used: 4 widgets in 3 columns end at row 1 and return 2.
    return placed % c != 0 ? row + 1 : row;
}

// --- ProgressWidget ---------------------------------------------------------------------------

ProgressDelegate::ProgressDelegate(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
}

void ProgressDelegate::setOffset(double offset)
{
    m_offset = offset;
    m_widget->update();
}

ProgressWidget::ProgressWidget(QWidget *parent)
    : QProgressBar(parent)
    , m_delegate(new ProgressDelegate(this))
{
    // Parented to the bar, the animation drives the delegate's offset from 0 to 1 in 1000 ms and,
    // with loop count -1, repeats until the bar is deleted.
    auto *animation = new QPropertyAnimation(m_delegate, "offset", this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(1000);
    animation->setLoopCount(-1);
    animation->start();
}

void ProgressWidget::setProgressColor(const QColor &color)
{
    m_progressColor = color;
    update();
}

void ProgressWidget::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void ProgressWidget::paintEvent(QPaintEvent *)
{
    const int w = width(), h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath track;
    // The track is 6 pixels tall with round ends and centred vertically, so for h = 20 it spans y
    // 7 to 13; clipping to it keeps the highlight inside.
    track.addRoundedRect(QRectF(0, h / 2 - 3, w, 6), 3, 3);
    painter.setClipPath(track);
    painter.fillRect(rect(), m_backgroundColor);
    if (isEnabled()) {
        // Every second a half-width highlight runs from left of the track to past its end.
        const int x = 2 * int(w * m_delegate->offset()) - w / 2;
        // The highlight moves twice as fast as the offset: for w = 200, offset 0 gives x = -100
        // (hidden), 0.5 gives x = 100, and from 0.75 on it lies past the right end.
        painter.fillRect(QRect(x, 0, w / 2, h), m_progressColor);
    }
}

// --- OverlayScrollArea ------------------------------------------------------------------------

int OverlayScrollBarStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                     QStyleHintReturn *returnData) const
{
    if (hint == QStyle::SH_ScrollView_FrameOnlyAroundContents)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

OverlayScrollArea::OverlayScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    // A proxy over the application's style; a proxy given a base style would take it over.
    auto *proxy = new OverlayScrollBarStyle;
    // setStyle does not take ownership of the style, so the parent deletes the proxy with the
    // area.
    proxy->setParent(this);
    setStyle(proxy);
}

void OverlayScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Negative margins let the content run on under the visible bars.
    const int right = verticalScrollBar()->isVisible() ? -verticalScrollBar()->sizeHint().width() : 0;
    const int bottom = horizontalScrollBar()->isVisible() ? -horizontalScrollBar()->sizeHint().height() : 0;
    // For a visible vertical bar 16 pixels wide, the right margin is -16 and the viewport reaches
    // 16 pixels under the bar.
    setViewportMargins(0, 0, right, bottom);
}
