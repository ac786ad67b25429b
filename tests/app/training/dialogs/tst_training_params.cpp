// The parameter editors made from "controls.json" and "pagesInfo.json" (fixture files and the
// shipped ones), the base-model selector against the simulated training service, and the
// training parameter dialog with its "param" file (read back by Python's json), offscreen.

#include "../project/TrainingFixture.h"
#include "../service/TrainingServiceFixture.h"
#include "FileSizeLimit.h"
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "training/ControlBaseWidget.h"
#include "training/ControlsConfig.h"
#include "training/ZDParamSettingDlg.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <optional>

using namespace trainingtest;

namespace {
// Controls made by intControl carry defaults for both types, those made by doubleControl and
// comboControl only for detection, which comboDefaultsPerTaskType relies on.
const QString kDetection = QStringLiteral("OBJECT_DETECTION");
const QString kClassification = QStringLiteral("IMAGE_CLASSIFICATION");

// A LineEdit control of int type with inclusive limits and one default for each task type. The
// caption is "cap_" plus the key, a text with no translation, so labelText shows it as it is.
QJsonObject intControl(const QString &id, const QString &key, int min, int max, int def)
{
    return QJsonObject{{"Id", id},           {"ControlType", "LineEdit"}, {"LineEditType", "int"},
                       {"ControlName", key}, {"Display", "cap_" + key},  {"MinValue", min},
                       {"MaxValue", max},    {"DefaultValue", QJsonObject{{kDetection, def}, {kClassification, def}}}};
}

// Like intControl but for doubles with precision 2, so typed text is cut to two decimals; the
// default is given for detection only.
QJsonObject doubleControl(const QString &id, const QString &key, double min, double max, double def)
{
    return QJsonObject{{"Id", id},           {"ControlType", "LineEdit"}, {"LineEditType", "double"},
                       {"ControlName", key}, {"Display", "cap_" + key},  {"MinValue", min},
                       {"MaxValue", max},    {"Precision", 2},
                       {"DefaultValue", QJsonObject{{kDetection, def}}}};
}

// A row with a checkbox stored under key + "Checked" and a text stored under key, ticked by
// default.
QJsonObject augControl(const QString &id, const QString &key, const QString &text)
{
    return QJsonObject{{"Id", id},           {"ControlType", "DataAugmentationParamWidget"},
                       {"CheckBoxName", key + "Checked"}, {"LineEditName", key},
                       {"Display", "cap_" + key}, {"DefaultChecked", true}, {"DefaultText", text}};
}

// Texts and values are split on '|' and paired by position, so "a", "b", "c" carry 10, 20, 30; the
// default index 2 selects "c" and writes 30. Items and default exist only for detection.
QJsonObject comboControl(const QString &id, const QString &key)
{
    return QJsonObject{{"Id", id},
                       {"ControlType", "ComboBox"},
                       {"ControlName", key},
                       {"Display", "cap_" + key},
                       {"ComboBoxItems", QJsonObject{{kDetection, QJsonObject{{"text", "a|b|c"}, {"value", "10|20|30"}}}}},
                       {"DefaultValue", QJsonObject{{kDetection, 2}}}};
}

// Reads toasts on mainFrame, which is m_main during these tests; init deletes earlier ones.
QStringList toasts()
{
    QStringList texts;
    for (ToastLabel *toast : mainFrame->findChildren<ToastLabel *>())
        texts << toast->text();
    return texts;
}
} // namespace

class TestTrainingParams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void controlsReader_data();
    void controlsReader();
    void comboDefaultsPerTaskType();
    void pagesFirstWinsAndMissingIds();
    void shippedConfiguration();
    void intEditor_data();
    void intEditor();
    void doubleEditor_data();
    void doubleEditor();
    void augmentationRow_data();
    void augmentationRow();
    void readValueTakesOwnKeys();

    void baseModelsKeepStoredModel_data();
    void baseModelsKeepStoredModel();
    void baseModelsFailedReply();
    void baseModelsEditorGoesFirst();

    void dialogGrid_data();
    void dialogGrid();
    void dialogLocalRoundTrip();
    void dialogReportsFirstInvalidOnly();
    void dialogMissingParamOpensWithDefaults();
    void dialogFailedSaveStaysOpen_data();
    void dialogFailedSaveStaysOpen();

private:
    // Writes the two files into a fresh program folder and makes both sets read them.
    void useConfiguration(const QJsonArray &controls, const QJsonArray &pages);
    QString paramPath() const { return TrainingContext::instance()->paramFilePath(); }

    QTemporaryDir m_dir;
    // Serves as the main frame, so toasts raised with no dialog of their own land here.
    QWidget m_main;
    // Counter behind a new cfg folder for each configuration, so a reload never reads files from
    // an earlier test.
    int m_programs = 0;
};

