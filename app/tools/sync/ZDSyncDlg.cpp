/*
 * Builds the scanner's sync dialog. After the frame is set up, the page sits in a scroll area that
 * fills the content widget with no margins or spacing, so the fixed 560 by 700 dialog scrolls the
 * page vertically rather than growing.
 */
#include "tools/sync/ZDSyncDlg.h"

#include "tools/sync/ZDSyncWidget.h"

#include "base/ZDI18nUtil.h"
#include "widgets/StyleConstants.h"

#include <QScrollArea>
#include <QVBoxLayout>

ZDSyncDlg::ZDSyncDlg(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    setFixedSize(560, 700);
    setTitle(translateText(QStringLiteral("#ID_SYNC1")));
    setStyleSheet(QStringLiteral("ZDSyncWidget{background-color:#f0f0f0; border-radius:0px;}") + GrayButtonStyle);
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px;"));

    auto *scroll = new QScrollArea(contentWidget);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Parented to the dialog first; setWidget then moves it into the scroll area's viewport.
    m_page = new ZDSyncWidget(this);
    scroll->setWidget(m_page);

    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll);
}

ZDSyncDlg::~ZDSyncDlg() = default;
