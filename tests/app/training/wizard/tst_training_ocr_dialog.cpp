// The OCR template annotation through its caller's contract: both arrays of a "temp.json" fixture
// parsed, the task type set, the samples' regions loaded, the dialog run and its result read.
// Offscreen, with the real canvas, region store and new-template dialog; Python's json and
// hashlib check the template document handed back.

#include "WizardFixture.h"
#include "WidgetTestEnv.h"
#include "../project/OCRFixture.h"

#include "annotation/ROIGraphicsStore.h"
#include "annotation/ZDGraphicsROIBase.h"
#include "base/ZDI18nUtil.h"
#include "training/OCROperWidget.h"
#include "training/ZDOCRAnnotationDlg.h"
#include "training/project/OCRItemWidget.h"
#include "training/project/OCRPicData.h"
#include "training/project/ZDAddOCRDialog.h"
#include "widgets/NMessageBox.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace ocrtest;
using namespace wizardtest;

namespace {
// Group 0: a sample wider than the tree's column and a small one; group 1: one sample with a
// pre-annotated rectangle. Two templates, the second with a plane too short to show.
QByteArray groups()
{
    // Each test gets the same starting state: init parses the two fixtures, sets the OCR task type
    // and loads the samples' regions into the cleared store, then shows a fresh dialog, and
    // cleanup deletes it and clears the store again. The tests drive the dialog the way its user
    // would, through the sample tree, the canvas page's tool buttons, image-pixel drags, context
    // menus and the template rows. Modal questions are answered by handlers armed before the
    // action that opens them. The closing test hands the returned template document to a Python
    // check, and the resize zones are checked as a pure function over a table.
    const QJsonArray shapes{shape(poly({{2, 2}, {12, 2}, {12, 8}, {2, 8}}), "polygon", "X")};
    // Group 0 holds the wide 900 x 60 sample and the small 20 x 10 one, whose second plane is an
    // empty byte array; group 1 holds the only sample carrying a shape.
    const QJsonArray array{QJsonObject{{"unprocessed", QJsonArray{sample(900, 60, plane(900, 60, 1), plane(900, 60, 2)),
                                                                  sample(20, 10, plane(20, 10, 3), QByteArray())}}},
                           QJsonObject{{"unprocessed", QJsonArray{sample(30, 20, plane(30, 20, 4), plane(30, 20, 5), shapes)}}}};
    return QJsonDocument(array).toJson();
}

QByteArray templets()
{
    // "short" declares 10 x 10 but its plane is built as plane(5, 1), and
    // sampleTreeAndTemplateRows expects its row to show no image.
    const QJsonArray array{templet("AB", 20, 10, plane(20, 10, 6), plane(20, 10, 7)),
                           templet("short", 10, 10, plane(5, 1), QByteArray())};
    return QJsonDocument(array).toJson();
}

// Python's check of the template document: every template has exactly the six keys and a hash
// recomputed from the other five; prints the labels.
QByteArray pythonTemplates(const QByteArray &json)
{
    // The hashed text is rebuilt from the five other keys in a fixed order, with numbers printed
    // by '%g' so that 20 and 20.0 both give "20". A wrong key set or hash ends the script through
    // sys.exit, which writes the message to stderr and exits with status 1.
    static const char *const script = R"(
import hashlib, json, sys
doc = json.loads(sys.stdin.buffer.read().decode('utf-8'))
labels = []
for t in doc['templates']:
    if set(t) != {'label', 'image_width', 'image_height', 'image_data', 'image_bin_data', 'hashid'}:
        sys.exit('ERROR: keys %r' % sorted(t))
    text = '"label":"%s","image_width":%s,"image_height":%s,"image_data":"%s","image_bin_data":"%s",' % (
        t['label'], '%g' % t['image_width'], '%g' % t['image_height'], t['image_data'], t['image_bin_data'])
    if hashlib.sha256(text.encode('utf-8')).hexdigest() != t['hashid']:
        sys.exit('ERROR: hash of %s' % t['label'])
    labels.append(t['label'])
sys.stdout.write(','.join(labels))
)";
    // The document goes in on stdin, with a 60-second bound. On failure the trimmed stderr is
    // returned behind "ERROR: ", so a QCOMPARE against the expected labels shows the reason.
    const oracle::Result r = oracle::run(oracle::python(), {QStringLiteral("-c"), QString::fromLatin1(script)}, json, 60000);
    return r.exitCode == 0 ? r.out : "ERROR: " + r.err.trimmed();
}