void TestTrainingParams::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ZDConfig::instance()->setDataRootForTest(m_dir.filePath(QStringLiteral("data")));
    openProject(m_dir.path(), QStringLiteral("proj"), kDetection);
    mainFrame = &m_main;
}

void TestTrainingParams::init()
{
    // The service fixture points the context and the data root at folders of its own.
    ZDConfig::instance()->setDataRootForTest(m_dir.filePath(QStringLiteral("data")));
    openProject(m_dir.path(), QStringLiteral("proj"), kDetection);
    // Each test starts with no param file, so a dialog opens with defaults unless the test writes
    // one.
    QFile::remove(paramPath());
    qDeleteAll(m_main.findChildren<ToastLabel *>());
}

void TestTrainingParams::cleanupTestCase()
{
    mainFrame = nullptr;
    fileDialogCalls() = FileDialogCalls::standard();
    ZDConfig::instance()->setProgramFolderForTest(QString());
}

// The first call returns the program folder and the second adds the pages file under the same
// root. Both sets are reloaded because they keep what they read until reload.
void TestTrainingParams::useConfiguration(const QJsonArray &controls, const QJsonArray &pages)
{
    const QString root = m_dir.filePath(QStringLiteral("cfg%1").arg(++m_programs));
    const QString folder = programFolderWith(root, QStringLiteral("controls.json"), QJsonDocument(controls).toJson());
    programFolderWith(root, QStringLiteral("pagesInfo.json"), QJsonDocument(pages).toJson());
    ZDConfig::instance()->setProgramFolderForTest(folder);
    ControlsAttrSet::instance()->reload();
    PageItemIdSet::instance()->reload();
}

void TestTrainingParams::controlsReader_data()
{
    // Each row gives one control with id "x" and the class of the editor expected for it; a
    // control missing one of the fields its type needs is dropped, and no editor is made.
    QTest::addColumn<QJsonObject>("control");
    QTest::addColumn<QString>("kind"); // the editor made for id "x", "" when none

    QJsonObject splitCounts = comboControl("x", "k");
    splitCounts["ComboBoxItems"] = QJsonObject{{kDetection, QJsonObject{{"text", "a|b"}, {"value", "1|2|3"}}}};
    QJsonObject itemWithoutValue = comboControl("x", "k");
    itemWithoutValue["ComboBoxItems"] = QJsonObject{{kDetection, QJsonObject{{"text", "a"}}}};
    QJsonObject comboNoDefault = comboControl("x", "k");
    comboNoDefault.remove("DefaultValue");
    QJsonObject intNoMin = intControl("x", "k", 1, 9, 3);
    intNoMin.remove("MinValue");
    QJsonObject doubleNoPrecision = doubleControl("x", "k", 0, 1, 0.5);
    doubleNoPrecision.remove("Precision");
    // A text line edit is accepted without limits, unlike int and double ones.
    QJsonObject otherLineType = intControl("x", "k", 1, 9, 3);
    otherLineType["LineEditType"] = "text";
    otherLineType.remove("MinValue");
    QJsonObject augNoText = augControl("x", "k", "1,2,3,4");
    augNoText.remove("DefaultText");
    QJsonObject unknownType = intControl("x", "k", 1, 9, 3);
    unknownType["ControlType"] = "Slider";

    QTest::newRow("combo") << comboControl("x", "k") << "ComboBoxWidget";
    QTest::newRow("combo text and value counts differ") << splitCounts << "";
    QTest::newRow("combo item without value") << itemWithoutValue << "";
    QTest::newRow("combo without DefaultValue") << comboNoDefault << "";
    QTest::newRow("int") << intControl("x", "k", 1, 9, 3) << "LineEditWidget";
    QTest::newRow("int without MinValue") << intNoMin << "";
    QTest::newRow("double") << doubleControl("x", "k", 0, 1, 0.5) << "LineEditWidget";
    QTest::newRow("double without Precision") << doubleNoPrecision << "";
    QTest::newRow("other line type needs no limits") << otherLineType << "LineEditWidget";
    QTest::newRow("augmentation row") << augControl("x", "k", "1,2,3,4") << "DataAugmentationParamWidget";
    QTest::newRow("augmentation row without DefaultText") << augNoText << "";
    QTest::newRow("unknown type") << unknownType << "";
}

