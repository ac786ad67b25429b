// The image tree, offscreen: folders and files added through the file-dialog hooks, selection by
// the view's selection model, removal, search, previous and next, batch label, the missing file,
// and the augmentation results; with a real annotation page, inside the training wizard.

#include "../project/TrainingFixture.h"
#include "WidgetTestEnv.h"

#include "annotation/ROIGraphicsStore.h"
#include "training/ImageLabelWidgets.h"
#include "training/ImageOperWidget.h"
#include "training/ImageTreeWidget.h"
#include "training/LabelMeFile.h"
#include "training/ZDBatchLabelDlg.h"
#include "training/ZDTrainingMainDlg.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingImageList.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <memory>

using namespace trainingtest;

namespace {
// Train-type string for box annotation; init() resets to it before every test, so a test that
// switches to classification does not leak that mode into the next one.
const QString kDetection = QStringLiteral("OBJECT_DETECTION");
const QString kClassification = QStringLiteral("IMAGE_CLASSIFICATION");

// Creates the parent folders, then saves a 64x48 solid blue picture whose format QImage picks from
// the path's suffix, so one helper writes the png, jpg, jpeg and bmp files the tests need.
void writeImage(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(path));
}

// The tree and the page inside the training wizard, which joins them.
struct Harness
{
    // The wizard has no parent and is owned by the unique_ptr; waiting for exposure matters
    // because click() aims at visualRect positions, which need a shown, laid-out viewport.
    Harness() : wizard(new ZDTrainingMainDlg(nullptr))
    {
        tree = wizard->imageTree();
        page = wizard->annotationPage();
        wizard->show();
        // A window that never appears only warns, so the test still runs and its own checks decide
        // the result.
        if (!QTest::qWaitForWindowExposed(wizard.get()))
            qWarning("the test window was not shown");
    }

