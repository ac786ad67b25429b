// The label editors and the annotation page: rows and the class-label box as a user drives them,
// the page on a shown offscreen window with the real canvas, region store and label stores, real
// images and files in a temporary project, and Python's json as the reader of what is written.

#include "../project/TrainingFixture.h"

#include "annotation/ROIGraphicsStore.h"
#include "annotation/ZDGraphicsImageItem.h"
#include "annotation/ZDGraphicsROIKit.h"
#include "annotation/ZDImageViewWidget.h"
#include "training/ImageLabelWidgets.h"
#include "training/ImageOperWidget.h"
#include "training/LabelMeFile.h"
#include "training/project/LabelColors.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingProjectFile.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QGraphicsView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace trainingtest;

namespace {
// Task-type strings given to setTrainType. init() resets every test to detection, and only
// toolBarPerTaskType switches to classification for a while.
const QString kDetection = QStringLiteral("OBJECT_DETECTION");
const QString kClassification = QStringLiteral("IMAGE_CLASSIFICATION");

// Collects the combo box texts in the order shown, so a comparison catches the order as well as
// the content, as with the reversed list.
QStringList items(const QComboBox *box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// Flattens a label list into "index:uuid:label" strings, so one QCOMPARE checks numbering,
// identity and text together. An unlabelled first region gives "1:<uuid>:", with a trailing colon
// and no text.
QStringList entries(const ROILabelList &list)
{
    QStringList out;
    for (const ROILabelEntry &entry : list)
        out << QString::number(entry.index) + ':' + entry.uuid + ':' + entry.label;
    return out;
}

// The page on a shown window, with the canvas driven by mouse and keys at image pixels.
struct Page
{
    // The page fills a 1000 by 800 host. The window is shown and exposure is awaited so the view
    // has real geometry before image points are mapped to it. If exposure times out, the
    // constructor only warns, and the checks that follow decide the outcome.
    Page()
    {
        host.resize(1000, 800);
        page = new ImageOperWidget(&host);
        page->setGeometry(0, 0, 1000, 800);
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            qWarning("the test window was not shown");
    }
    ZDImageViewWidget *canvas() const { return page->canvas(); }
    QWidget *viewport() const { return canvas()->imageView()->viewport(); }
    // Maps an image-pixel point through the image item to the scene and then to viewport
    // coordinates. The tests can therefore give drags in image pixels, whatever the view's zoom or
    // offset.
    QPoint at(const QPointF &p) const
    {
        return canvas()->imageView()->mapFromScene(canvas()->imageItem()->mapToScene(p));
    }
    // The event's button is always the left one. `held` supplies the button state: held during
    // press and move, Qt::NoButton on release. sendEvent delivers it to the viewport
    // synchronously, so the canvas has reacted by the time this returns.
    void mouse(QEvent::Type type, const QPointF &p, Qt::MouseButtons held)
    {
        const QPoint vp = at(p);
        QMouseEvent event(type, vp, viewport()->mapToGlobal(vp), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }
    // A press, ten evenly spaced moves and a release. From (10,10) to (60,60) the moves land on
    // (15,15), (20,20) and so on up to (60,60), so the tool sees a drag and not a bare click.
    void drag(const QPointF &from, const QPointF &to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= 10; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * (i / 10.0), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // Sends both press and release straight to the canvas widget, not through the focus chain.
    void key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &release);
    }
    // Counts the regions the canvas's region kit currently holds. It is the canvas side of every
    // rows-versus-regions comparison.
    int regionCount() const { return canvas()->imageItem()->roiKit()->currentList().size(); }

    // The host parents the page, so both are destroyed with the Page value at the end of each
    // test's scope.
    QWidget host;
    ImageOperWidget *page = nullptr;
};
} // namespace

// QtTest runs the private slots in declaration order. init() runs before each of them, and a _data
// slot feeds its rows to the slot of the same name.
class TestTrainingPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // label editors
    void labelListReversedKeepsText();
    void rowSignals();
    void classBox();
    // page
    void toolBarPerTaskType();
    void inertWithoutImage();
    void labelHistoryFollowsUndo();
    void deleteKeyThenUndoTwice();
    void rowDeleteButtonRenumbers();
    void vocabulary();
    void saveOnLeave();
    void existingLabelMeFileKeepsKeys();
    void unwritableLabelMeFile();
    void foreignLabelMeFileIsNotRewritten();
    void selfNamingLabelMeFileIsUpdated();
    void unreadableLabelMeFileIsLeftAlone_data();
    void unreadableLabelMeFileIsLeftAlone();
    void removingShownImage();

private:
    QString image(const QString &name);
    QString listed(const QString &name);

