/*
 * Builds the rows of the OCR template lists. ImageItemWidget scales an image once into a centred
 * label. Both OCRItemWidget constructors share build, which puts a check box beside a column
 * holding the image and a line edit. Text edits go through onextChanged into the process-wide
 * template list. For a template tied to a canvas region, they also go out through the
 * setROIGraphicsText signal.
 */
#include "training/project/OCRItemWidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

ImageItemWidget::ImageItemWidget(const QImage &image, double width, double height, QWidget *parent)
    : QWidget(parent)
{
    // The image is scaled once, at construction. With KeepAspectRatio, the tighter of the two
    // bounds decides the size. For example, a 400x100 image in a 150x60 box is limited by the
    // width, and its height shrinks in proportion.
    const QPixmap pixmap = QPixmap::fromImage(image).scaled(int(width), int(height), Qt::KeepAspectRatio,
                                                            Qt::FastTransformation);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setPixmap(pixmap);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
}

OCRItemWidget::OCRItemWidget(const OCRTempletItem &item, double width, double height, const QString &text,
                             QWidget *parent)
    : QWidget(parent)
{
    // A template whose plane is too short for its size shows no image.
    build(item.toImage(), width, height, text);
}

OCRItemWidget::OCRItemWidget(const QImage &image, double width, double height, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    build(image, width, height, text);
}

void OCRItemWidget::build(const QImage &image, double width, double height, const QString &text)
{
    m_image = new ImageItemWidget(image, width, height, this);
    m_edit = new QLineEdit(text, this);
    m_edit->setFixedHeight(25);
    m_edit->setAlignment(Qt::AlignCenter);
    m_check = new QCheckBox(this);

    auto *row = new QHBoxLayout(this);
    row->addWidget(m_check);
    auto *column = new QVBoxLayout;
    // Stretch factor 1 lets the image take the spare height, while the edit keeps its fixed 25
    // pixels.
    column->addWidget(m_image, 1);
    column->addWidget(m_edit);
    row->addLayout(column, 1);
    // The signal is connected only after the initial text is set, so building a row never relabels
    // a template.
    connect(m_edit, &QLineEdit::textChanged, this, &OCRItemWidget::onextChanged);
}

QString OCRItemWidget::text() const
{
    return m_edit->text();
}

bool OCRItemWidget::isChecked() const
{
    return m_check->isChecked();
}

void OCRItemWidget::setChecked(bool checked)
{
    m_check->setChecked(checked);
}

void OCRItemWidget::setCheckBoxVisible(bool visible)
{
    m_check->setVisible(visible);
}

void OCRItemWidget::onextChanged(const QString &text)
{
    // The creator of the row sets its object name to the template uuid. "newImage" marks the
    // preview row of a template that is not in the list yet.
    const QString uuid = objectName();
    if (uuid == QLatin1String("newImage"))
        return;
    OCRTempletsItemsManager *templets = OCRTempletsItemsManager::instance();
    // If no template has this uuid, setTempletLabel changes nothing. templetByUuid then returns a
    // fresh item with an empty region id, so no signal is emitted.
    templets->setTempletLabel(uuid, text);
    const OCRTempletItem item = templets->templetByUuid(uuid);
    if (!item.roiUUID().isEmpty())
        emit setROIGraphicsText(item.roiUUID(), text);
}