    // Replaces the directory-dialog hook with one returning the given folders, then presses the
    // tree's add-folder button, so the tree takes them without a real dialog. The hook stays
    // installed until it is replaced or cleanupTestCase restores the standard one.
    void addFolders(const QStringList &folders)
    {
        fileDialogCalls().existingDirectories = [folders](QWidget *, const QString &, const QString &) {
            return folders;
        };
        tree->findChild<QPushButton *>("addDirBtn")->click();
    }
    // Same as addFolders but through the open-files hook and the add-image button; the list may
    // hold duplicates, which is exactly what addingTwiceMakesNoDuplicates passes.
    void addFiles(const QStringList &files)
    {
        fileDialogCalls().openFiles = [files](QWidget *, const QString &, const QString &, const QString &) {
            return files;
        };
        tree->findChild<QPushButton *>("addImageBtn")->click();
    }
    // Flattens the two-level model into "folder/file" strings in model order. The folder part
    // comes from the folder item's tooltip, which holds the full path; for example tooltip
    // ".../images/A" with child "a1.png" gives "A/a1.png". Tests sort the result wherever order is
    // not under test.
    QStringList rows() const
    {
        QStringList out;
        const QStandardItemModel *model = tree->itemModel();
        for (int f = 0; f < model->rowCount(); ++f) {
            const QStandardItem *folder = model->item(f, 0);
            for (int r = 0; r < folder->rowCount(); ++r)
                out << QFileInfo(folder->toolTip()).fileName() + '/' + folder->child(r, 0)->text();
        }
        return out;
    }
    // Searches the view's own model, which can differ from itemModel() once a search filters rows.
    // It matches the tooltip, the full path, against folder rows first and then their children,
    // and yields an invalid index when nothing matches. Only two levels are ever searched.
    QModelIndex viewIndexOf(const QString &path) const
    {
        const QAbstractItemModel *model = tree->treeView()->model();
        for (int f = 0; f < model->rowCount(); ++f) {
            const QModelIndex folder = model->index(f, 0);
            if (model->data(folder, Qt::ToolTipRole).toString() == path)
                return folder;
            for (int r = 0; r < model->rowCount(folder); ++r) {
                const QModelIndex index = model->index(r, 0, folder);
                if (model->data(index, Qt::ToolTipRole).toString() == path)
                    return index;
            }
        }
        return QModelIndex();
    }
    // Clicks like a user at the row's centre, so selection and the shown image change through the
    // view's normal mouse handling. scrollTo comes first so the rectangle lies inside the
    // viewport.
    void click(const QString &path)
    {
        const QModelIndex index = viewIndexOf(path);
        QTreeView *view = tree->treeView();
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    }
    // Replaces the whole selection with the rows of the given paths, which can be folder rows or
    // image rows; it goes straight through the selection model with no mouse click.
    void select(const QStringList &paths)
    {
        QItemSelectionModel *selection = tree->treeView()->selectionModel();
        selection->clearSelection();
        for (const QString &path : paths)
            selection->select(viewIndexOf(path), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // dialogsGoWithWizard releases this pointer so it can delete the wizard itself while a dialog
    // is open.
    std::unique_ptr<ZDTrainingMainDlg> wizard;
    // Non-owning pointers into the wizard; they dangle once the wizard is deleted.
    ImageTreeWidget *tree = nullptr;
    ImageOperWidget *page = nullptr;
};

// Selects the result rows of these file names in a mode-1 tree and presses remove.
void removeResults(ImageTreeWidget *tree, const QStringList &names)
{
    // Matches on display text, which is the bare file name, so "x.jpeg" is selected in whichever
    // results folder holds it. Only child rows are looked at, never the folder rows.
    QItemSelectionModel *selection = tree->treeView()->selectionModel();
    selection->clearSelection();
    const QAbstractItemModel *model = tree->treeView()->model();
    for (int f = 0; f < model->rowCount(); ++f) {
        const QModelIndex folder = model->index(f, 0);
        for (int r = 0; r < model->rowCount(folder); ++r) {
            const QModelIndex index = model->index(r, 0, folder);
            if (names.contains(index.data().toString()))
                selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    tree->findChild<QPushButton *>("removeImageBtn")->click();
}
} // namespace

class TestTrainingTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void folderWithoutImages();
    void addingTwiceMakesNoDuplicates();
    void folderImportsLabelMe();
    void nextAndPrevious();
    void removeFolderRow();
    void removeKeepsImagesAndLabelMe();
    void removeManyDeletesOnlyTheirFiles();
    void missingFileKeepsEverything();
    void searchWithoutAnnotatedImage();
    void searchTakesLastShownInTreeOrder();
    void classificationLabels();
    void augmentationResults();
    void removedResultTakesOnlyItsLabelMe_data();
    void removedResultTakesOnlyItsLabelMe();
    void dialogsGoWithWizard_data();
    void dialogsGoWithWizard();

private:
    // Collects the texts of the ToastLabels under m_main; init() deletes earlier ones, so the
    // count covers only the running test.
    QStringList toasts() const;
    // One temporary directory for the whole test case: it holds the opened project, and the images
    // folder is wiped and refilled per test.
    QTemporaryDir m_dir;
    QString m_images;
    // Assigned to mainFrame in initTestCase, so the toasts counted by toasts() are looked up among
    // its children.
    QWidget m_main;
};

// Opens one detection project named proj inside the temporary directory; every test then reuses it
// and init() resets its state.
void TestTrainingTree::initTestCase()
{
    QVERIFY(m_dir.isValid());
    openProject(m_dir.path(), QStringLiteral("proj"), kDetection);
    m_images = m_dir.path() + QStringLiteral("/images");
    mainFrame = &m_main;
}

// Clears mainFrame before m_main is destroyed and puts back the standard dialog hooks, so no
// lambda captured by a test outlives the test case.
void TestTrainingTree::cleanupTestCase()
{
    mainFrame = nullptr;
    fileDialogCalls() = FileDialogCalls::standard();
}

// Resets every singleton and directory the tree touches, so each test starts from an empty project
// in detection mode.
void TestTrainingTree::init()
{
    TrainingContext::instance()->setTrainType(kDetection);
    ROIGraphicsStore::instance()->clear();
    ROILabelStore::instance()->clear();
    TrainingImageList::instance()->clear();
    // The task directory is removed and then recreated empty; the tests check per-uuid entries
    // inside it, so leftovers from an earlier test would skew them.
    QDir(TrainingContext::instance()->taskDirectory()).removeRecursively();
    QDir(m_images).removeRecursively();
    QDir().mkpath(TrainingContext::instance()->taskDirectory());
    // Deletes toasts left by earlier tests so toasts().size() counts only this test's.
    qDeleteAll(m_main.findChildren<ToastLabel *>());
}

QStringList TestTrainingTree::toasts() const
{
    QStringList texts;
    for (ToastLabel *toast : m_main.findChildren<ToastLabel *>())
        texts << toast->text();
    return texts;
}

// gifs holds only a file with GIF header bytes; B holds a real png. The checks require one toast
// and that nothing at all is added, not even B's image.
void TestTrainingTree::folderWithoutImages()
{
    Harness h;
    QDir().mkpath(m_images + "/gifs");
    writeBytes(m_images + "/gifs/x.gif", "GIF89a");
    writeImage(m_images + "/B/b.png");
    h.addFolders({m_images + "/gifs", m_images + "/B"});
    QCOMPARE(toasts().size(), 1);
    QCOMPARE(h.rows(), QStringList());
    QCOMPARE(TrainingImageList::instance()->size(), 0);
}

// The same file twice in one call, and then its folder added twice, must still give each image
// once; a1 must keep the uuid it got on first import, and folder A must be expanded.
void TestTrainingTree::addingTwiceMakesNoDuplicates()
{
    Harness h;
    writeImage(m_images + "/A/a1.png");
    writeImage(m_images + "/A/a2.jpg");
    h.addFiles({m_images + "/A/a1.png", m_images + "/A/a1.png"});
    QCOMPARE(h.rows(), QStringList{"A/a1.png"});
    const QString uuid = TrainingImageList::instance()->uuidOf(m_images + "/A/a1.png");
    h.addFolders({m_images + "/A"});
    h.addFolders({m_images + "/A"});
    QStringList rows = h.rows();
    rows.sort();
    QCOMPARE(rows, (QStringList{"A/a1.png", "A/a2.jpg"}));
    QCOMPARE(TrainingImageList::instance()->size(), 2);
    QCOMPARE(TrainingImageList::instance()->uuidOf(m_images + "/A/a1.png"), uuid);
    QVERIFY(h.tree->treeView()->isExpanded(h.viewIndexOf(m_images + "/A")));
    // The counter reads marked over total; endsWith skips its leading text, and here 0 of the 2
    // images are annotated.
    QVERIFY(h.tree->markedCountLabel()->text().endsWith(": 0 / 2"));
}

// The image name contains a dot, so its LabelMe file is matched by the name up to the last suffix:
// car.front.png pairs with car.front.json.
void TestTrainingTree::folderImportsLabelMe()
{
    Harness h;
    writeImage(m_images + "/A/car.front.png");
    writeBytes(m_images + "/A/car.front.json",
               R"({"imagePath": "car.front.png", "shapes": [{"label": "car", "shape_type": "rectangle",
                   "points": [[1, 2], [20, 30]], "group_id": null, "flags": {}}]})");
    h.addFolders({m_images + "/A"});
    const QString path = m_images + "/A/car.front.png";
    QVERIFY(TrainingImageList::instance()->isChecked(path));
    QVERIFY(h.tree->markedCountLabel()->text().endsWith(": 1 / 1"));
    // Clicking the row has to load the imported rectangle into the page as one row labelled car.
    h.click(path);
    QCOMPARE(h.page->currentImage(), path);
    QCOMPARE(h.page->rows().size(), 1);
    QCOMPARE(h.page->rows().at(0)->currentLabel(), QStringLiteral("car"));
}

