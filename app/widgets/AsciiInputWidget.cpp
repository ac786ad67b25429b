/*
 * A panel for entering character codes by clicking: two pages of 128 tiles, codes 0–127 and
 * 128–255, switched by two exclusive tabs. Each tile is an AsciiItem that draws its name and hex
 * code. The panel filters every tile's events and emits clicked(code) on a left-button press. Tabs
 * and tiles take no focus and the panel shows without activating, so clicking it leaves keyboard
 * focus where it was.
 */
#include "widgets/AsciiInputWidget.h"

#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const char TabStyle[] =
    "QPushButton{min-width:90px; height:22px; font-family:'WenQuanYi Micro Hei';font-size:14px; "
    "border-radius:0px; border:1px solid #FFFFFF; background-color:#e8e8e8; color:#000000;}"
    "QPushButton:hover{border-color:rgba(12, 52, 132, 50);}"
    "QPushButton:checked{background-color:rgb(12, 52, 132); color:#ffffff;}";

const char TileStyle[] =
    "QPushButton{font-family:'WenQuanYi Micro Hei'; font-size:14px; border-radius:0px; border:1px solid #FFFFFF; "
    "background-color:#e8e8e8;}QPushButton:hover{border-color:#646464;}"
    "QPushButton:checked{background-color:rgb(12, 52, 132);}";

// Pointing hand, no focus, and presses not reported to the parent as child events.
void makePassive(QWidget *widget)
{
    widget->setCursor(Qt::PointingHandCursor);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setAttribute(Qt::WA_NoChildEventsForParent);
}

} // namespace

AsciiItem::AsciiItem(int code, QWidget *parent)
    : QPushButton(parent)
    , m_code(code)
    , m_name(controlCharName(code))
{
}

AsciiItem::~AsciiItem() = default;

void AsciiItem::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The tile, inset by 6, is split at half its bottom coordinate: for a 40-pixel-high tile the
    // inner rect spans 6…33 and the split falls at 16, name above, code below.
    const QRect inner = rect().adjusted(6, 6, -6, -6);
    QRect lower = inner;
    lower.setTop(inner.bottom() / 2);
    // Two upper-case hex digits, e.g. 10 shows 0A and 200 shows C8.
    painter.drawText(lower, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1").arg(m_code, 2, 16, QLatin1Char('0')).toUpper());
    QRect upper = inner;
    upper.setBottom(inner.bottom() / 2);
    painter.drawText(upper, Qt::AlignLeft | Qt::AlignVCenter, m_name);
}

AsciiInputWidget::AsciiInputWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoChildEventsFromChildren);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto *tabRow = new QWidget(this);
    tabRow->setFixedHeight(35);
    tabRow->setStyleSheet(QLatin1String(TabStyle));
    auto *tabs = new QHBoxLayout(tabRow);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    auto *group = new QButtonGroup(tabRow);
    group->setExclusive(true);
    auto *lowTab = new QPushButton(QStringLiteral("ASCII"), tabRow);
    auto *highTab = new QPushButton(translateText(QStringLiteral("#IDS_ASCII_Ex")), tabRow);
    for (QPushButton *tab : {lowTab, highTab}) {
        tab->setCheckable(true);
        makePassive(tab);
        group->addButton(tab);
        tabs->addWidget(tab);
    }
    lowTab->setChecked(true);
    tabs->addStretch();
    m_extendedTab = highTab;
    // A tab click picks which page is visible; the low tab starts checked and its page shown.
    connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this, &AsciiInputWidget::showTab);
    column->addWidget(tabRow);

    m_lowPage = buildPage(0);
    m_highPage = buildPage(128);
    m_highPage->hide();
    column->addWidget(m_lowPage);
    column->addWidget(m_highPage);
}

AsciiInputWidget::~AsciiInputWidget() = default;

QScrollArea *AsciiInputWidget::buildPage(int firstCode)
{
    auto *page = new QScrollArea(this);
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setFrameShadow(QFrame::Plain);
    page->setAlignment(Qt::AlignLeft);
    page->setFocusPolicy(Qt::NoFocus);
    page->setAttribute(Qt::WA_NoChildEventsForParent);
    auto *inner = new QWidget(page);
    auto *grid = new QGridLayout(inner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    // 16 tiles per row over 8 rows; code 130 on the 128 page lands in row 0, column 2. addWidget
    // moves each tile from this panel into the page's inner widget.
    for (int code = firstCode; code < firstCode + 128; ++code) {
        auto *tile = new AsciiItem(code, this);
        tile->setObjectName(QStringLiteral("ascii_%1").arg(code));
        tile->setContentsMargins(3, 3, 3, 3);
        tile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        makePassive(tile);
        tile->setStyleSheet(QLatin1String(TileStyle));
        // Clicks are caught in eventFilter on this panel rather than through the button's own
        // clicked signal.
        tile->installEventFilter(this);
        grid->addWidget(tile, (code - firstCode) / 16, code % 16);
    }
    page->setWidget(inner);
    return page;
}

void AsciiInputWidget::showTab(QAbstractButton *tab)
{
    const bool extended = tab == m_extendedTab;
    m_lowPage->setVisible(!extended);
    m_highPage->setVisible(extended);
}

bool AsciiInputWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Fires on the press, before any release, and only for AsciiItem tiles; the base filter's
    // result is returned, so the tile still receives the press.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (auto *tile = qobject_cast<AsciiItem *>(watched))
            emit clicked(tile->code());
    }
    return QWidget::eventFilter(watched, event);
}