    QTemporaryDir m_dir;
    QString m_images;
};

// Runs once: the fixture opens a detection project inside the temporary directory. Every test
// image lives in its "images" subfolder.
void TestTrainingPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    openProject(m_dir.path(), QStringLiteral("proj"), kDetection);
    m_images = m_dir.path() + QStringLiteral("/images");
}

// The stores are process-wide singletons. Without this reset, one test's regions, labels, image
// records, colours or recorded store failures would leak into the next.
void TestTrainingPage::init()
{
    // Restores detection, because toolBarPerTaskType leaves the context set to whatever it set
    // last.
    TrainingContext::instance()->setTrainType(kDetection);
    ROIGraphicsStore::instance()->clear();
    ROILabelStore::instance()->clear();
    TrainingImageList::instance()->clear();
    LabelColorList::instance()->clear();
    trainingfile::forgetStoreFailures();
    // Both folders are emptied and recreated, so each test starts with no task files, no images
    // and no LabelMe files.
    QDir(TrainingContext::instance()->taskDirectory()).removeRecursively();
    QDir(m_images).removeRecursively();
    QDir().mkpath(m_images);
    QDir().mkpath(TrainingContext::instance()->taskDirectory());
}

// Writes a plain 400 by 300 grey PNG and returns its full path. Every drag in the tests stays
// inside it; the farthest point is (260,260). The image is not added to the image list.
QString TestTrainingPage::image(const QString &name)
{
    const QString path = m_images + QLatin1Char('/') + name;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    picture.save(path, "PNG");
    return path;
}

// Also registers the image in the training image list by name, folder and full path. uuidOf(path)
// later finds the uuid that names the project's task and label files.
QString TestTrainingPage::listed(const QString &name)
{
    const QString path = image(name);
    TrainingImageRecord record;
    record.imageFileName = name;
    record.imageFilePath = m_images;
    record.imageFilePathName = path;
    TrainingImageList::instance()->addImage(record);
    return path;
}

// setLabelList({"a","b","c"}) shows the items reversed, as c, b, a. It keeps the current text
// "shown" and emits no currTextChanged.
void TestTrainingPage::labelListReversedKeepsText()
{
    ImageROILabels row;
    row.setCurrentLabel(QStringLiteral("shown"));
    // The spy starts after setCurrentLabel, so it counts only what setLabelList emits.
    QSignalSpy changed(&row, &ImageROILabels::currTextChanged);
    row.setLabelList({"a", "b", "c"});
    QCOMPARE(items(row.comboBox()), (QStringList{"c", "b", "a"}));
    QCOMPARE(row.currentLabel(), QStringLiteral("shown"));
    QCOMPARE(changed.count(), 0);
}