// Five images in two folders; next must cross from the last image of A to the first of B, and prev
// must come back.
void TestTrainingTree::nextAndPrevious()
{
    Harness h;
    for (const char *name : {"A/a1.png", "A/a2.png", "A/x3.png", "B/b1.png", "B/b2.png"})
        writeImage(m_images + '/' + name);
    h.addFiles({m_images + "/A/a1.png", m_images + "/A/a2.png", m_images + "/A/x3.png"});
    h.addFiles({m_images + "/B/b1.png", m_images + "/B/b2.png"});
    h.click(m_images + "/A/x3.png");
    QCOMPARE(h.page->currentImage(), m_images + "/A/x3.png");
    h.tree->nextImage();
    QCOMPARE(h.page->currentImage(), m_images + "/B/b1.png");
    h.tree->prevImage();
    QCOMPARE(h.page->currentImage(), m_images + "/A/x3.png");

    // With x3 hidden by a search, next from a2 goes to b1 (the search itself shows none:
    // no image is annotated).
    h.click(m_images + "/A/a2.png");
    // setText alone does not emit textEdited, which Qt sends only for user edits, so the signal is
    // emitted by hand with the same text.
    h.tree->searchLineEdit()->setText(QStringLiteral("1"));
    emit h.tree->searchLineEdit()->textEdited(QStringLiteral("1"));
    QCOMPARE(h.page->currentImage(), QString());
    // The search cleared the shown image, so a click has to set it again before next is tried.
    h.click(m_images + "/B/b1.png");
    h.click(m_images + "/A/a1.png");
    QCOMPARE(h.page->currentImage(), m_images + "/A/a1.png");
    // Filter "1" leaves a1 and b1 visible; next from a1 skips the hidden a2 and x3 and lands on
    // b1.
    h.tree->nextImage();
    QCOMPARE(h.page->currentImage(), m_images + "/B/b1.png");
    // b1 is the last visible row (b2 has no "1"), so next leaves it shown.
    h.tree->nextImage();
    QCOMPARE(h.page->currentImage(), m_images + "/B/b1.png");
}

