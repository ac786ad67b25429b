// Shows the training parameter dialog and the data augmentation dialog on a small generated
// project, to be looked at by eye:
//   training_dialogs_gallery            opens both on the current display (for example under xvfb-run)
//   training_dialogs_gallery --grab DIR writes each one as a PNG into DIR and exits

#include "WidgetTestEnv.h"

#include "training/ZDDataAugmentationDlg.h"
#include "training/ZDParamSettingDlg.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTableWidget>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString grabDir = widgettest::startGallery(app);
    QTemporaryDir dir;
    ZDConfig::instance()->setDataRootForTest(dir.filePath(QStringLiteral("data")));
    TrainingContext *context = TrainingContext::instance();
    context->setLocation(dir.path());
    context->setProjectName(QStringLiteral("gallery"));
    context->setTrainType(QStringLiteral("OBJECT_DETECTION"));
    context->writeDefaultParamFile();
    const QString images = dir.filePath(QStringLiteral("images"));
    QDir().mkpath(images);
    for (int i = 0; i < 3; ++i) {
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 100, 160, 220));
        const QString name = QStringLiteral("part-%1.png").arg(i);
        picture.save(images + QLatin1Char('/') + name);
        TrainingImageRecord record;
        record.imageFileName = name;
        record.imageFilePath = images;
        record.imageFilePathName = images + QLatin1Char('/') + name;
        record.bIsChecked = record.bIsMarked = true;
        TrainingImageList::instance()->addImage(record);
    }

    ZDParamSettingDlg params;
    ZDDataAugmentationDlg augmentation;
    augmentation.loadImages();
    if (grabDir.isEmpty()) {
        params.show();
        augmentation.show();
        return app.exec();
    }
    QDir().mkpath(grabDir);
    for (QWidget *window : {static_cast<QWidget *>(&params), static_cast<QWidget *>(&augmentation)}) {
        window->show();
        app.processEvents();
    }
    params.grab().save(grabDir + QStringLiteral("/param_setting.png"));
    augmentation.imageTable()->selectRow(1);
    augmentation.grab().save(grabDir + QStringLiteral("/data_augmentation.png"));
    return 0;
}