void TestTrainingPage::rowSignals()
{
    QWidget host;
    auto *row = new ImageROILabels(&host);
    auto *other = new QLineEdit(&host);
    other->move(0, 60);
    row->setUuid(QStringLiteral("r1"));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Keyboard focus and focus-in events need an active window, so activation is awaited before
    // any focus change.
    QApplication::setActiveWindow(&host);
    QVERIFY(QTest::qWaitForWindowActive(&host));
    // Focus starts on the other edit, so the click on the row's edit is a real focus gain.
    other->setFocus();
    QSignalSpy focus(row, &ImageROILabels::roiLabelFocusIn);
    QSignalSpy changed(row, &ImageROILabels::currTextChanged);
    QSignalSpy deleted(row, &ImageROILabels::deleteSelf);

    QTest::mouseClick(row->comboBox()->lineEdit(), Qt::LeftButton);
    // One focus gain gives exactly one roiLabelFocusIn, and that signal carries the row itself.
    QTRY_COMPARE(focus.count(), 1);
    QCOMPARE(focus.at(0).at(0).value<ImageROILabels *>(), row);
    // The typed "  dog " is reported trimmed as "dog", together with the row's uuid "r1".
    QTest::keyClicks(row->comboBox()->lineEdit(), QStringLiteral("  dog "));
    // Return goes to the row rather than its line edit. After the commit the edit no longer holds
    // focus.
    QTest::keyClick(row, Qt::Key_Return);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("r1"));
    QCOMPARE(changed.at(0).at(1).toString(), QStringLiteral("dog"));
    QVERIFY(!row->comboBox()->lineEdit()->hasFocus());
    other->setFocus();
    QTest::mouseClick(row->comboBox()->lineEdit(), Qt::LeftButton);
    QTRY_COMPARE(focus.count(), 2);
    // A second click while the edit already has focus emits nothing more: only a gain of focus
    // counts.
    QTest::mouseClick(row->comboBox()->lineEdit(), Qt::LeftButton);
    QCOMPARE(focus.count(), 2);

    // A text of spaces is no empty text to the row: it reports an empty label.
    row->comboBox()->lineEdit()->setText(QStringLiteral("   "));
    QTest::keyClick(row, Qt::Key_Return);
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(1).toString(), QString());

    // The delete button emits deleteSelf synchronously, so the count is checked without waiting.
    row->deleteButton()->click();
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toString(), QStringLiteral("r1"));
}