// Selecting a folder row removes the folder and every image in it; only B and its one image
// remain.
void TestTrainingTree::removeFolderRow()
{
    Harness h;
    writeImage(m_images + "/A/a1.png");
    writeImage(m_images + "/A/a2.png");
    writeImage(m_images + "/B/b1.png");
    h.addFolders({m_images + "/A", m_images + "/B"});
    h.select({m_images + "/A"});
    h.tree->findChild<QPushButton *>("removeImageBtn")->click();
    QCOMPARE(h.rows(), QStringList{"B/b1.png"});
    QCOMPARE(h.tree->itemModel()->rowCount(), 1);
    QCOMPARE(TrainingImageList::instance()->size(), 1);
}

// Removal drops an image from the project but leaves the image and its LabelMe file on disk. Only
// the per-uuid entries under the task and label directories go, and removedFiles carries the
// removed paths once.
void TestTrainingTree::removeKeepsImagesAndLabelMe()
{
    Harness h;
    writeImage(m_images + "/A/a1.png");
    writeImage(m_images + "/A/a2.png");
    writeBytes(m_images + "/A/a1.json", R"({"imagePath": "a1.png", "shapes": [{"label": "x",
               "shape_type": "polygon", "points": [[1, 1], [9, 1], [5, 8]]}]})");
    h.addFolders({m_images + "/A"});
    const QString a1 = m_images + "/A/a1.png";
    const QString uuid = TrainingImageList::instance()->uuidOf(a1);
    // Importing the annotated a1 created an entry named by its uuid in both project directories.
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->taskDirectory() + uuid));
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->labelDirectory() + uuid));
    // a1 is shown first, so the check on the page proves removal clears the image being edited.
    h.click(a1);
    QSignalSpy removed(h.tree, &ImageTreeWidget::removedFiles);
    h.select({a1});
    h.tree->findChild<QPushButton *>("removeImageBtn")->click();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).value<QList<QString>>(), QList<QString>{a1});
    QVERIFY(QFileInfo::exists(a1));
    QVERIFY(QFileInfo::exists(m_images + "/A/a1.json"));
    QVERIFY(!QFileInfo::exists(TrainingContext::instance()->taskDirectory() + uuid));
    QVERIFY(!QFileInfo::exists(TrainingContext::instance()->labelDirectory() + uuid));
    QCOMPARE(h.page->currentImage(), QString());
    QCOMPARE(h.rows(), QStringList{"A/a2.png"});
}