void TestTrainingParams::controlsReader()
{
    QFETCH(QJsonObject, control);
    QFETCH(QString, kind);
    // Elements that are no control around it change nothing.
    useConfiguration(QJsonArray{42, QJsonObject{{"Id", "lonely"}}, control}, QJsonArray{});
    std::unique_ptr<ControlBaseWidget> widget(ControlBaseWidgetFactory::create(QStringLiteral("x"), nullptr));
    // Compared by the moc class name, so the factory has to create exactly the expected editor
    // type.
    QCOMPARE(widget ? QString::fromLatin1(widget->metaObject()->className()) : QString(), kind);
    if (widget)
        QCOMPARE(widget->controlType, control.value("ControlType").toString());
    else
        QVERIFY(ControlsAttrSet::instance()->attr(QStringLiteral("x")).controlType.isEmpty());
}

void TestTrainingParams::comboDefaultsPerTaskType()
{
    useConfiguration(QJsonArray{comboControl("c", "choice")}, QJsonArray{});
    std::unique_ptr<ComboBoxWidget> detection(
        static_cast<ComboBoxWidget *>(ControlBaseWidgetFactory::create(QStringLiteral("c"), nullptr)));
    // For detection the box has the three items and starts on "c", the default index 2, writing
    // its value 30 under the control's key, which is also the widget's whatsThis.
    QCOMPARE(detection->comboBox()->count(), 3);
    QCOMPARE(detection->comboBox()->currentText(), QStringLiteral("c"));
    QCOMPARE(detection->whatsThis(), QStringLiteral("choice"));
    QJsonObject written;
    detection->writeValue(written);
    QCOMPARE(written, (QJsonObject{{"choice", 30}}));

    // No item group and no default for this type: an empty box that writes nothing.
    TrainingContext::instance()->setTrainType(kClassification);
    std::unique_ptr<ComboBoxWidget> classification(
        static_cast<ComboBoxWidget *>(ControlBaseWidgetFactory::create(QStringLiteral("c"), nullptr)));
    // With neither items nor default for classification the box is empty, has no current item and
    // writeValue adds no key.
    QCOMPARE(classification->comboBox()->count(), 0);
    QCOMPARE(classification->comboBox()->currentIndex(), -1);
    written = QJsonObject();
    classification->writeValue(written);
    QVERIFY(written.isEmpty());
}

void TestTrainingParams::pagesFirstWinsAndMissingIds()
{
    // Ids that are not strings (7) and entries that are not objects are skipped, and only the
    // first entry for a page counts, so the later "b" entry is ignored. An unknown id such as
    // "ghost" stays in the list, but the dialog makes no editor for it.
    const QJsonArray pages{QJsonObject{{"page", "ParamSettingDialog"}, {"id", QJsonArray{"a", 7, "ghost", "b"}}},
                           "not a page",
                           QJsonObject{{"page", "ParamSettingDialog"}, {"id", QJsonArray{"b"}}}};
    useConfiguration(QJsonArray{intControl("a", "ka", 1, 9, 1), intControl("b", "kb", 1, 9, 2)}, pages);
    QCOMPARE(PageItemIdSet::instance()->itemIds(QStringLiteral("ParamSettingDialog")),
             (QStringList{"a", "ghost", "b"}));
    QVERIFY(PageItemIdSet::instance()->itemIds(QStringLiteral("Nothing")).isEmpty());
    ZDParamSettingDlg dialog;
    QStringList keys;
    for (ControlBaseWidget *widget : dialog.paramWidgets())
        keys << widget->whatsThis();
    QCOMPARE(keys, (QStringList{"ka", "kb"}));
}