// ImageLabels is the single class-label box used for whole-image labels.
void TestTrainingPage::classBox()
{
    QWidget host;
    auto *box = new ImageLabels(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy label(box, &ImageLabels::setImageLabel);
    QLineEdit *edit = box->comboBox()->lineEdit();

    // Setting a label from code, even an empty one, never emits setImageLabel. Only user commits
    // do.
    box->setLabel(QString());
    QCOMPARE(box->comboBox()->currentText(), QString());
    QCOMPARE(label.count(), 0);
    edit->setFocus();
    // A text of only spaces committed with Return emits nothing and adds no item.
    edit->setText(QStringLiteral("  "));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(label.count(), 0);
    QCOMPARE(box->comboBox()->count(), 0);
    // " cat " is trimmed to "cat" both in the emission and in the item list.
    edit->setText(QStringLiteral(" cat "));
    QTest::keyClick(edit, Qt::Key_Return);
    // The combo box may report its first item as chosen too: the same label again.
    QTRY_VERIFY(label.count() >= 1);
    for (const QList<QVariant> &emitted : qAsConst(label))
        QCOMPARE(emitted.at(0).toString(), QStringLiteral("cat"));
    // The spy is cleared so the later counts see only what follows.
    label.clear();
    QCOMPARE(items(box->comboBox()), QStringList{"cat"});
    // setLabel("dog") puts dog in front of cat without emitting.
    box->setLabel(QStringLiteral("dog"));
    QCOMPARE(label.count(), 0);
    QCOMPARE(items(box->comboBox()), (QStringList{"dog", "cat"}));
    // Whichever index is not current is chosen, so the selection really changes. That change gives
    // exactly one emission, carrying the new current text.
    box->comboBox()->setCurrentIndex(box->comboBox()->currentIndex() == 0 ? 1 : 0);
    QCOMPARE(label.count(), 1);
    QCOMPARE(label.at(0).at(0).toString(), box->comboBox()->currentText());
}

void TestTrainingPage::toolBarPerTaskType()
{
    // The object names of every tool button checked, in the order the comparisons expect.
    const QStringList all{"toolButtonMouse", "toolButtonLine",    "toolButtonRect",     "toolButtonCircle",
                          "toolButtonRing",  "toolButtonPolygon", "toolButtonArc",      "toolButtonBackward",
                          "toolButtonForward", "toolButtonClean", "toolButtonOriSize"};
    // For classification, only the original-size button stays visible. The inner block destroys
    // this page before the detection page is built.
    TrainingContext::instance()->setTrainType(kClassification);
    {
        Page page;
        QStringList visible;
        for (const QString &name : all)
            if (page.page->toolButton(name)->isVisible())
                visible << name;
        QCOMPARE(visible, QStringList{"toolButtonOriSize"});
    }
    TrainingContext::instance()->setTrainType(kDetection);
    Page page;
    QStringList hidden;
    for (const QString &name : all)
        if (!page.page->toolButton(name)->isVisible())
            hidden << name;
    // Detection hides the circle, ring and arc tools. The mouse tool starts highlighted in the
    // style colour, and the rectangle tool does not.
    QCOMPARE(hidden, (QStringList{"toolButtonCircle", "toolButtonRing", "toolButtonArc"}));
    QVERIFY(page.page->toolButton("toolButtonMouse")->styleSheet().contains("rgb(12, 52, 132)"));
    QVERIFY(!page.page->toolButton("toolButtonRect")->styleSheet().contains("rgb(12, 52, 132)"));
}

// With no image shown, every tool and history button is inert. Rect is not selected, because its
// style is unchanged, and none of the undo, redo or clean signals fire.
void TestTrainingPage::inertWithoutImage()
{
    Page page;
    QSignalSpy backward(page.page, &ImageOperWidget::backwardOper);
    QSignalSpy forward(page.page, &ImageOperWidget::forwardOper);
    QSignalSpy clean(page.page, &ImageOperWidget::cleanAllROI);
    const QString before = page.page->toolButton("toolButtonRect")->styleSheet();
    for (const char *name : {"toolButtonRect", "toolButtonLine", "toolButtonPolygon", "toolButtonBackward",
                             "toolButtonForward", "toolButtonClean"})
        page.page->toolButton(name)->click();
    QCOMPARE(page.page->toolButton("toolButtonRect")->styleSheet(), before);
    QCOMPARE(backward.count() + forward.count() + clean.count(), 0);
}

// The label history keeps one list per step. Entry 0 is the empty start and entry 1 holds the
// first rectangle alone.
void TestTrainingPage::labelHistoryFollowsUndo()
{
    Page page;
    const QString path = listed(QStringLiteral("a.png"));
    page.page->showImage(path, QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {60, 60});
    page.drag({100, 100}, {150, 150});
    QCOMPARE(page.regionCount(), 2);
    const QString first = page.page->labelHistory().at(1).at(0).uuid;
    // Undo drops the second rectangle from both the canvas and the rows.
    page.page->toolButton("toolButtonBackward")->click();
    QCOMPARE(page.regionCount(), 1);
    QCOMPARE(page.page->rows().size(), 1);
    // Drawing after an undo discards the redo branch. The history becomes [empty], [first] and
    // [first, third] with index 2, and Forward then changes nothing.
    page.drag({200, 200}, {260, 260});
    const ROILabelHistory history = page.page->labelHistory();
    QCOMPARE(history.size(), 3);
    QCOMPARE(page.page->labelHistoryIndex(), 2);
    QCOMPARE(entries(history.at(0)), QStringList());
    QCOMPARE(entries(history.at(1)), QStringList{"1:" + first + ":"});
    const QString third = history.at(2).at(1).uuid;
    QCOMPARE(entries(history.at(2)), (QStringList{"1:" + first + ":", "2:" + third + ":"}));
    page.page->toolButton("toolButtonForward")->click();
    QCOMPARE(page.page->labelHistoryIndex(), 2);
    QCOMPARE(page.page->rows().size(), 2);

    // An undo of a move keeps the count and the list.
    page.page->toolButton("toolButtonMouse")->click();
    // (30,30) lies only inside the first rectangle, from 10 to 60, so this drag moves that region.
    // Undoing the move restores it without touching the label history's size or index.
    page.drag({30, 30}, {40, 45});
    page.page->toolButton("toolButtonBackward")->click();
    QCOMPARE(page.regionCount(), 2);
    QCOMPARE(page.page->labelHistory().size(), 3);
    QCOMPARE(page.page->labelHistoryIndex(), 2);
}

void TestTrainingPage::deleteKeyThenUndoTwice()
{
    // Draw A, press Delete, undo twice: after every step the label tab lists what the canvas shows.
    Page page;
    page.page->showImage(listed(QStringLiteral("a.png")), QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {60, 60});
    QCOMPARE(page.page->rows().size(), 1);
    // The comparisons fix no count after Delete. They only require the rows to match the canvas
    // after each step, ending at zero after the second undo.
    page.canvas()->imageView()->setFocus();
    page.key(Qt::Key_Delete);
    QCOMPARE(page.page->rows().size(), page.regionCount());
    page.page->toolButton("toolButtonBackward")->click();
    QCOMPARE(page.page->rows().size(), page.regionCount());
    page.page->toolButton("toolButtonBackward")->click();
    QCOMPARE(page.regionCount(), 0);
    QCOMPARE(page.page->rows().size(), 0);
}

// Three rectangles side by side. Deleting the middle row through its button removes that region
// from the canvas.
void TestTrainingPage::rowDeleteButtonRenumbers()
{
    Page page;
    page.page->showImage(listed(QStringLiteral("a.png")), QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {40, 40});
    page.drag({100, 10}, {140, 40});
    page.drag({200, 10}, {240, 40});
    QCOMPARE(page.page->rows().size(), 3);
    const int lists = page.page->labelHistory().size();
    const QString second = page.page->rows().at(1)->uuid();
    const QString third = page.page->rows().at(2)->uuid();
    page.page->rows().at(1)->deleteButton()->click();
    QCOMPARE(page.page->rows().size(), 2);
    // The remaining rows are renumbered 1 and 2, the former third row is now second, and the label
    // history grows by exactly one list.
    QCOMPARE(page.page->rows().at(0)->indexText(), QStringLiteral("1"));
    QCOMPARE(page.page->rows().at(1)->indexText(), QStringLiteral("2"));
    QCOMPARE(page.page->rows().at(1)->uuid(), third);
    QCOMPARE(page.page->labelHistory().size(), lists + 1);
    QCOMPARE(page.regionCount(), 2);
    // No region left on the canvas carries the deleted row's uuid.
    for (const ZDGraphicsROIBase *region : page.canvas()->imageItem()->roiKit()->currentList())
        QVERIFY(region->roiUUID() != second);
}

void TestTrainingPage::vocabulary()
{
    Page page;
    page.page->showImage(listed(QStringLiteral("a.png")), QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {40, 40});
    page.drag({100, 10}, {140, 40});
    // "hislabel" in the label directory is the saved word list. It is removed first so that its
    // existence afterwards proves a write.
    const QString hislabel = TrainingContext::instance()->labelDirectory() + QStringLiteral("hislabel");
    QFile::remove(hislabel);
    QLineEdit *edit = page.page->rows().at(0)->comboBox()->lineEdit();
    edit->setText(QStringLiteral("car"));
    // editingFinished is emitted by hand, committing the text with no keyboard involved.
    emit edit->editingFinished();
    // A new word is written to the file, joins the page's vocabulary, appears in every row's list
    // and becomes the first row's label in the newest history entry.
    QVERIFY(QFileInfo::exists(hislabel));
    QVERIFY(page.page->labelVocabulary().contains("car"));
    for (ImageROILabels *row : page.page->rows())
        QVERIFY(items(row->comboBox()).contains("car"));
    QCOMPARE(page.page->labelHistory().last().at(0).label, QStringLiteral("car"));
    QFile::remove(hislabel);
    // The same word committed on another row does not recreate the file.
    QLineEdit *second = page.page->rows().at(1)->comboBox()->lineEdit();
    second->setText(QStringLiteral("car"));
    emit second->editingFinished();
    QVERIFY(!QFileInfo::exists(hislabel));
}

void TestTrainingPage::saveOnLeave()
{
    Page page;
    // With the name "a.b.png", the LabelMe file is "a.b.json": only the last suffix is replaced.
    const QString a = listed(QStringLiteral("a.b.png"));
    const QString b = listed(QStringLiteral("b.png"));
    page.page->showImage(a, QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {60, 40});
    QLineEdit *edit = page.page->rows().at(0)->comboBox()->lineEdit();
    edit->setText(QStringLiteral("car"));
    emit edit->editingFinished();
    // Showing another image saves the one being left. Python's json must parse the result, and a
    // reply starting with "ERROR" is printed as the failure.
    page.page->showImage(b, QString());
    const QString labelMe = m_images + QStringLiteral("/a.b.json");
    const QByteArray python = pythonJson(labelMe);
    QVERIFY2(!python.startsWith("ERROR"), python.constData());
    const QJsonObject document = QJsonDocument::fromJson(python).object();
    QCOMPARE(document.value("imagePath").toString(), QStringLiteral("a.b.png"));
    const QJsonArray shapes = document.value("shapes").toArray();
    QCOMPARE(shapes.size(), 1);
    QCOMPARE(shapes.at(0).toObject().value("label").toString(), QStringLiteral("car"));
    // A rectangle is stored as a four-point polygon, and imagePath holds the bare file name.
    QCOMPARE(shapes.at(0).toObject().value("shape_type").toString(), QStringLiteral("polygon"));
    QCOMPARE(shapes.at(0).toObject().value("points").toArray().size(), 4);
    // The project's own task and label files for a are named by its uuid.
    const QString uuid = TrainingImageList::instance()->uuidOf(a);
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->taskDirectory() + uuid));
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->labelDirectory() + uuid));

    // The same path again saves nothing.
    QFile::remove(m_images + QStringLiteral("/b.json"));
    // Showing the image already shown saves nothing, so b.json is not recreated.
    page.page->showImage(b, QString());
    QVERIFY(!QFileInfo::exists(m_images + QStringLiteral("/b.json")));

    // Back on a: its regions and labels come back.
    page.page->showImage(a, QString());
    // Returning to a reloads its one region and its "car" label from the saved files.
    QCOMPARE(page.regionCount(), 1);
    QCOMPARE(page.page->rows().size(), 1);
    QCOMPARE(page.page->rows().at(0)->currentLabel(), QStringLiteral("car"));
}