// A large selection (the stores then list their folders once) inside one folder: the removed
// images' graphics and label files go, an unselected annotated image keeps its own.
void TestTrainingTree::removeManyDeletesOnlyTheirFiles()
{
    // Twenty images, of which i0, i5, i10 and i15 get LabelMe files; all are chosen except i3 and
    // i10, so 18 go and the annotated i10 must keep its files.
    Harness h;
    const char *labelMe = R"({"imagePath": "%1", "shapes": [{"label": "x",
        "shape_type": "rectangle", "points": [[1, 1], [9, 8]]}]})";
    QStringList chosen;
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("i%1.png").arg(i);
        writeImage(m_images + "/A/" + name);
        if (i % 5 == 0)
            writeBytes(m_images + QStringLiteral("/A/i%1.json").arg(i), QString::fromUtf8(labelMe).arg(name).toUtf8());
        if (i != 3 && i != 10)
            chosen << m_images + "/A/" + name;
    }
    h.addFolders({m_images + "/A"});
    TrainingImageList *images = TrainingImageList::instance();
    const QString task = TrainingContext::instance()->taskDirectory();
    const QString labels = TrainingContext::instance()->labelDirectory();
    QStringList uuids;
    // The uuids are read before removal, while the list still holds all four annotated images.
    for (int i : {0, 5, 10, 15}) {
        uuids << images->uuidOf(m_images + QStringLiteral("/A/i%1.png").arg(i));
        QVERIFY(QFileInfo::exists(task + uuids.last()));
        QVERIFY(QFileInfo::exists(labels + uuids.last()));
    }
    h.select(chosen);
    h.tree->findChild<QPushButton *>("removeImageBtn")->click();
    QStringList left = h.rows();
    left.sort();
    QCOMPARE(left, (QStringList{"A/i10.png", "A/i3.png"}));
    QCOMPARE(images->size(), 2);
    for (int k = 0; k < uuids.size(); ++k) {
        // Index 2 of {0, 5, 10, 15} is i10, the only annotated image left.
        const bool kept = k == 2; // i10
        QCOMPARE(QFileInfo::exists(task + uuids.at(k)), kept);
        QCOMPARE(QFileInfo::exists(labels + uuids.at(k)), kept);
    }
    // The graphics store must keep i10's entry and have dropped i0's.
    QVERIFY(ROIGraphicsStore::instance()->names().contains(m_images + "/A/i10.png"));
    QVERIFY(!ROIGraphicsStore::instance()->names().contains(m_images + "/A/i0.png"));
    // One marked image (i10) of the two left.
    QVERIFY(h.tree->markedCountLabel()->text().endsWith(": 1 / 2"));
}

// a2 is renamed away after import; clicking it must give one toast and clear the page while the
// rows, the list and a2's project entries all stay.
void TestTrainingTree::missingFileKeepsEverything()
{
    Harness h;
    writeImage(m_images + "/A/a1.png");
    writeImage(m_images + "/A/a2.png");
    writeBytes(m_images + "/A/a2.json", R"({"imagePath": "a2.png", "shapes": [{"label": "x",
               "shape_type": "rectangle", "points": [[1, 1], [9, 8]]}]})");
    h.addFolders({m_images + "/A"});
    const QString a2 = m_images + "/A/a2.png";
    const QString uuid = TrainingImageList::instance()->uuidOf(a2);
    // a1 is shown first so there is a current image for the failed click to clear.
    h.click(m_images + "/A/a1.png");
    QVERIFY(QFile::rename(a2, a2 + ".away"));
    h.click(a2);
    QCOMPARE(toasts().size(), 1);
    QCOMPARE(h.page->currentImage(), QString());
    QCOMPARE(h.rows().size(), 2);
    QCOMPARE(TrainingImageList::instance()->size(), 2);
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->taskDirectory() + uuid));
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->labelDirectory() + uuid));
    QVERIFY(!h.tree->hasCurrentImage());
}

