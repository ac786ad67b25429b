#pragma once
// The print preview of a setting-code sheet: the pages as printed, zoom, and printing through
// the print dialog. One modal run; it does not own the sheet. GUI thread only.

#include "widgets/NDialogEx.h"

#include <QPrinter>

class QPrintPreviewWidget;
class MakeBarcodeWidget;

class PrintWidget : public NDialogEx
{
    Q_OBJECT
public:
    explicit PrintWidget(MakeBarcodeWidget *sheet, QWidget *parent = nullptr);
    ~PrintWidget() override;

    QPrinter *pagePrinter() { return &printer; }
    QPrintPreviewWidget *previewWidget() const { return preview; }

public slots:
    void OnBtnClickPrint();

private:
    void initUi();
    void paintPages(QPrinter *target);

    QPrinter printer{QPrinter::ScreenResolution};
    QPrintPreviewWidget *preview = nullptr;
    MakeBarcodeWidget *sheet = nullptr;
};