void TestTrainingPage::existingLabelMeFileKeepsKeys()
{
    Page page;
    const QString a = listed(QStringLiteral("a.png"));
    const QString labelMe = m_images + QStringLiteral("/a.json");
    // A LabelMe file with keys this code does not set and an old shape without points.
    QVERIFY(writeBytes(labelMe, R"({"imagePath": "a.png", "version": "5.1.1", "lineColor": [1, 2, 3],
                                   "shapes": [{"label": "old"}]})"));
    page.page->showImage(a, QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {60, 40});
    // saveSettingSlot saves without leaving the image.
    page.page->saveSettingSlot();
    const QJsonObject document = QJsonDocument::fromJson(readBytes(labelMe)).object();
    // Unknown keys such as version and lineColor survive, while shapes is replaced by the one
    // drawn rectangle with four points.
    QCOMPARE(document.value("version").toString(), QStringLiteral("5.1.1"));
    QCOMPARE(document.value("lineColor").toArray(), (QJsonArray{1, 2, 3}));
    QCOMPARE(document.value("shapes").toArray().size(), 1);
    QCOMPARE(document.value("shapes").toArray().at(0).toObject().value("points").toArray().size(), 4);
}

// A LabelMe file that cannot be written costs the project's own files nothing, and is told as
// they are: once for the folder's LabelMe files, until a save of them lands; then the next
// failure is told again.
void TestTrainingPage::unwritableLabelMeFile()
{
    QStringList told;
    // The handler records each path it is told about. The guard unsets it at scope exit, including
    // the early return of a failed check.
    trainingfile::setStoreFailureHandler([&told](const QString &path) { told << path; });
    const auto unset = qScopeGuard([] { trainingfile::setStoreFailureHandler(nullptr); });
    // Root ignores permissions: a folder in the file's place makes it unwritable for everyone.
    Page page;
    const QString a = listed(QStringLiteral("a.png"));
    const QString b = listed(QStringLiteral("b.png"));
    const QString aJson = m_images + QStringLiteral("/a.json");
    const QString bJson = m_images + QStringLiteral("/b.json");
    // A directory is created at each LabelMe path, so writing the file fails.
    QVERIFY(QDir().mkpath(aJson));
    QVERIFY(QDir().mkpath(bJson));
    page.page->showImage(a, QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {60, 40});
    QLineEdit *edit = page.page->rows().at(0)->comboBox()->lineEdit();
    edit->setText(QStringLiteral("tree"));
    emit edit->editingFinished();
    // Leaving a saves it. Its task file, label file and the project's colour list are written
    // anyway, while a.json stays a directory and is told once.
    page.page->showImage(b, QString());
    const QString uuid = TrainingImageList::instance()->uuidOf(a);
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->taskDirectory() + uuid));
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->labelDirectory() + uuid));
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->projectFolder() + QStringLiteral("labelColorList")));
    QVERIFY(QFileInfo(aJson).isDir());
    QCOMPARE(told, QStringList{aJson});

    // Its neighbour and the same file again: nothing more is told.
    page.page->showImage(a, QString());
    page.page->showImage(b, QString());
    QCOMPARE(told, QStringList{aJson});
    QCOMPARE(trainingfile::unwrittenStoreFiles(), (QStringList{aJson, bJson}));

    // Both land: the next failure is told again.
    QVERIFY(QDir(aJson).removeRecursively());
    QVERIFY(QDir(bJson).removeRecursively());
    // With the directories gone both saves succeed, which empties the unwritten list, and a.json
    // now holds "tree".
    page.page->showImage(a, QString());
    page.page->showImage(b, QString());
    QVERIFY(trainingfile::unwrittenStoreFiles().isEmpty());
    const QByteArray written = pythonJson(aJson);
    QVERIFY2(written.contains("tree"), written.constData());
    QVERIFY(QFile::remove(aJson));
    // A new failure after a successful save is told again, so a.json appears twice in the record.
    QVERIFY(QDir().mkpath(aJson));
    page.page->showImage(a, QString());
    page.page->showImage(b, QString());
    QCOMPARE(told, (QStringList{aJson, aJson}));
}

