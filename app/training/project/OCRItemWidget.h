#pragma once
// The rows of the OCR template lists: ImageItemWidget shows one image scaled into a box, and
// OCRItemWidget is a template row (check box, image, editable text). Editing a row's text
// relabels its template (the row's object name is the template's uuid) and the canvas region the
// template was cut from; the new-template dialog's row, named "newImage", touches nothing.

#include "training/project/OCRPicData.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

class ImageItemWidget : public QWidget
{
    Q_OBJECT
public:
    // The image scaled into width x height (truncated) keeping its aspect ratio, nearest pixel.
    ImageItemWidget(const QImage &image, double width, double height, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }

private:
    QLabel *m_label = nullptr;
};

class OCRItemWidget : public QWidget
{
    Q_OBJECT
public:
    OCRItemWidget(const OCRTempletItem &item, double width, double height, const QString &text,
                  QWidget *parent = nullptr);
    OCRItemWidget(const QImage &image, double width, double height, const QString &text,
                  QWidget *parent = nullptr);

    QString text() const;
    bool isChecked() const;
    void setChecked(bool checked);
    void setCheckBoxVisible(bool visible);

    ImageItemWidget *imageWidget() const { return m_image; }
    QLineEdit *lineEdit() const { return m_edit; }
    QCheckBox *checkBox() const { return m_check; }

signals:
    void setROIGraphicsText(QString uuid, QString text);

private slots:
    void onextChanged(const QString &text);

private:
    void build(const QImage &image, double width, double height, const QString &text);

    ImageItemWidget *m_image = nullptr;
    QLineEdit *m_edit = nullptr;
    QCheckBox *m_check = nullptr;
};