void TestTrainingParams::shippedConfiguration()
{
    // The shipped program folder is read in place of a generated one, so the check covers the
    // files that come with the program.
    ZDConfig::instance()->setProgramFolderForTest(shippedProgramFolder());
    ControlsAttrSet::instance()->reload();
    PageItemIdSet::instance()->reload();
    TextMap english;
    TextMap chinese;
    const QString i18n = shippedProgramFolder() + QStringLiteral("/models/resources/i18n/");
    QVERIFY(ZDI18nUtil::readLanguageFile(i18n + "en.xml", english));
    QVERIFY(ZDI18nUtil::readLanguageFile(i18n + "zh_cn.xml", chinese));

    // The caption keys as written in the file (the set holds them translated).
    QFile file(shippedProgramFolder() + QStringLiteral("/models/trainingsetting/controls.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList captionKeys;
    for (const QJsonValue &control : QJsonDocument::fromJson(file.readAll()).array()) {
        captionKeys << control["Display"].toString();
        for (const QJsonValue &group : control["ComboBoxItems"].toObject())
            captionKeys << group["text"].toString().split('|');
    }
    for (const QString &key : qAsConst(captionKeys)) {
        QVERIFY2(english.contains(key), qPrintable(key));
        QVERIFY2(chinese.contains(key), qPrintable(key));
    }

    // The same checks run for each of the three task types, since defaults and combo items are
    // chosen per type.
    for (const QString &type : {kClassification, kDetection, QStringLiteral("ROTATED_OBJ_DETECTION")}) {
        TrainingContext::instance()->setTrainType(type);
        QJsonObject values;
        for (const QString &id : PageItemIdSet::instance()->itemIds(QStringLiteral("ParamSettingDialog"))) {
            std::unique_ptr<ControlBaseWidget> widget(ControlBaseWidgetFactory::create(id, nullptr));
            QVERIFY2(widget, qPrintable(id));
            QVERIFY2(widget->isValid(), qPrintable(id));
            widget->writeValue(values);
        }
        // Every key the start request reads, with the defaults of a new project.
        QCOMPARE(values, (QJsonObject{{"trainRound", 300}, {"trainRate", 0.01}, {"width", 640}, {"height", 640},
                                      {"batchSize", 8}, {"trainModel", 0}}));
        const QStringList rows = PageItemIdSet::instance()->itemIds(QStringLiteral("DataAugmentationDialog"));
        QCOMPARE(rows.size(), 6);
        values = QJsonObject();
        for (const QString &id : rows) {
            std::unique_ptr<DataAugmentationParamWidget> widget(
                dynamic_cast<DataAugmentationParamWidget *>(ControlBaseWidgetFactory::create(id, nullptr)));
            QVERIFY2(widget && widget->isValid(), qPrintable(id));
            // The third comma-separated part of each row's default text has to be non-zero.
            QVERIFY2(widget->lineEdit()->text().split(',').at(2).toDouble() != 0, qPrintable(id));
            widget->writeValue(values);
        }
        for (const char *key : {"trainType", "rotation", "affine", "brightness", "contrast", "noise"}) {
            QVERIFY2(values.value(key).isString(), key);
            QVERIFY2(values.value(QLatin1String(key) + "Checked").isBool(), key);
        }
    }
}

// Limits 1 to 100 with default 10: text outside them is set back to "10", the text the editor
// held, while the limits themselves are accepted.
void TestTrainingParams::intEditor_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("written");
    QTest::newRow("below the minimum is set back") << "0" << "10" << true << 10;
    QTest::newRow("above the maximum is set back") << "101" << "10" << true << 10;
    QTest::newRow("in range") << "50" << "50" << true << 50;
    QTest::newRow("limits are inclusive") << "100" << "100" << true << 100;
    // Empty text stays empty and is invalid, but writeValue still writes the minimum, 1.
    QTest::newRow("empty takes the minimum") << "" << "" << false << 1;
}

void TestTrainingParams::intEditor()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, valid);
    QFETCH(int, written);
    useConfiguration(QJsonArray{intControl("n", "rounds", 1, 100, 10)}, QJsonArray{});
    std::unique_ptr<LineEditWidget> editor(
        static_cast<LineEditWidget *>(ControlBaseWidgetFactory::create(QStringLiteral("n"), nullptr)));
    QCOMPARE(editor->lineEdit()->text(), QStringLiteral("10"));
    editor->lineEdit()->setText(typed);
    QCOMPARE(editor->lineEdit()->text(), shown);
    QCOMPARE(editor->isValid(), valid);
    QJsonObject values;
    editor->writeValue(values);
    QCOMPARE(values, (QJsonObject{{"rounds", written}}));
    QCOMPARE(editor->labelText(), QStringLiteral("cap_rounds"));
}

// With precision 2 "1.2345" becomes "1.23" and ".5" becomes "0.5"; text with two points, or above
// the maximum, is set back to "0.5", the text the editor held.
void TestTrainingParams::doubleEditor_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("valid");
    QTest::newRow("cut to the precision") << 0.0 << 10.0 << "1.2345" << "1.23" << true;
    QTest::newRow("leading point is set back") << 0.0 << 10.0 << ".5" << "0.5" << true;
    QTest::newRow("two points are set back") << 0.0 << 10.0 << "1.2.3" << "0.5" << true;
    QTest::newRow("out of range is set back") << 0.0 << 10.0 << "12.5" << "0.5" << true;
    QTest::newRow("zero inside the limits") << -1.0 << 1.0 << "0.0" << "0.0" << true;
    // "0.0" is shown in both zero cases, but is valid only when the minimum is below zero.
    QTest::newRow("zero at the minimum") << 0.0 << 1.0 << "0.0" << "0.0" << false;
    QTest::newRow("empty") << 0.0 << 1.0 << "" << "" << false;
}