void TestTrainingPage::foreignLabelMeFileIsNotRewritten()
{
    Page page;
    // a.jpg and a.png share the LabelMe name a.json.
    listed(QStringLiteral("a.jpg"));
    const QString png = listed(QStringLiteral("a.png"));
    // The existing file's imagePath names a.jpg, so saving a.png must leave its bytes untouched.
    // The project's own task file for a.png is still written.
    const QByteArray theirs = R"({"imagePath": "a.jpg", "shapes": []})";
    QVERIFY(writeBytes(m_images + QStringLiteral("/a.json"), theirs));
    page.page->showImage(png, QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {60, 40});
    page.page->saveSettingSlot();
    QCOMPARE(readBytes(m_images + QStringLiteral("/a.json")), theirs);
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->taskDirectory()
                              + TrainingImageList::instance()->uuidOf(png)));
}

void TestTrainingPage::selfNamingLabelMeFileIsUpdated()
{
    // Older labelme names the JSON file itself when it embeds the picture: still this image's.
    Page page;
    const QString x = listed(QStringLiteral("x.png"));
    const QString labelMe = m_images + QStringLiteral("/x.json");
    // imagePath names the JSON file itself, alongside embedded image data.
    QVERIFY(writeBytes(labelMe, R"({"imagePath": "x.json", "imageData": "iVBORw0KGgo=", "shapes": []})"));
    page.page->showImage(x, QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {60, 40});
    // Leaving x adds the drawn shape and keeps imageData and imagePath exactly as they were.
    page.page->showImage(listed(QStringLiteral("y.png")), QString());
    const QJsonObject document = QJsonDocument::fromJson(readBytes(labelMe)).object();
    QCOMPARE(document.value("shapes").toArray().size(), 1);
    QCOMPARE(document.value("imageData").toString(), QStringLiteral("iVBORw0KGgo="));
    QCOMPARE(document.value("imagePath").toString(), QStringLiteral("x.json"));
}