// Returns the uuids in row order, as stored in each list item's whatsThis.
QStringList rowUuids(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->whatsThis();
    return out;
}

// Returns null when the row's item widget is not an OCRItemWidget; callers dereference it
// directly.
OCRItemWidget *row(QListWidget *list, int i) { return qobject_cast<OCRItemWidget *>(list->itemWidget(list->item(i))); }
} // namespace

class TestTrainingOcrDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sampleTreeAndTemplateRows();
    void groupNodeShowsEmptyImage();
    void stepsStayInsideGroup();
    void rectangleToolNeedsSample();
    void addTemplateAndRelabel();
    void deleteAndTicks();
    void closePrompt_data();
    void closePrompt();
    void closePromptDialogGone();
    void regionsStayPerSample();
    void resizeZones_data();
    void resizeZones();
    void dragOnCornerGrows();

private:
    // Takes the top-level index as the group and the child index within that group, with no bounds
    // check.
    QTreeWidgetItem *sampleItem(int group, int child) const
    {
        return m_dialog->sampleTree()->topLevelItem(group)->child(child);
    }
    void click(QTreeWidgetItem *item)
    {
        // The current item is set before the signal is emitted, so handlers and later checks of
        // currentItem see the same row a real click would select.
        m_dialog->sampleTree()->setCurrentItem(item);
        emit m_dialog->sampleTree()->itemClicked(item, 0);
    }
    CanvasMouse mouse() const { return CanvasMouse{m_dialog->canvasPage()->canvas()}; }

    QTemporaryDir m_dir;
    // Owned so cleanup's reset deletes it; closePromptDialogGone releases it to delete the dialog
    // itself.
    std::unique_ptr<ZDOCRAnnotationDlg> m_dialog;
};

void TestTrainingOcrDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The data root sits inside the temporary folder, so files written during the tests go there.
    ZDConfig::instance()->setDataRootForTest(m_dir.filePath(QStringLiteral("data")));
    ZDConfig::instance()->setProgramFolderForTest(trainingtest::shippedProgramFolder());
}