void TestTrainingParams::doubleEditor()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, valid);
    useConfiguration(QJsonArray{doubleControl("d", "rate", min, max, 0.5)}, QJsonArray{});
    std::unique_ptr<LineEditWidget> editor(
        static_cast<LineEditWidget *>(ControlBaseWidgetFactory::create(QStringLiteral("d"), nullptr)));
    editor->lineEdit()->setText(typed);
    QCOMPARE(editor->lineEdit()->text(), shown);
    QCOMPARE(editor->isValid(), valid);
}

void TestTrainingParams::augmentationRow_data()
{
    // A row is valid only with exactly four non-empty comma-separated parts; signs and decimals
    // are accepted.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("four parts") << "1,2,3,4" << true;
    QTest::newRow("decimals and signs") << "-0.5,0.5,0.25,3" << true;
    QTest::newRow("empty part") << "1,2,,4" << false;
    QTest::newRow("three parts") << "1,2,3" << false;
    QTest::newRow("five parts") << "1,2,3,4,5" << false;
}

void TestTrainingParams::augmentationRow()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // The default "9,9,9,9" is replaced by the text under test, so validity depends only on that
    // text.
    useConfiguration(QJsonArray{augControl("r", "noise", "9,9,9,9")}, QJsonArray{});
    std::unique_ptr<DataAugmentationParamWidget> row(
        static_cast<DataAugmentationParamWidget *>(ControlBaseWidgetFactory::create(QStringLiteral("r"), nullptr)));
    row->lineEdit()->setText(text);
    QCOMPARE(row->isValid(), valid);
    QCOMPARE(row->labelText(), QStringLiteral("cap_noise"));
}

void TestTrainingParams::readValueTakesOwnKeys()
{
    useConfiguration(QJsonArray{intControl("i", "rounds", 1, 100, 10), doubleControl("d", "rate", 0, 1, 0.5),
                                comboControl("c", "choice"), augControl("a", "noise", "1,1,1,1")},
                     QJsonArray{});
    // Besides each editor's own keys the object holds unrelated keys, a key that only starts with
    // one ("roundsX") and trainType; the written result shows each editor took only its own keys.
    const QJsonObject stored{{"rounds", 42},  {"rate", 0.25},   {"choice", 20},     {"noise", "5,6,7,8"},
                             {"noiseChecked", false}, {"other", 99}, {"roundsX", 7}, {"trainType", "cloud"}};
    QJsonObject written;
    for (const char *id : {"i", "d", "c", "a"}) {
        std::unique_ptr<ControlBaseWidget> widget(ControlBaseWidgetFactory::create(QLatin1String(id), nullptr));
        widget->readValue(stored);
        widget->writeValue(written);
    }
    QCOMPARE(written, (QJsonObject{{"rounds", 42}, {"rate", 0.25}, {"choice", 20}, {"noise", "5,6,7,8"},
                                   {"noiseChecked", false}}));

    // Keys of others change nothing.
    std::unique_ptr<LineEditWidget> editor(
        static_cast<LineEditWidget *>(ControlBaseWidgetFactory::create(QStringLiteral("i"), nullptr)));
    // An object without the editor's key leaves the default 10 in place.
    editor->readValue(QJsonObject{{"other", 5}});
    QCOMPARE(editor->lineEdit()->text(), QStringLiteral("10"));
}

// The reply comes after the stored values were read, as when the dialog opens.
void TestTrainingParams::baseModelsKeepStoredModel_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QJsonObject>("written");
    // The list holds display names and model ids; the box shows the names and writes the chosen id
    // under trainModel.
    const QByteArray two = R"({"model_list":[{"name":"yolo-s","model_id":5},{"name":"yolo-m","model_id":9}]})";
    QTest::newRow("stored model kept") << two << QJsonObject{{"trainModel", 9}} << QStringList{"yolo-s", "yolo-m"}
                                       << "yolo-m" << QJsonObject{{"trainModel", 9}};
    // A stored id that is not in the list falls back to the first entry, yolo-s, and writes its id
    // 5.
    QTest::newRow("stored model not listed: the first") << two << QJsonObject{{"trainModel", 77}}
                                                        << QStringList{"yolo-s", "yolo-m"} << "yolo-s"
                                                        << QJsonObject{{"trainModel", 5}};
    QTest::newRow("nothing stored: the first") << two << QJsonObject{} << QStringList{"yolo-s", "yolo-m"} << "yolo-s"
                                               << QJsonObject{{"trainModel", 5}};
    // With an empty list nothing is shown or selected and no key is written, even with a stored
    // trainModel.
    QTest::newRow("empty list writes no key") << QByteArray(R"({"model_list":[]})") << QJsonObject{{"trainModel", 0}}
                                              << QStringList{} << "" << QJsonObject{};
}