// "o" matches only dog, which is annotated, so the page shows it; "ca" matches only the
// unannotated cat, so nothing is shown and the tree has no current image.
void TestTrainingTree::searchWithoutAnnotatedImage()
{
    Harness h;
    writeImage(m_images + "/A/cat.png");
    writeImage(m_images + "/A/dog.png");
    writeBytes(m_images + "/A/dog.json", R"({"imagePath": "dog.png", "shapes": [{"label": "x",
               "shape_type": "rectangle", "points": [[1, 1], [9, 8]]}]})");
    h.addFolders({m_images + "/A"});
    emit h.tree->searchLineEdit()->textEdited(QStringLiteral("o"));
    QCOMPARE(h.page->currentImage(), m_images + "/A/dog.png");
    emit h.tree->searchLineEdit()->textEdited(QStringLiteral("ca"));
    QCOMPARE(h.page->currentImage(), QString());
    QVERIFY(!h.tree->hasCurrentImage());
}

// The annotated image shown last in the tree is taken, not the one added last: a file added to
// the first folder later is listed after the second folder's images but shown above them.
void TestTrainingTree::searchTakesLastShownInTreeOrder()
{
    Harness h;
    // Writes an image and beside it a LabelMe file with the same name up to the suffix, whose
    // imagePath names that image.
    const auto annotated = [this](const QString &relative) {
        writeImage(m_images + '/' + relative);
        const QString name = QFileInfo(relative).fileName();
        writeBytes(m_images + '/' + QFileInfo(relative).path() + '/' + QFileInfo(relative).completeBaseName() + ".json",
                   QStringLiteral(R"({"imagePath": "%1", "shapes": [{"label": "x", "shape_type": "rectangle",
                                  "points": [[1, 1], [9, 8]]}]})")
                       .arg(name)
                       .toUtf8());
    };
    writeImage(m_images + "/A/a1.png");
    annotated("B/cat_b.png");
    writeImage(m_images + "/B/cat_plain.png");
    h.addFolders({m_images + "/A", m_images + "/B"});
    // cat_a is written and added after both folders, so it is added last yet sits in folder A,
    // above B's rows.
    annotated("A/cat_a.png");
    h.addFiles({m_images + "/A/cat_a.png"});
    QCOMPARE(h.rows().size(), 4);
    QCOMPARE(h.rows().first(), QStringLiteral("A/a1.png"));

    // "cat" leaves cat_a, cat_b and cat_plain visible; of the annotated two, cat_b is lowest in
    // the tree because A comes before B.
    emit h.tree->searchLineEdit()->textEdited(QStringLiteral("cat"));
    QCOMPARE(h.page->currentImage(), m_images + "/B/cat_b.png");
    // Only cat_a matches, so it is the one shown.
    emit h.tree->searchLineEdit()->textEdited(QStringLiteral("cat_a"));
    QCOMPARE(h.page->currentImage(), m_images + "/A/cat_a.png");
    // The filter is a plain, case-sensitive substring.
    emit h.tree->searchLineEdit()->textEdited(QStringLiteral("CAT"));
    QCOMPARE(h.page->currentImage(), QString());
    // An empty filter shows everything, and the lowest annotated row is cat_b again.
    emit h.tree->searchLineEdit()->textEdited(QString());
    QCOMPARE(h.page->currentImage(), m_images + "/B/cat_b.png");
}