void TestTrainingOcrDialog::init()
{
    // The caller's side of the contract.
    QVERIFY(OCRPicDataItemsManager::instance()->parseJson(groups()));
    QVERIFY(OCRTempletsItemsManager::instance()->parseJson(templets()));
    // Three samples in all: two in group 0 and one in group 1.
    QCOMPARE(OCRPicDataItemsManager::instance()->samples().size(), 3);
    TrainingContext::instance()->setTrainType(QStringLiteral("OCR_ANNOTATION"));
    // Cleared before loading so a failed test's cleanup cannot leave regions that add to this
    // test's.
    ROIGraphicsStore::instance()->clear();
    QVERIFY(ROIGraphicsStore::instance()->loadOCRSamples());
    m_dialog.reset(new ZDOCRAnnotationDlg(nullptr));
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestTrainingOcrDialog::cleanup()
{
    m_dialog.reset();
    ROIGraphicsStore::instance()->clear();
}

void TestTrainingOcrDialog::sampleTreeAndTemplateRows()
{
    const QVector<OCRPicDataItem> samples = OCRPicDataItemsManager::instance()->samples();
    QTreeWidget *tree = m_dialog->sampleTree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    // Group nodes carry their group index in whatsThis, and sample nodes carry the sample's
    // hashid.
    QCOMPARE(tree->topLevelItem(0)->whatsThis(0), QString::number(samples.at(0).groupIndex()));
    QCOMPARE(tree->topLevelItem(1)->whatsThis(0), QString::number(samples.at(2).groupIndex()));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->childCount(), 1);
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    QCOMPARE(sampleItem(0, 1)->whatsThis(0), samples.at(1).hashid());

    // The wide sample is bounded by the column with its aspect ratio; the small one is as it is.
    auto pixmapOf = [&](QTreeWidgetItem *item) {
        return qobject_cast<ImageItemWidget *>(tree->itemWidget(item, 0))->label()->pixmap(Qt::ReturnByValue).size();
    };
    const QSize wide = pixmapOf(sampleItem(0, 0));
    // Only bounds are checked, since the width depends on the column. The height is then checked
    // against the 60/900 ratio within one pixel of rounding, e.g. a width of 300 must give 20.
    QVERIFY2(wide.width() < 900 && wide.width() > 50, qPrintable(QString::number(wide.width())));
    QVERIFY(qAbs(wide.height() - wide.width() * 60 / 900) <= 1);
    QCOMPARE(pixmapOf(sampleItem(0, 1)), QSize(20, 10));

    QListWidget *list = m_dialog->templateList();
    const QVector<OCRTempletItem> items = OCRTempletsItemsManager::instance()->templets();
    QCOMPARE(rowUuids(list), (QStringList{items.at(0).uuid(), items.at(1).uuid()}));
    QCOMPARE(row(list, 0)->objectName(), items.at(0).uuid());
    QCOMPARE(row(list, 0)->text(), QStringLiteral("AB"));
    // The short template shows no image.
    QVERIFY(row(list, 1)->imageWidget()->label()->pixmap(Qt::ReturnByValue).isNull());
}

void TestTrainingOcrDialog::groupNodeShowsEmptyImage()
{
    click(sampleItem(0, 1));
    OCROperWidget *page = m_dialog->canvasPage();
    QCOMPARE(page->canvas()->imageItem()->image().size(), QSize(20, 10));
    // Clicking a group node still sets the page's current image, to the group's whatsThis, but
    // leaves the canvas with a null image.
    click(m_dialog->sampleTree()->topLevelItem(1));
    QCOMPARE(page->currentImage(), m_dialog->sampleTree()->topLevelItem(1)->whatsThis(0));
    QVERIFY(page->canvas()->imageItem()->image().isNull());
}

void TestTrainingOcrDialog::stepsStayInsideGroup()
{
    OCROperWidget *page = m_dialog->canvasPage();
    // No current item: nothing.
    emit page->prevImage();
    emit page->nextImage();
    QVERIFY(page->currentImage().isEmpty());

    click(sampleItem(0, 0));
    emit page->nextImage();
    QCOMPARE(m_dialog->sampleTree()->currentItem(), sampleItem(0, 1));
    QCOMPARE(page->currentImage(), sampleItem(0, 1)->whatsThis(0));
    // The last of its group, though another group follows.
    QTest::ignoreMessage(QtDebugMsg, "当前已是最后一个项，无后置项");
    emit page->nextImage();
    QCOMPARE(m_dialog->sampleTree()->currentItem(), sampleItem(0, 1));
    emit page->prevImage();
    QCOMPARE(page->currentImage(), sampleItem(0, 0)->whatsThis(0));
    QTest::ignoreMessage(QtDebugMsg, "当前已是第一个项，无前置项");
    emit page->prevImage();
    QCOMPARE(m_dialog->sampleTree()->currentItem(), sampleItem(0, 0));
}

