/*
 * Builds the print preview dialog around a sheet it does not own: a row of print and zoom buttons
 * above a QPrintPreviewWidget bound to an A4 printer with 10 mm margins. The preview asks for its
 * pages through paintRequested. The print button runs the print dialog on the same printer and
 * then calls the same paintPages, so preview and printout both come from the sheet's printSheet.
 */
#include "tools/settingcode/PrintWidget.h"

#include "base/ZDI18nUtil.h"
#include "tools/settingcode/MakeBarcodeWidget.h"

#include <QHBoxLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

PrintWidget::PrintWidget(MakeBarcodeWidget *sheetWidget, QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    sheet = sheetWidget;
    initUi();
}

PrintWidget::~PrintWidget() = default;

void PrintWidget::initUi()
{
    setFixedSize(1000, 800);
    setTitle(translateText(QStringLiteral("#IDS_Print")));
    contentWidget->setStyleSheet(QStringLiteral("QPushButton{font-size:16px;}"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(20);
    layout->setContentsMargins(10, 30, 10, 10);

    auto *row = new QHBoxLayout;
    auto *print = new QPushButton(translateText(QStringLiteral("#IDS_Print")), contentWidget);
    print->setObjectName(QStringLiteral("printButton"));
    print->setMinimumHeight(30);
    auto *zoomIn = new QPushButton(translateText(QStringLiteral("#IDS_ZoomIn")), contentWidget);
    zoomIn->setObjectName(QStringLiteral("zoomInButton"));
    auto *zoomOut = new QPushButton(translateText(QStringLiteral("#IDS_ZoomOut")), contentWidget);
    zoomOut->setObjectName(QStringLiteral("zoomOutButton"));
    auto *restore = new QPushButton(translateText(QStringLiteral("#IDS_Restore")), contentWidget);
    restore->setObjectName(QStringLiteral("restoreButton"));
    for (QPushButton *b : {print, zoomIn, zoomOut, restore}) {
        b->setFixedWidth(160);
        row->addWidget(b);
    }
    row->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);

    // Set before the preview widget is made on this printer, so the pages it shows are A4 with 10
    // mm margins.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    preview = new QPrintPreviewWidget(&printer, contentWidget);
    preview->setObjectName(QStringLiteral("preview"));
    layout->addWidget(preview, 1);
    // fitToWidth then sets the starting view; the restore button goes back to factor 1, and each
    // zoom button steps by a factor of 1.1.
    preview->setZoomFactor(1);
    preview->fitToWidth();

    connect(preview, &QPrintPreviewWidget::paintRequested, this, &PrintWidget::paintPages);
    connect(zoomIn, &QPushButton::clicked, preview, [this]() { preview->zoomIn(1.1); });
    connect(zoomOut, &QPushButton::clicked, preview, [this]() { preview->zoomOut(1.1); });
    connect(restore, &QPushButton::clicked, preview, [this]() { preview->setZoomFactor(1); });
    connect(print, &QPushButton::clicked, this, &PrintWidget::OnBtnClickPrint);
}

void PrintWidget::paintPages(QPrinter *target)
{
    QPainter painter;
    // When the painter cannot start on the target, nothing is painted; the result of printSheet is
    // not checked either.
    if (!painter.begin(target))
        return;
    // With no sheet, the preview or printout gets empty pages.
    if (sheet)
        sheet->printSheet(&painter, target);
    painter.end();
}

void PrintWidget::OnBtnClickPrint()
{
    // The dialog edits the same printer object, so the printer, copies and pages chosen there
    // apply to the paintPages call that follows.
    QPrintDialog dialog(&printer, nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    paintPages(&printer);
}
