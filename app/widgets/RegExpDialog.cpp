/*
 * Sizes and builds the expression dialog. regExpDialogLayout turns the available screen area into
 * a minimum size and a stacked flag. The constructor places a RegExpWidget in a vertical scroll
 * area, copies the widget's regExp and accepts when the widget emits signal_ok.
 */
#include "widgets/RegExpDialog.h"

#include "base/ZDI18nUtil.h"
#include "widgets/GuiHelpers.h"
#include "widgets/RegExpWidget.h"
#include "widgets/StyleConstants.h"

#include <QScrollArea>
#include <QVBoxLayout>

RegExpDialogLayout regExpDialogLayout(const QRect &available)
{
    RegExpDialogLayout layout;
    layout.minimumSize = QSize(800, 640);
    // Taller than 700 leaves 60 pixels, e.g. 1080 gives 1020. A width of 1440 or more resets the
    // size to 1440x640, dropping that height, and clears stacked.
    if (available.height() > 700)
        layout.minimumSize.setHeight(available.height() - 60);
    if (available.width() >= 1440) {
        layout.minimumSize = QSize(1440, 640);
        layout.stacked = false;
    }
    return layout;
}

RegExpDialog::RegExpDialog(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    const RegExpDialogLayout layout = regExpDialogLayout(currentScreenRect(true));
    setMinimumSize(layout.minimumSize);
    setTitle(translateText(QStringLiteral("#IDS_REGEXP_TITLE")));
    setStyleSheet(QStringLiteral("RegExpWidget{background-color:#f0f0f0; border-radius:0px;}"
                                 "QListWidget::item:selected{color:#FFFFFF;background:#0c3484;}"
                                 "QListWidget::item:hover{padding:3px;background:none;color:#0c3484;}")
                  + GrayButtonStyle);
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px;"));

    auto *scroll = new QScrollArea(contentWidget);
    scroll->setWidgetResizable(true);
    // Scrolls vertically only; widgetResizable makes the builder follow the viewport's width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_builder = new RegExpWidget(layout.stacked, this);
    // regExp is copied before accept, so it is set by the time exec returns Accepted.
    QObject::connect(m_builder, &RegExpWidget::signal_ok, this, [this] {
        regExp = m_builder->regExp;
        accept();
    });
    scroll->setWidget(m_builder);

    auto *column = new QVBoxLayout(contentWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll);
}

RegExpDialog::~RegExpDialog() = default;

void RegExpDialog::setRegExp(const QString &pattern)
{
    // The dialog's regExp stays empty until the builder's OK is confirmed.
    m_builder->setRegExp(pattern);
}