void TestTrainingOcrDialog::rectangleToolNeedsSample()
{
    OCROperWidget *page = m_dialog->canvasPage();
    // Only the mouse and rectangle tools are offered here; the polygon button is hidden.
    QVERIFY(page->toolButton("toolButtonPolygon")->isHidden());
    QVERIFY(!page->toolButton("toolButtonMouse")->isHidden());
    const QString before = page->toolButton("toolButtonRect")->styleSheet();
    QVERIFY(before.contains("background-color: transparent;"));
    page->toolButton("toolButtonRect")->click();
    // With no sample shown, the rectangle tool neither takes its active style nor sets a shape on
    // the region kit.
    QCOMPARE(page->toolButton("toolButtonRect")->styleSheet(), before);
    QVERIFY(page->canvas()->imageItem()->roiKit()->shapeName().isEmpty());

    // 1:1 with no sample: an empty image.
    page->toolButton("toolButtonOriSize")->click();
    QVERIFY(page->canvas()->imageItem()->image().isNull());

    click(sampleItem(0, 0));
    page->toolButton("toolButtonRect")->click();
    // Once a sample is shown the tool activates, and the mouse tool returns to its transparent
    // style.
    QVERIFY(page->toolButton("toolButtonRect")->styleSheet().contains("rgb(12, 52, 132)"));
    QVERIFY(page->toolButton("toolButtonMouse")->styleSheet().contains("background-color: transparent;"));
    QCOMPARE(page->canvas()->imageItem()->roiKit()->shapeName(), QStringLiteral("rect"));
    page->toolButton("toolButtonOriSize")->click();
    QCOMPARE(page->canvas()->imageItem()->image().size(), QSize(900, 60));
}

void TestTrainingOcrDialog::addTemplateAndRelabel()
{
    click(sampleItem(0, 0));
    OCROperWidget *page = m_dialog->canvasPage();
    page->toolButton("toolButtonRect")->click();
    const CanvasMouse m = mouse();
    m.drag({100, 10}, {160, 40});
    QCOMPARE(m.regionCount(), 1);
    // Back to the mouse tool, so the right click below opens the menu instead of drawing.
    page->toolButton("toolButtonMouse")->click();

    // Armed before the context menu's Add action opens the new-template dialog; the dialog is
    // filled with "NEW" and accepted.
    widgettest::whenModal<ZDAddOCRDialog>([](ZDAddOCRDialog *dialog) {
        dialog->row()->lineEdit()->setText("NEW");
        dialog->accept();
    });
    // The context menu is a popup. 50 ms later this handler finds the active popup, closes it and
    // triggers the action whose text is the translated Add. If no popup is open it does nothing,
    // and the QTRY_COMPARE below then runs out of time.
    QTimer::singleShot(50, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menu->close();
        for (QAction *action : menu->actions())
            if (action->text() == translateText("#IDS_Add"))
                action->trigger();
    });
    // (130, 25) is the centre of the region drawn from (100, 10) to (160, 40), mapped from image
    // pixels into the viewport.
    const QPoint vp = m.at({130, 25});
    QContextMenuEvent event(QContextMenuEvent::Mouse, vp, m.viewport()->mapToGlobal(vp));
    QApplication::sendEvent(m.viewport(), &event);
    QTRY_COMPARE(m_dialog->templateList()->count(), 3);

    const OCRTempletItem added = OCRTempletsItemsManager::instance()->templets().last();
    QCOMPARE(added.label(), QStringLiteral("NEW"));
    QCOMPARE(m_dialog->templateList()->item(2)->whatsThis(), added.uuid());
    ZDGraphicsROIBase *region = page->canvas()->imageItem()->roiKit()->currentList().at(0);
    // The new template and the drawn region share one region uuid, which links the row to the
    // region it was cut from.
    QCOMPARE(region->roiUUID(), added.roiUUID());
    // Editing the row's text renames the region it was cut from.
    row(m_dialog->templateList(), 2)->lineEdit()->setText("RENAMED");
    QCOMPARE(region->roiText(), QStringLiteral("RENAMED"));
    QCOMPARE(OCRTempletsItemsManager::instance()->templetByUuid(added.uuid()).label(), QStringLiteral("RENAMED"));
}

