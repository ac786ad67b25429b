// The local settings dialog and its rows: what each row shows for a stored value, what OK
// stores, the registry item, and the dialog's life when the main window runs it.
#include "DeepXml.h"
#include "FileSizeLimit.h"
#include "MainTestEnv.h"
#include "TestSupport.h"
#include "shell/MainFrame.h"
#include "shell/ZDLoaclSettingDlg.h"
#include "widgets/GuiHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <QtTest>

namespace {
// Writes the bytes and does nothing if the file cannot be opened. QFile closes on return, so the
// later readItems sees the full text.
void writeText(const QString &path, const char *text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}
} // namespace

// Covers ZDLoaclSettingDlg::readItems, the rows made by createLocalControl, and the dialog as
// MainFrame::localSetting runs it. The shared settings and registry file last across cases.
class TstLocalSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void shippedItemsAllInGroupDefault();
    void rows_data();
    void rows();
    void registryItemOnlyInRegistry();
    void unreadableItemListGivesNoRows();
    void roundTripThroughMainWindow();
    void notStoredIsTold_data();
    void notStoredIsTold();

private:
    // Built rows go to group "test", so they do not touch the shipped items in "default". The
    // label is always "IDS_OK", and the optional inputType ("int" below) limits what a line edit
    // takes.
    static ZDLocalCtrlInfo item(const QString &type, const QString &key, const QString &defaultValue = QString(),
                                const QStringList &values = {}, const QString &inputType = QString())
    {
        return ZDLocalCtrlInfo{type, inputType, QStringLiteral("IDS_OK"), QStringLiteral("test"), key, defaultValue, values};
    }
};

void TstLocalSettings::initTestCase()
{
    // Runs once before all cases. Later cases depend on the settings, English texts and FTP port
    // it sets.
    maintest::initShell();
}

void TstLocalSettings::shippedItemsAllInGroupDefault()
{
    // Start-up reads every item from group "default": the dialog must store them there too.
    const QList<ZDLocalCtrlInfo> items =
        ZDLoaclSettingDlg::readItems(ZDConfig::instance()->localSettingPath() + QStringLiteral("/localsetting.xml"));
    // The shipped item list must not be empty, or the loop below would prove nothing.
    QVERIFY(!items.isEmpty());
    for (const ZDLocalCtrlInfo &info : items) {
        QVERIFY2(info.ConfigGroup == QLatin1String("default"), qPrintable(info.ConfigNode));
        QVERIFY2(createLocalControl(info, nullptr) != nullptr, qPrintable(info.Type)); // a known type
    }
}

// What a user does to a row before OK.
enum class Edit { None, ClickCheckBox, ChooseEntry1, EmptyLineEdit, TypeLetters };
// These declarations let QFETCH carry the enum and the item struct through the data table.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(ZDLocalCtrlInfo)