void TestTrainingParams::baseModelsKeepStoredModel()
{
    QFETCH(QByteArray, list);
    QFETCH(QJsonObject, stored);
    QFETCH(QStringList, entries);
    QFETCH(QString, current);
    QFETCH(QJsonObject, written);
    servicetest::Fixture service;
    // The service fixture sets its own folders and simulated service; the control set is reloaded
    // so the shipped trainModel control is read from them.
    QVERIFY(service.setUp(shippedProgramFolder()));
    ControlsAttrSet::instance()->reload();
    service.service->setModelListJson(list);
    // The 200 ms delay makes readValue below come before the reply, as when the dialog opens.
    service.service->setDelay(QStringLiteral("/python/process/task/model_list"), 200);

    auto *combo = static_cast<ComboBoxWidget *>(
        ControlBaseWidgetFactory::create(QStringLiteral("ParamSetting_trainModel"), nullptr));
    std::unique_ptr<ComboBoxWidget> owner(combo);
    // The editor starts its model list request on a thread when created; the QPointer becomes null
    // once that thread is deleted.
    QPointer<QThread> thread = combo->modelListThread();
    QVERIFY(thread);
    combo->readValue(stored);
    QVERIFY(service.service->waitForRequests(QStringLiteral("/python/process/task/model_list"), 1));
    // The thread and its call are gone once the result was handled.
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 10000);
    QStringList shown;
    for (int i = 0; i < combo->comboBox()->count(); ++i)
        shown << combo->comboBox()->itemText(i);
    QCOMPARE(shown, entries);
    QCOMPARE(combo->comboBox()->currentText(), current);
    QVERIFY(combo->comboBox()->isEnabled());
    QJsonObject values;
    combo->writeValue(values);
    QCOMPARE(values, written);
}

void TestTrainingParams::baseModelsFailedReply()
{
    servicetest::Fixture service;
    QVERIFY(service.setUp(shippedProgramFolder()));
    ControlsAttrSet::instance()->reload();
    simtraining::Reply failure;
    // A 500 envelope makes the request fail; the box then holds only the default model entry,
    // value 0, and selects it.
    failure.body = simtraining::envelope(500, QStringLiteral("no models"));
    service.service->scriptAlways(QStringLiteral("/python/process/task/model_list"), failure);
    std::unique_ptr<ComboBoxWidget> combo(static_cast<ComboBoxWidget *>(
        ControlBaseWidgetFactory::create(QStringLiteral("ParamSetting_trainModel"), nullptr)));
    QPointer<QThread> thread = combo->modelListThread();
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 10000);
    QCOMPARE(combo->comboBox()->count(), 1);
    QCOMPARE(combo->comboBox()->currentIndex(), 0);
    QCOMPARE(combo->items(), (QList<QPair<QString, int>>{{translateText("#IDS_Training_Param_Default_Model"), 0}}));
}

void TestTrainingParams::baseModelsEditorGoesFirst()
{
    servicetest::Fixture service;
    QVERIFY(service.setUp(shippedProgramFolder()));
    // The program's two-minute bound on the request: only a thread ended at once comes in within
    // half of it.
    TrainingServiceTiming timing = trainingServiceTiming();
    // The fixture may shorten stallMs; this puts back the program's own value, so only a thread
    // that ends as soon as the editor goes finishes within half of it.
    timing.stallMs = TrainingServiceTiming().stallMs;
    setTrainingServiceTiming(timing);
    ControlsAttrSet::instance()->reload();
    simtraining::Reply silent;
    silent.silent = true;
    // The service never answers, so the thread can end only because the editor went.
    service.service->scriptAlways(QStringLiteral("/python/process/task/model_list"), silent);
    auto *combo = static_cast<ComboBoxWidget *>(
        ControlBaseWidgetFactory::create(QStringLiteral("ParamSetting_trainModel"), nullptr));
    QPointer<QThread> thread = combo->modelListThread();
    QVERIFY(service.service->waitForRequests(QStringLiteral("/python/process/task/model_list"), 1));
    QElapsedTimer clock;
    clock.start();
    // The editor is deleted as soon as the request has reached the service, and the clock measures
    // how long the thread stays afterwards.
    delete combo;
    // The request never answers: the thread still ends, without the editor waiting for it.
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), timing.stallMs / 2);
    QVERIFY2(clock.elapsed() < timing.stallMs / 2, qPrintable(QString::number(clock.elapsed())));
}

