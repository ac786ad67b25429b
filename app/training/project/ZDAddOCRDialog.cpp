/*
 * Builds the add-template dialog around a single OCRItemWidget. The row shows the image at its own
 * size with an empty text, and the dialog reads the typed text back from that row.
 */
#include "training/project/ZDAddOCRDialog.h"

#include "base/ZDI18nUtil.h"
#include "training/project/OCRItemWidget.h"

#include <QKeyEvent>
#include <QVBoxLayout>

ZDAddOCRDialog::ZDAddOCRDialog(const QImage &image, QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    m_row = new OCRItemWidget(image, image.width(), image.height(), QString(), contentWidget);
    m_row->setCheckBoxVisible(false);
    setTitle(translateText(QStringLiteral("#IDS_Add")));
    setMinimumSize(500, 400);
    m_row->setObjectName(QStringLiteral("newImage"));
    auto *layout = new QVBoxLayout;
    layout->setObjectName(QStringLiteral("mainLayout"));
    layout->addWidget(m_row);
    contentWidget->setLayout(layout);
    setButtonBox(true, true, translateText(QStringLiteral("#IDS_OK")), translateText(QStringLiteral("#IDS_Cancel")));
}

QString ZDAddOCRDialog::text() const
{
    return m_row->text();
}

void ZDAddOCRDialog::keyPressEvent(QKeyEvent *event)
{
    // Both Return keys accept here and never reach the base class's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    NDialogEx::keyPressEvent(event);
}