void TstLocalSettings::rows_data()
{
    QTest::addColumn<ZDLocalCtrlInfo>("info");
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");

    const QStringList three{"IDS_OK", "IDS_Cancel", "IDS_Yes"};
    // With nothing stored the box shows checked. Saving untouched writes the empty text it read,
    // not "1".
    QTest::newRow("check box, nothing stored: checked, stores empty")
        << item("CheckBox", "cb") << QVariant() << Edit::None << "checked" << "";
    QTest::newRow("check box clicked off") << item("CheckBox", "cb") << QVariant("1") << Edit::ClickCheckBox << "checked" << "0";
    // A stored "0" shows unchecked, and one click stores "1".
    QTest::newRow("check box stored 0") << item("CheckBox", "cb") << QVariant("0") << Edit::ClickCheckBox << "unchecked" << "1";
    // "abc" is not an index, so entry 0 is shown, yet an untouched save keeps the stored "abc".
    QTest::newRow("combo, not a number: first entry, text kept")
        << item("ComboBox", "co", "", three) << QVariant("abc") << Edit::None << "0" << "abc";
    // Index 9 is past the three entries, so none is selected (-1) and "9" is kept.
    QTest::newRow("combo, index beyond the list: no entry, kept")
        << item("ComboBox", "co", "", three) << QVariant("9") << Edit::None << "-1" << "9";
    // The default "2" is used when nothing is stored; choosing entry 1 stores "1".
    QTest::newRow("combo, entry chosen: its index") << item("ComboBox", "co", "2", three) << QVariant() << Edit::ChooseEntry1 << "2" << "1";
    // An "int" field emptied by the user stores the last number it had, 45, not the default 30 or
    // empty text.
    QTest::newRow("int line edit emptied keeps the last number")
        << item("LineEdit", "le", "30", {}, "int") << QVariant("45") << Edit::EmptyLineEdit << "45" << "45";
    QTest::newRow("text line edit emptied stores empty")
        << item("LineEdit", "le", "x") << QVariant("abc") << Edit::EmptyLineEdit << "abc" << "";
    // Typed letters are refused by an "int" field, so "12" stays.
    QTest::newRow("int line edit refuses letters")
        << item("LineEdit", "le", "", {}, "int") << QVariant("12") << Edit::TypeLetters << "12" << "12";
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The "%USERDOWNLOAD%" default is expanded both in the field and in what gets stored.
    QTest::newRow("path placeholder becomes the download folder")
        << item("PathSelect", "pa", "%USERDOWNLOAD%") << QVariant() << Edit::None << downloads << downloads;
    // The stored value is written back unchanged on save.
    QTest::newRow("group heading with a key stores its value back")
        << item("GroupItem", "gr") << QVariant("kept") << Edit::None << "" << "kept";
}