void TestTrainingParams::dialogGrid_data()
{
    QTest::addColumn<int>("editors");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // Eight editors fill 4 rows of 2 and nine fill 3 rows of 3.
    QTest::newRow("8 editors") << 8 << 4 << 2;
    QTest::newRow("9 editors") << 9 << 3 << 3;
}

void TestTrainingParams::dialogGrid()
{
    QFETCH(int, editors);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QJsonArray controls;
    QJsonArray ids;
    for (int i = 0; i < editors; ++i) {
        controls.append(intControl(QStringLiteral("e%1").arg(i), QStringLiteral("k%1").arg(i), 1, 9, 1));
        ids.append(QStringLiteral("e%1").arg(i));
    }
    useConfiguration(controls, QJsonArray{QJsonObject{{"page", "ParamSettingDialog"}, {"id", ids}}});
    ZDParamSettingDlg dialog;
    QCOMPARE(dialog.paramWidgets().size(), editors);
    QCOMPARE(dialog.paramLayout()->rowCount(), rows);
    QCOMPARE(dialog.paramLayout()->columnCount(), columns);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    dialog.paramLayout()->getItemPosition(dialog.paramLayout()->indexOf(dialog.paramWidgets().last()), &row,
                                          &column, &rowSpan, &columnSpan);
    // Editors fill each row before the next, so the last one sits at row (n-1)/columns and column
    // (n-1)%columns: for 8 that is row 3, column 1; for 9, row 2, column 2.
    QCOMPARE(row, (editors - 1) / columns);
    QCOMPARE(column, (editors - 1) % columns);
}

void TestTrainingParams::dialogLocalRoundTrip()
{
    useConfiguration(QJsonArray{intControl("a", "trainRound", 1, 500, 300), comboControl("c", "choice")},
                     QJsonArray{QJsonObject{{"page", "ParamSettingDialog"}, {"id", QJsonArray{"a", "c"}}}});
    // The stored object has a key no editor uses ("stale") and batchSize, which none of these
    // editors own; the saved file must lose both.
    writeBytes(paramPath(), QJsonDocument(QJsonObject{{"trainType", "local"}, {"trainRound", 12}, {"choice", 10},
                                                      {"modelPath", "/models/ü"}, {"modelDesc", "first"},
                                                      {"stale", 1}, {"batchSize", 8}})
                                .toJson());
    const QString chosen = m_dir.filePath(QStringLiteral("chosen"));
    fileDialogCalls().existingDirectory = [chosen](QWidget *, const QString &, const QString &) { return chosen; };
    {
        ZDParamSettingDlg dialog;
        // The stored trainType selects the local radio, and both radios are disabled.
        QVERIFY(dialog.localRadio()->isChecked());
        QVERIFY(!dialog.cloudRadio()->isChecked());
        QVERIFY(!dialog.localRadio()->isEnabled() && !dialog.cloudRadio()->isEnabled());
        QCOMPARE(dialog.modelDescEdit()->text(), QStringLiteral("first"));
        QCOMPARE(dialog.savePathEdit()->text(), QStringLiteral("/models/ü"));
        // The folder choice is stored at once, even when the dialog is then cancelled.
        dialog.findChild<QPushButton *>(QStringLiteral("selectPathBtn"))->click();
        // The folder choice goes to the setting trainResult in group training at once, and reject
        // leaves the param file untouched, stale key included.
        QCOMPARE(ZDSettings::instance()->value("trainResult", "training").toString(), chosen);
        dialog.reject();
    }
    QVERIFY(readBytes(paramPath()).contains("stale"));

    // The new dialog shows "/models/ü" from the param file although the setting now holds the
    // chosen folder, so the stored path comes first.
    ZDParamSettingDlg dialog;
    dialog.modelDescEdit()->setText(QStringLiteral("second"));
    QVERIFY(dialog.onConfirm());
    const QByteArray python = pythonJson(paramPath());
    QVERIFY2(!python.startsWith("ERROR"), python.constData());
    // Exactly the train type, the editors' keys and the two texts: old keys are not kept.
    QCOMPARE(QJsonDocument::fromJson(python).object(),
             (QJsonObject{{"trainType", "local"}, {"trainRound", 12}, {"choice", 10}, {"modelPath", "/models/ü"},
                          {"modelDesc", "second"}}));
}

