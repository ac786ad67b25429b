#pragma once
// Asks the text of a new OCR template: shows the image cut from the sample in a row named
// "newImage" (so typing touches no template) with an empty text line. Return or Enter accepts
// at once, an empty text included.

#include "widgets/NDialogEx.h"

#include <QImage>
#include <QString>

class OCRItemWidget;

class ZDAddOCRDialog : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDAddOCRDialog(const QImage &image, QWidget *parent = nullptr);

    QString text() const;
    OCRItemWidget *row() const { return m_row; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    OCRItemWidget *m_row = nullptr;
};