void TestTrainingPage::unreadableLabelMeFileIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");   // the file is made sparse up to it; 0: as written
    QTest::addColumn<QString>("reason");
    // Valid JSON cut off after "shapes": [, so it does not parse.
    const QByteArray embedded = R"({"imagePath": "a.png", "imageData": "iVBORw0KGgo=", "shapes": [)";
    QTest::newRow("malformed") << embedded << qint64(0) << "is no JSON object";
    // A top-level array parses but is no object.
    QTest::newRow("no object") << QByteArray(R"([{"imagePath": "a.png"}])") << qint64(0) << "is no JSON object";
    // The closed, valid document is padded sparsely to one byte over labelme::MaxFileSize, so only
    // its size makes it unreadable. The reason text must match the logged warning.
    QTest::newRow("over the cap") << embedded + "]}" << labelme::MaxFileSize + 1 << "is larger than 64 MiB";
}

// A LabelMe file we cannot read came from another program: it keeps every byte when the image
// is left, and the log says why; the project's own files are written all the same.
void TestTrainingPage::unreadableLabelMeFileIsLeftAlone()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, reason);
    Page page;
    const QString a = listed(QStringLiteral("a.png"));
    const QString labelMe = m_images + QStringLiteral("/a.json");
    {
        QFile file(labelMe);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        if (size > 0)
            QVERIFY(file.resize(size));   // a hole: no disk blocks for the rest
    }
    // The SHA-256 of the file's bytes, empty if the file cannot be opened or read. A non-empty
    // `before` therefore shows the file was readable.
    const auto digest = [&labelMe] {
        QFile file(labelMe);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
    };
    const QByteArray before = digest();
    QVERIFY(!before.isEmpty());
    // The modification time is kept too, so even rewriting identical bytes would be caught.
    const QDateTime modified = QFileInfo(labelMe).lastModified();

    page.page->showImage(a, QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {60, 40});
    // The expectation must be set before the save that logs. The reason is escaped so it matches
    // literally, and QtTest fails the test if no matching warning arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason) + ".*not updated"));
    page.page->showImage(listed(QStringLiteral("b.png")), QString());

    // Size, content hash and time are all unchanged, while the project's own task file for a
    // exists.
    QCOMPARE(QFileInfo(labelMe).size(), size > 0 ? size : qint64(bytes.size()));
    QCOMPARE(digest(), before);
    QCOMPARE(QFileInfo(labelMe).lastModified(), modified);
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->taskDirectory() + TrainingImageList::instance()->uuidOf(a)));
}

void TestTrainingPage::removingShownImage()
{
    Page page;
    const QString a = listed(QStringLiteral("a.png"));
    page.page->showImage(a, QString());
    page.page->toolButton("toolButtonRect")->click();
    page.drag({10, 10}, {60, 40});
    // Removing the shown image clears the page: no current image, no rows and no regions.
    page.page->isRemoveFile({a});
    QCOMPARE(page.page->currentImage(), QString());
    QCOMPARE(page.page->rows().size(), 0);
    QCOMPARE(page.regionCount(), 0);
    // Nothing is saved for the removed image: neither a LabelMe file nor a task file appears.
    QVERIFY(!QFileInfo::exists(m_images + QStringLiteral("/a.json")));
    QVERIFY(!QFileInfo::exists(TrainingContext::instance()->taskDirectory()
                               + TrainingImageList::instance()->uuidOf(a)));
}

// QTEST_MAIN builds the QApplication that the widgets need. The moc include supplies the
// meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(TestTrainingPage)
#include "tst_training_page.moc"