void TestTrainingOcrDialog::deleteAndTicks()
{
    QListWidget *list = m_dialog->templateList();
    // aboutToShow is called directly, as the menu would emit it, to refresh which select action is
    // visible.
    m_dialog->templateMenu()->aboutToShow();
    QVERIFY(m_dialog->selectAllAction()->isVisible() && !m_dialog->unselectAllAction()->isVisible());
    // No ticks and no current row: nothing goes.
    list->setCurrentItem(nullptr);
    m_dialog->deleteAction()->trigger();
    QCOMPARE(list->count(), 2);

    // With nothing ticked, select all ticks every row.
    m_dialog->selectAllAction()->trigger();
    QVERIFY(row(list, 0)->isChecked() && row(list, 1)->isChecked());
    emit m_dialog->templateMenu()->aboutToShow();
    QVERIFY(!m_dialog->selectAllAction()->isVisible() && m_dialog->unselectAllAction()->isVisible());
    // Every row ticked: select all unticks them all.
    m_dialog->selectAllAction()->trigger();
    QVERIFY(!row(list, 0)->isChecked() && !row(list, 1)->isChecked());

    // The current row alone when none is ticked; the ticked ones otherwise.
    const QVector<OCRTempletItem> items = OCRTempletsItemsManager::instance()->templets();
    list->setCurrentRow(1);
    m_dialog->deleteAction()->trigger();
    QCOMPARE(rowUuids(list), QStringList{items.at(0).uuid()});
    row(list, 0)->setChecked(true);
    m_dialog->deleteAction()->trigger();
    QCOMPARE(list->count(), 0);
    QVERIFY(OCRTempletsItemsManager::instance()->templets().isEmpty());
    emit m_dialog->templateMenu()->aboutToShow(); // an empty list counts as all ticked
    QVERIFY(!m_dialog->selectAllAction()->isVisible());
}

void TestTrainingOcrDialog::closePrompt_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestTrainingOcrDialog::closePrompt()
{
    QFETCH(bool, ok);
    // Nothing has been returned before the dialog closes.
    QCOMPARE(m_dialog->templatesJson(), QByteArray());
    // The template label is changed in the dialog: the hash goes back recomputed.
    row(m_dialog->templateList(), 0)->lineEdit()->setText("CD");
    // Either answer closes the dialog and fills templatesJson with both templates; only isSaved
    // follows the answer.
    widgettest::whenModal<NMessageBox>([ok](NMessageBox *box) { (ok ? box->okButton() : box->cancelButton())->click(); });
    // Called by name as the close button would call it; invokeMethod returns false if no such slot
    // exists.
    QVERIFY(QMetaObject::invokeMethod(m_dialog.get(), "onBtnMenu_Close_Clicked"));
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->isSaved(), ok);
    // The first label is now "CD", and its hash must match the new label.
    QCOMPARE(pythonTemplates(m_dialog->templatesJson()), QByteArray("CD,short"));
}

// The dialog deleted while its close question is open: nothing of it is touched afterwards (the
// question, which has no parent, is answered OK all the same).
void TestTrainingOcrDialog::closePromptDialogGone()
{
    // Released so the unique_ptr cannot delete the dialog a second time after the question's
    // handler deletes it.
    ZDOCRAnnotationDlg *dialog = m_dialog.release();
    // Becomes null once the dialog is deleted, which the test checks after the slot returns.
    const QPointer<ZDOCRAnnotationDlg> alive(dialog);
    widgettest::ModalDrop seen;
    // The dialog is deleted while the close question is modal; seen counts the modal dialogs met,
    // and one is expected.
    widgettest::dropWhileModal([dialog] { delete dialog; }, QString(), &seen);
    QVERIFY(QMetaObject::invokeMethod(dialog, "onBtnMenu_Close_Clicked"));
    QVERIFY(!alive);
    QCOMPARE(seen.dialogs, 1);
}