void TestTrainingParams::dialogReportsFirstInvalidOnly()
{
    useConfiguration(QJsonArray{intControl("a", "ka", 1, 9, 1), intControl("b", "kb", 1, 9, 1),
                                intControl("c", "kc", 1, 9, 1)},
                     QJsonArray{QJsonObject{{"page", "ParamSettingDialog"}, {"id", QJsonArray{"a", "b", "c"}}}});
    ZDParamSettingDlg dialog;
    auto *second = static_cast<LineEditWidget *>(dialog.paramWidgets().at(1));
    auto *third = static_cast<LineEditWidget *>(dialog.paramWidgets().at(2));
    // The second and third editors are emptied, which makes both invalid.
    second->lineEdit()->clear();
    third->lineEdit()->clear();
    QVERIFY(!dialog.onConfirm());
    // Only the first invalid editor, kb, is named, and no param file is written.
    QCOMPARE(toasts(), QStringList{"cap_kb" + translateText("#ID_Training_Param_Setting_Error")});
    QVERIFY(!QFileInfo::exists(paramPath()));
}

void TestTrainingParams::dialogMissingParamOpensWithDefaults()
{
    useConfiguration(QJsonArray{intControl("a", "trainRound", 1, 500, 300), doubleControl("d", "trainRate", 0, 1, 0.01)},
                     QJsonArray{QJsonObject{{"page", "ParamSettingDialog"}, {"id", QJsonArray{"a", "d"}}}});
    ZDSettings::instance()->setValue(QStringLiteral("trainResult"), QStringLiteral("/saved/models"),
                                     QStringLiteral("training"));
    ZDParamSettingDlg dialog;
    // With no param file the cloud radio is selected, the description is empty and the save path
    // comes from the trainResult setting.
    QVERIFY(dialog.cloudRadio()->isChecked());
    QVERIFY(dialog.modelDescEdit()->text().isEmpty());
    QCOMPARE(dialog.savePathEdit()->text(), QStringLiteral("/saved/models"));
    QVERIFY(dialog.onConfirm());
    // Confirm then writes the editors' defaults with trainType cloud.
    QCOMPARE(QJsonDocument::fromJson(pythonJson(paramPath())).object(),
             (QJsonObject{{"trainType", "cloud"}, {"trainRound", 300}, {"trainRate", 0.01},
                          {"modelPath", "/saved/models"}, {"modelDesc", ""}}));
}

void TestTrainingParams::dialogFailedSaveStaysOpen_data()
{
    QTest::addColumn<bool>("folder"); // a folder at the path, else a size limit
    QTest::newRow("size limit") << false;
    QTest::newRow("folder at the path") << true;
}

// Save that cannot write "param" keeps the dialog open with what was entered, tells so over it
// naming the file, and leaves "param" as it was; a Save that lands then closes it.
void TestTrainingParams::dialogFailedSaveStaysOpen()
{
    QFETCH(bool, folder);
    useConfiguration(QJsonArray{intControl("a", "trainRound", 1, 500, 300)},
                     QJsonArray{QJsonObject{{"page", "ParamSettingDialog"}, {"id", QJsonArray{"a"}}}});
    // With a folder at the path, the content to keep is inside it; otherwise it is the param file,
    // and a size limit makes the write fail.
    const QString kept = folder ? paramPath() + "/kept" : paramPath();
    QVERIFY(writeBytes(kept, QJsonDocument(QJsonObject{{"trainType", "cloud"}, {"trainRound", 12}}).toJson()));
    const QByteArray before = readBytes(kept);

    ZDParamSettingDlg dialog;
    dialog.show();
    dialog.modelDescEdit()->setText(QStringLiteral("entered"));
    // Toasts are watched on the dialog itself here, since it stays open.
    widgettest::ToastsSeen seen(&dialog);
    {
        // The limit only holds for the first click and ends at the closing brace.
        std::optional<FileSizeLimit> limit;
        if (!folder)
            limit.emplace(64);
        dialog.okButton()->click();
    }
    QVERIFY(dialog.isVisible());
    // The dialog stays visible with result Rejected, the entered text is kept and the file is
    // unchanged.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(seen.take(), QStringList{fileFailureText("#IDS_Save_Failed", paramPath())});
    QCOMPARE(readBytes(kept), before);
    QCOMPARE(dialog.modelDescEdit()->text(), QStringLiteral("entered"));

    // Once the folder is removed, or the limit has ended, the next OK writes the file, closes the
    // dialog as Accepted and tells nothing.
    if (folder)
        QVERIFY(QDir(paramPath()).removeRecursively());
    dialog.okButton()->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(seen.take().isEmpty());
    QCOMPARE(QJsonDocument::fromJson(readBytes(paramPath())).object().value("modelDesc").toString(),
             QStringLiteral("entered"));
}

QTEST_MAIN(TestTrainingParams)
#include "tst_training_params.moc"