void TstLocalSettings::rows()
{
    QFETCH(ZDLocalCtrlInfo, info);
    QFETCH(QVariant, stored);
    QFETCH(Edit, edit);
    QFETCH(QString, shown);
    QFETCH(QString, saved);

    ZDSettings *settings = ZDSettings::instance();
    // Clears what an earlier row saved, so each row starts from its own stored value or from
    // nothing.
    settings->remove(info.ConfigGroup, info.ConfigNode);
    if (stored.isValid())
        settings->setValue(info.ConfigNode, stored, info.ConfigGroup);

    QScopedPointer<ZDLocalCtrlBase> control(createLocalControl(info, nullptr));
    QVERIFY(control);
    // The kind of row is told by its first child editor: a check box, then a combo box, then a
    // line edit.
    if (auto *check = control->findChild<QCheckBox *>()) {
        QCOMPARE(check->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"), shown);
        if (edit == Edit::ClickCheckBox)
            check->click();
    } else if (auto *combo = control->findChild<QComboBox *>()) {
        QCOMPARE(QString::number(combo->currentIndex()), shown);
        if (edit == Edit::ChooseEntry1)
            combo->setCurrentIndex(1);
    } else if (auto *line = control->findChild<QLineEdit *>()) {
        QCOMPARE(line->text(), shown);
        if (edit == Edit::EmptyLineEdit)
            line->clear();
        if (edit == Edit::TypeLetters)
            QTest::keyClicks(line, QStringLiteral("ab"));
    }
    control->save();
    QCOMPARE(settings->value(info.ConfigNode, info.ConfigGroup).toString(), saved);
    // save() also publishes the value as the application property "localSetting_<key>", which must
    // match what was stored.
    QCOMPARE(qApp->property(("localSetting_" + info.ConfigNode).toUtf8().constData()).toString(), saved);
}

void TstLocalSettings::registryItemOnlyInRegistry()
{
    // HighDpiScalingEnable in group "default" is a registry item, so its stored "1" shows checked
    // over the item's default "0".
    ZDSettings::setRegistryValue(QStringLiteral("HighDpiScalingEnable"), QStringLiteral("1"));
    const QVariant iniBefore = ZDSettings::instance()->value(QStringLiteral("HighDpiScalingEnable"), QStringLiteral("default"));
    const QVariant propertyBefore = qApp->property("localSetting_HighDpiScalingEnable");
    ZDLocalCtrlInfo info = item("CheckBox", "HighDpiScalingEnable", "0");
    info.ConfigGroup = QStringLiteral("default");
    QScopedPointer<ZDLocalCtrlBase> control(createLocalControl(info, nullptr));
    auto *check = control->findChild<QCheckBox *>();
    QVERIFY(check->isChecked());
    check->click();
    control->save();
    QCOMPARE(ZDSettings::registryValue(QStringLiteral("HighDpiScalingEnable")).toString(), QStringLiteral("0"));
    // The save goes only to the registry. The ini value and the application property stay as they
    // were.
    QCOMPARE(ZDSettings::instance()->value(QStringLiteral("HighDpiScalingEnable"), QStringLiteral("default")), iniBefore);
    QCOMPARE(qApp->property("localSetting_HighDpiScalingEnable"), propertyBefore);
}

void TstLocalSettings::unreadableItemListGivesNoRows()
{
    QTemporaryDir dir;
    const QString wrongRoot = dir.filePath(QStringLiteral("wrong.xml"));
    // A root other than <Controls> yields no items, as does unclosed XML or a missing file below.
    writeText(wrongRoot, "<Items><Control><Type>CheckBox</Type></Control></Items>");
    QVERIFY(ZDLoaclSettingDlg::readItems(wrongRoot).isEmpty());
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    writeText(broken, "<Controls><Control><Type>CheckBox</Type>");
    QVERIFY(ZDLoaclSettingDlg::readItems(broken).isEmpty());
    QVERIFY(ZDLoaclSettingDlg::readItems(dir.filePath(QStringLiteral("missing.xml"))).isEmpty());
    // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
    for (const int levels : {100000, 1000000}) {
        const QString deep = dir.filePath(QStringLiteral("deep.xml"));
        QFile file(deep);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Both depths, 100000 and 1000000 levels, must give an empty list.
        file.write(deepxml::nested(levels, "<Controls><Control><Type>CheckBox</Type></Control>", "</Controls>", "Control"));
        file.close();
        QVERIFY(ZDLoaclSettingDlg::readItems(deep).isEmpty());
    }

    const QString nested = dir.filePath(QStringLiteral("nested.xml"));
    // Controls inside a <Group> are read too, and the unknown "Other" type is still listed as an
    // item.
    writeText(nested, "<Controls><Group><Control><Type>ComboBox</Type><ConfigNode>a</ConfigNode>"
                                         "<Value>IDS_A||IDS_B</Value></Control></Group><Control><Type>Other</Type></Control></Controls>");
    const QList<ZDLocalCtrlInfo> items = ZDLoaclSettingDlg::readItems(nested);
    QCOMPARE(items.size(), 2);
    // Values are split on single "|", so "IDS_A||IDS_B" gives three entries with an empty middle
    // one.
    QCOMPARE(items.at(0).Values, (QStringList{"IDS_A", "", "IDS_B"}));
    QVERIFY(!createLocalControl(items.at(1), nullptr)); // unknown type: no row
}

void TstLocalSettings::roundTripThroughMainWindow()
{
    ZD_REQUIRE_TEST_NETWORK(); // the main page's device list broadcasts its searches
    MainFrame frame;
    // A known starting value, so the check below proves that the dialog's OK changed it.
    ZDSettings::instance()->setValue(QStringLiteral("imageSaveMaxCount"), QStringLiteral("10000"), QStringLiteral("default"));
    QPointer<ZDLoaclSettingDlg> seen;
    // whenModal runs the callback once the dialog is shown modally, while localSetting below is
    // still inside it.
    widgettest::whenModal<ZDLoaclSettingDlg>([&seen](ZDLoaclSettingDlg *dialog) {
        seen = dialog;
        for (ZDLocalCtrlBase *control : dialog->controls()) {
            if (control->info().ConfigNode == QLatin1String("imageSaveMaxCount"))
                control->findChild<QLineEdit *>()->setText(QStringLiteral("1234"));
        }
        dialog->okButton()->click();
    });
    frame.localSetting(); // runs the dialog to its end
    QVERIFY(seen.isNull()); // deleted once, when it closed
    QCOMPARE(ZDSettings::instance()->value(QStringLiteral("imageSaveMaxCount"), QStringLiteral("default")).toString(),
             QStringLiteral("1234"));
    // The running program sees the new value as well as the file.
    QCOMPARE(ZDSettings::instance()->localSetting(QStringLiteral("imageSaveMaxCount")), QStringLiteral("1234"));

    // Cancel stores nothing.
    widgettest::whenModal<ZDLoaclSettingDlg>([](ZDLoaclSettingDlg *dialog) {
        for (ZDLocalCtrlBase *control : dialog->controls()) {
            if (control->info().ConfigNode == QLatin1String("imageSaveMaxCount"))
                control->findChild<QLineEdit *>()->setText(QStringLiteral("99"));
        }
        dialog->cancelButton()->click();
    });
    frame.localSetting();
    // Still "1234" from the first run; the "99" typed before Cancel was dropped.
    QCOMPARE(ZDSettings::instance()->value(QStringLiteral("imageSaveMaxCount"), QStringLiteral("default")).toString(),
             QStringLiteral("1234"));
}

void TstLocalSettings::notStoredIsTold_data()
{
    QTest::addColumn<bool>("registry");
    QTest::newRow("software.ini (a full disk)") << false;
    QTest::newRow("registry.ini (a folder in its place)") << true;
}

// Settings that could not be stored (software.ini or the registry's file not written) apply for
// this run, and the user is told, naming the file, over the main window.
void TstLocalSettings::notStoredIsTold()
{
    QFETCH(bool, registry);
    ZD_REQUIRE_TEST_NETWORK(); // the main page's device list broadcasts its searches
    const QString item = registry ? QStringLiteral("HighDpiScalingEnable") : QStringLiteral("imageSaveMaxCount");
    // The registry row breaks the registry file, and the other row breaks software.ini, the file
    // the settings write.
    const QString file = registry ? ZDSettings::registryFilePath() : ZDSettings::instance()->settingsFilePath();
    QTemporaryDir keep;
    if (registry) {
        // Moves the real registry file aside and makes a folder with its name, so writing it
        // fails. Only this branch restores it, at the end.
        QFile::rename(file, keep.filePath(QStringLiteral("registry.ini")));
        QVERIFY(QDir().mkpath(file));
    }
    MainFrame frame;
    frame.show();
    widgettest::whenModal<ZDLoaclSettingDlg>([&](ZDLoaclSettingDlg *dialog) {
        for (ZDLocalCtrlBase *control : dialog->controls()) {
            if (control->info().ConfigNode != item)
                continue;
            if (registry)
                control->findChild<QCheckBox *>()->click();
            else
                control->findChild<QLineEdit *>()->setText(QStringLiteral("4321"));
        }
        dialog->okButton()->click();
    });
    if (registry) {
        frame.localSetting();
    } else {
        // While this object lives, the write of software.ini fails, as on the row's full disk.
        FileSizeLimit full(16);
        QVERIFY(full.active());
        frame.localSetting();
    }
    QStringList told;
    for (ToastLabel *toast : frame.findChildren<ToastLabel *>())
        if (toast->isVisible())
            told << toast->text();
    // The toast must name the file that could not be written, in the text that fileFailureText
    // builds.
    QVERIFY2(told.contains(fileFailureText(QStringLiteral("#IDS_SaveFile_Failed"), file)), qPrintable(told.join('|')));
    if (registry) {
        // Only the registry's file failed; what this process reads from it is what it holds.
        QCOMPARE(told.size(), 1);
        QCOMPARE(ZDSettings::registryValue(item, QStringLiteral("0")).toString(), QStringLiteral("0"));
        QVERIFY(QDir(file).removeRecursively());
        QFile::rename(keep.filePath(QStringLiteral("registry.ini")), file);
        return;
    }
    // The new value applies to this run through localSetting, but the ini file did not take it.
    QCOMPARE(ZDSettings::instance()->localSetting(item), QStringLiteral("4321"));
    QVERIFY(ZDSettings::instance()->value(item, QStringLiteral("default")).toString() != QLatin1String("4321"));
}

// MainFrame and the dialog are widgets, so this test needs a GUI application.
QTEST_MAIN(TstLocalSettings)
#include "tst_localsettings.moc"