void TestTrainingOcrDialog::regionsStayPerSample()
{
    const CanvasMouse m = mouse();
    OCROperWidget *page = m_dialog->canvasPage();
    click(sampleItem(1, 0));
    QCOMPARE(m.regionCount(), 1); // the camera's rectangle
    click(sampleItem(0, 0));
    // The wide sample starts with no regions.
    QCOMPARE(m.regionCount(), 0);
    page->toolButton("toolButtonRect")->click();
    m.drag({100, 10}, {160, 40});
    QCOMPARE(m.regionCount(), 1);
    // The same sample again neither saves nor reloads: the drawing stays on the canvas only.
    page->showImage(sampleItem(0, 0)->whatsThis(0));
    QCOMPARE(m.regionCount(), 1);
    // Switching away and back keeps the drawing, so leaving a sample keeps its regions and
    // returning reloads them.
    click(sampleItem(1, 0));
    QCOMPARE(m.regionCount(), 1);
    click(sampleItem(0, 0));
    QCOMPARE(m.regionCount(), 1);
    click(sampleItem(0, 1));
    // The other sample of the same group does not share them.
    QCOMPARE(m.regionCount(), 0);
}

void TestTrainingOcrDialog::resizeZones_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("zone");
    // A 100 x 80 dialog with its 2-pixel border.
    QTest::newRow("top-left") << QPoint(0, 0) << 11;
    QTest::newRow("top-left inner") << QPoint(1, 1) << 11;
    QTest::newRow("interior corner") << QPoint(2, 2) << 22;
    QTest::newRow("top") << QPoint(50, 1) << 12;
    QTest::newRow("top-right") << QPoint(99, 0) << 13;
    QTest::newRow("left") << QPoint(0, 40) << 21;
    QTest::newRow("right") << QPoint(98, 40) << 23;
    QTest::newRow("bottom-left") << QPoint(1, 79) << 31;
    QTest::newRow("bottom") << QPoint(50, 78) << 32;
    QTest::newRow("bottom-right") << QPoint(99, 79) << 33;
    QTest::newRow("inside bottom-right") << QPoint(97, 77) << 22;
}

void TestTrainingOcrDialog::resizeZones()
{
    QFETCH(QPoint, pos);
    QFETCH(int, zone);
    QCOMPARE(ZDOCRAnnotationDlg::resizeZone(pos, QSize(100, 80)), zone);
}

void TestTrainingOcrDialog::dragOnCornerGrows()
{
    ZDOCRAnnotationDlg *dialog = m_dialog.get();
    // The minimum size stays below the grown size, so the drag is not clamped.
    dialog->setMinimumSize(200, 150);
    dialog->setGeometry(50, 40, 400, 300);
    const QRect start = dialog->geometry();
    // (399, 299) is the bottom-right pixel, which lies in zone 33.
    const QPoint corner(start.width() - 1, start.height() - 1);
    auto send = [&](QEvent::Type type, const QPoint &travel, Qt::MouseButtons held) {
        // The local and global positions move by the same travel, as a real drag would.
        QMouseEvent event(type, corner + travel, dialog->mapToGlobal(corner) + travel, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(dialog, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(30, 20), Qt::LeftButton);
    // The top-left stays put and the size grows by the travel, from 400 x 300 to 430 x 320.
    QCOMPARE(dialog->geometry(), QRect(start.topLeft(), start.size() + QSize(30, 20)));
    send(QEvent::MouseButtonRelease, QPoint(30, 20), Qt::NoButton);
    // Released: further moves change nothing.
    send(QEvent::MouseMove, QPoint(60, 60), Qt::NoButton);
    QCOMPARE(dialog->geometry().size(), start.size() + QSize(30, 20));
}

QTEST_MAIN(TestTrainingOcrDialog)
#include "tst_training_ocr_dialog.moc"