void TestTrainingTree::classificationLabels()
{
    // Classification mode has to be set before the Harness builds the wizard; init() switches back
    // to detection for the next test.
    TrainingContext::instance()->setTrainType(kClassification);
    Harness h;
    for (const char *name : {"A/a1.png", "A/a2.png", "B/b1.png"})
        writeImage(m_images + '/' + name);
    // Classification uses one image-level label under "imageLabel", with no shapes; b1 counts as
    // marked, giving 1 / 3.
    writeBytes(m_images + "/B/b1.json", R"({"imagePath": "b1.png", "imageLabel": "bird"})");
    h.addFolders({m_images + "/A", m_images + "/B"});
    QVERIFY(h.tree->markedCountLabel()->text().endsWith(": 1 / 3"));
    QVERIFY(h.tree->batchAnnotationAction());

    // Batch label on the folder row A.
    h.select({m_images + "/A"});
    // Queued before the trigger because the dialog runs modally and blocks; the timer fires inside
    // its event loop, fills the name and confirms. With no modal dialog it does nothing, and the
    // checks below fail.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<ZDBatchLabelDlg *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->lineEdit()->setText(QStringLiteral("cat"));
        dialog->confirmButton()->click();
    });
    h.tree->batchAnnotationAction()->trigger();
    QCOMPARE(TrainingImageList::instance()->imageLabelOf(m_images + "/A/a1.png"), QStringLiteral("cat"));
    QCOMPARE(TrainingImageList::instance()->imageLabelOf(m_images + "/A/a2.png"), QStringLiteral("cat"));
    // The folder batch labelled both A images, so all three are now marked.
    QVERIFY(h.tree->markedCountLabel()->text().endsWith(": 3 / 3"));
    // The batch writes each image's LabelMe file.
    QCOMPARE(QJsonDocument::fromJson(readBytes(m_images + "/A/a2.json")).object().value("imageLabel").toString(),
             QStringLiteral("cat"));

    // Batch label on image rows.
    h.select({m_images + "/B/b1.png"});
    // A second batch on the image row b1 replaces bird with dog and must leave a1's cat alone.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<ZDBatchLabelDlg *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->lineEdit()->setText(QStringLiteral("dog"));
        dialog->confirmButton()->click();
    });
    h.tree->batchAnnotationAction()->trigger();
    QCOMPARE(TrainingImageList::instance()->imageLabelOf(m_images + "/B/b1.png"), QStringLiteral("dog"));
    QCOMPARE(TrainingImageList::instance()->imageLabelOf(m_images + "/A/a1.png"), QStringLiteral("cat"));
}

void TestTrainingTree::augmentationResults()
{
    // Result root with three subfolders; the checks show private is not listed as a results folder
    // and its file is never touched.
    const QString root = m_dir.path() + QStringLiteral("/results/");
    writeImage(root + "rotate/x.jpeg");
    writeBytes(root + "rotate/x.json", "{}");
    writeImage(root + "rotate/y.png");
    writeImage(root + "noise/n.bmp");
    writeImage(root + "private/keep.png");
    QWidget host;
    // A tree built with mode 1 straight on a host widget, with no wizard, as used for augmentation
    // results.
    auto *tree = new ImageTreeWidget(1, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    tree->addDataEnhanceResult(root);
    QStringList folders;
    for (int f = 0; f < tree->itemModel()->rowCount(); ++f)
        folders << tree->itemModel()->item(f, 0)->text();
    folders.sort();
    QCOMPARE(folders, (QStringList{"noise", "rotate"}));
    // One record each for x.jpeg, y.png and n.bmp.
    QCOMPARE(tree->resultRecords().size(), 3);

    // Removing a result deletes the image file itself and its JSON, here a bare "{}".
    removeResults(tree, {"x.jpeg"});
    QVERIFY(!QFileInfo::exists(root + "rotate/x.jpeg"));
    QVERIFY(!QFileInfo::exists(root + "rotate/x.json"));
    QVERIFY(QFileInfo::exists(root + "private/keep.png"));
    QCOMPARE(tree->resultRecords().size(), 2);

    // The remaining records are written to the augmented-image list, read through pythonJson;
    // output starting with ERROR fails the test and shows that text.
    tree->writeAugmentedImageList();
    const QString list = TrainingContext::instance()->augmentedImageListPath();
    const QByteArray python = pythonJson(list);
    QVERIFY2(!python.startsWith("ERROR"), python.constData());
    const QJsonArray records = QJsonDocument::fromJson(python).array();
    QCOMPARE(records.size(), 2);
    QStringList names;
    for (const QJsonValue &record : records) {
        // Records here carry no uuid, and recordFromJson must accept each one.
        TrainingImageRecord read(TrainingImageRecord::WithoutUuid);
        QVERIFY(TrainingImageList::recordFromJson(read, record.toObject()));
        names << read.imageFilePathName;
    }
    names.sort();
    QCOMPARE(names, (QStringList{root + "noise/n.bmp", root + "rotate/y.png"}));
}

void TestTrainingTree::removedResultTakesOnlyItsLabelMe_data()
{
    // Each row gives the content of the shared a.json and whether removing a.jpg must delete it.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("gone");
    QTest::newRow("names the removed image") << QByteArray(R"({"imagePath": "a.jpg", "shapes": []})") << true;
    // In the JSON the imagePath is a relative Windows-style path; its last component is still
    // a.jpg.
    QTest::newRow("names it by a path") << QByteArray(R"({"imagePath": "..\\rotate\\a.jpg"})") << true;
    QTest::newRow("names the other image") << QByteArray(R"({"imagePath": "a.png", "shapes": []})") << false;
    // Valid JSON that is not an object, then truncated JSON; both must leave the file untouched.
    QTest::newRow("no JSON object") << QByteArray("[1, 2]") << false;
    QTest::newRow("no JSON") << QByteArray("{\"imagePath\": ") << false;
}

// a.jpg and a.png of one results folder share a.json: removing one result takes the file only
// when it is that image's, and never one that cannot be read.
void TestTrainingTree::removedResultTakesOnlyItsLabelMe()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, gone);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/");
    writeImage(root + "rotate/a.jpg");
    writeImage(root + "rotate/a.png");
    writeBytes(root + "rotate/a.json", json);
    QWidget host;
    // Never shown: removal works on a hidden tree.
    auto *tree = new ImageTreeWidget(1, &host);
    tree->addDataEnhanceResult(root);
    removeResults(tree, {"a.jpg"});
    QVERIFY(!QFileInfo::exists(root + "rotate/a.jpg"));
    QVERIFY(QFileInfo::exists(root + "rotate/a.png"));
    QCOMPARE(!QFileInfo::exists(root + "rotate/a.json"), gone);
    // A kept file must also be unchanged byte for byte.
    if (!gone)
        QCOMPARE(readBytes(root + "rotate/a.json"), json);
    // Only a.png's record remains.
    QCOMPARE(tree->resultRecords().size(), 1);
}

