#pragma once
// Shared set-up of the wizard and OCR dialog tests: a main window stand-in that records the
// waiting overlay and holds the toasts, real projects in temporary folders, and mouse drags on
// the annotation canvas at image pixels.

#include "../project/TrainingFixture.h"

#include "annotation/ZDGraphicsImageItem.h"
#include "annotation/ZDGraphicsROIKit.h"
#include "annotation/ZDImageViewWidget.h"
#include "training/project/LabelColors.h"
#include "training/project/TrainingImageList.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QtTest>

namespace wizardtest {

// Records what is asked of the main window's waiting overlay; toasts become its children.
class OverlayFrame : public QWidget, public IMainFrameOverlay
{
public:
    void showWaittingDlg(QString text, QString, FunCancelClicked, QObject *) override
    {
        ++shown;
        open = true;
        lastText = text;
    }
    void closeWaittingDlg() override { open = false; }
    QStringList toasts() const
    {
        QStringList texts;
        for (ToastLabel *toast : findChildren<ToastLabel *>())
            texts << toast->text();
        return texts;
    }
    void clearToasts() { qDeleteAll(findChildren<ToastLabel *>()); }
    int shown = 0;
    bool open = false;
    QString lastText;
};

inline void writeImage(const QString &path, int width = 120, int height = 90)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 2 % 256, y * 3 % 256, (x + y) % 256));
    picture.save(path);
}

// A detection project parent/name on disk with the given images (in parent/images), its project
// file, "param", "imagelist" and "labelColorList"; the stores are left empty.
inline QStringList makeProject(const QString &parent, const QString &name, int images)
{
    trainingtest::openProject(parent, name, QStringLiteral("OBJECT_DETECTION"));
    TrainingContext *context = TrainingContext::instance();
    context->writeProjectFile();
    context->writeDefaultParamFile();
    TrainingImageList *list = TrainingImageList::instance();
    list->clear();
    QStringList paths;
    for (int i = 0; i < images; ++i) {
        TrainingImageRecord record;
        record.imageFilePath = parent + QStringLiteral("/images");
        record.imageFileName = QStringLiteral("img%1.png").arg(i);
        record.imageFilePathName = record.imageFilePath + QLatin1Char('/') + record.imageFileName;
        if (!QFileInfo::exists(record.imageFilePathName))
            writeImage(record.imageFilePathName);
        list->addImage(record);
        paths << record.imageFilePathName;
    }
    list->save();
    list->clear();
    LabelColorList::instance()->clear();
    LabelColorList::instance()->append(LabelColor{QStringLiteral("car"), QStringLiteral("#ff0000")});
    LabelColorList::instance()->save();
    LabelColorList::instance()->clear();
    return paths;
}

// Mouse input on a canvas at image pixels.
struct CanvasMouse
{
    ZDImageViewWidget *canvas;
    QWidget *viewport() const { return canvas->imageView()->viewport(); }
    QPoint at(const QPointF &p) const { return canvas->imageView()->mapFromScene(canvas->imageItem()->mapToScene(p)); }
    void mouse(QEvent::Type type, const QPointF &p, Qt::MouseButtons held) const
    {
        const QPoint vp = at(p);
        QMouseEvent event(type, vp, viewport()->mapToGlobal(vp), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }
    void drag(const QPointF &from, const QPointF &to) const
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= 10; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * (i / 10.0), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    int regionCount() const { return canvas->imageItem()->roiKit()->currentList().size(); }
};

} // namespace wizardtest