void TestTrainingTree::dialogsGoWithWizard_data()
{
    // Object name of the button to press, or "batch" for the batch-label action.
    QTest::addColumn<QString>("command");
    QTest::newRow("add folders") << "addDirBtn";
    QTest::newRow("add files") << "addImageBtn";
    QTest::newRow("batch label") << "batch";
}

// The tree's dialogs run for a wizard that may go while they are open (the program quits): the
// dialog goes along and nothing of the tree is touched afterwards.
void TestTrainingTree::dialogsGoWithWizard()
{
    QFETCH(QString, command);
    // Real dialogs, so pressing a button opens a true modal dialog rather than returning a list at
    // once.
    fileDialogCalls() = FileDialogCalls::standard();
    TrainingContext::instance()->setTrainType(kClassification);
    Harness h;
    writeImage(m_images + "/A/a1.png");
    h.addFiles({m_images + "/A/a1.png"});
    // addFiles installed its own hook, so the standard ones are put back before the command under
    // test.
    fileDialogCalls() = FileDialogCalls::standard();
    h.select({m_images + "/A/a1.png"});
    // QPointer turns null when the tree is deleted along with the wizard, which the checks rely
    // on.
    const QPointer<ImageTreeWidget> tree(h.tree);
    QPointer<QDialog> dialog;
    widgettest::ModalDrop seen;
    // Ownership leaves the Harness because the lambda deletes the wizard; without release the
    // unique_ptr would delete it a second time.
    ZDTrainingMainDlg *wizard = h.wizard.release();
    // While the modal dialog is open, the lambda records it, fills a batch dialog's name, then
    // deletes the wizard; seen counts the dialogs met and whether they closed.
    widgettest::dropWhileModal([&] {
        dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (auto *batch = qobject_cast<ZDBatchLabelDlg *>(dialog.data()))
            batch->lineEdit()->setText(QStringLiteral("cat"));
        delete wizard;
    }, m_images + "/A", &seen);
    if (command == QLatin1String("batch"))
        tree->batchAnnotationAction()->trigger();
    else
        tree->findChild<QPushButton *>(command)->click();
    // The tree is gone, exactly one dialog was open and it closed with the wizard, and no batch
    // label was applied.
    QVERIFY(!tree);
    QCOMPARE(seen.dialogs, 1);
    QVERIFY(seen.closed);
    QVERIFY(!dialog);
    QCOMPARE(TrainingImageList::instance()->imageLabelOf(m_images + "/A/a1.png"), QString());
}

QTEST_MAIN(TestTrainingTree)
#include "tst_training_tree.moc"
