// The firmware dialogs without a device: the upgrade texts, the file picker through the
// program's file dialog, the single dialog's checks before it connects, its poll turning the
// kit's answers into log lines, and the batch list's rows (order, texts, ticks) (offscreen).

#include "FirmwareTestFixture.h"
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "tools/firmware/DeviceUpgradeList.h"
#include "tools/firmware/FirmwarePicker.h"
#include "tools/firmware/FirmwareTexts.h"
#include "tools/firmware/FirmwareUpgradeWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include "ZDDeviceKit.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <tuple>

using Map = QMap<QString, QString>;
using PollAnswer = std::tuple<bool, int, int, int, int>;   // answered, item, block, stage, progress
// Registers the list type with Qt's meta-type system so that pollLog_data can add it as a column
// and pollLog can read it back with QFETCH.
Q_DECLARE_METATYPE(QList<PollAnswer>)

class TstFirmwareDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void texts_data();
    void texts();
    void picker_data();
    void picker();
    void pickerOffersUpperCaseNames_data();
    void pickerOffersUpperCaseNames();
    void checksBeforeConnecting_data();
    void checksBeforeConnecting();
    void pollLog_data();
    void pollLog();
    void listRows_data();
    void listRows();
    void rowTextsAsPlainText();
    void rowStates();

private:
    // Holds the files that picker, pickerOffersUpperCaseNames and checksBeforeConnecting create;
    // the rows build their paths from it.
    QTemporaryDir m_dir;
};

// Stops the whole run early when the temporary folder or the shared firmware setup fails, since
// every test after it needs both.
void TstFirmwareDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(fwtest::initFirmwareTests());
}

void TstFirmwareDialogs::texts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("key");   // empty: an empty text
    // Codes with their own key sit next to codes that expect the generic unknown key (12, 200,
    // 215, 216, 219, 600, 611, -1). This pins that only the listed codes get a text of their own
    // and that their neighbours fall back.
    const struct { int code; const char *key; } errors[] = {
        {0, "#IDS_UpgradeError_Unkonw"}, {1, "#IDS_UpgradeError_JSON"},
        {5, "#IDS_UpgradeError_PRODUCT_MISMATCH"}, {11, "#IDS_UpgradeError_MCU_MISMATCH"},
        {12, "#IDS_UpgradeError_Unkonw"}, {200, "#IDS_UpgradeError_Unkonw"},
        {201, "#ID_DEVICE_ERROR_UNKOWN"}, {214, "#ID_DEVICE_ERROR_NO_UPDATE_OBJECT"},
        {215, "#IDS_UpgradeError_Unkonw"}, {216, "#IDS_UpgradeError_Unkonw"},
        {217, "#ID_DEVICE_ERROR_RESUFE"}, {218, "#ID_DEVICE_ERROR_RESUFE"}, {219, "#IDS_UpgradeError_Unkonw"},
        {600, "#IDS_UpgradeError_Unkonw"}, {601, "#IDS_UpgradeError_SEND"}, {603, "#IDS_UpgradeError_DATA"},
        {609, "#IDS_UpgradeError_CONNECT"}, {610, "#ID_UPGRADE_ERROR_FIRMWARE"},
        {611, "#IDS_UpgradeError_Unkonw"}, {-1, "#IDS_UpgradeError_Unkonw"},
    };
    for (const auto &e : errors)
        QTest::addRow("error %d", e.code) << "error" << e.code << e.key;
    // Index 0 and index 5 both expect the "Other" key, so both ends of the range checked here land
    // on the same text.
    const char *blocks[] = {"#IDS_UpgradeBlock_Other", "#IDS_UpgradeBlock_Boot", "#IDS_UpgradeBlock_Kernel",
                            "#IDS_UpgradeBlock_Config", "#IDS_UpgradeBlock_Appl", "#IDS_UpgradeBlock_Other"};
    for (int b = 0; b <= 5; ++b)
        QTest::addRow("block %d", b) << "block" << b << blocks[b];
    const char *stages[] = {"#IDS_UpgradeProgress_SendCmd", "#IDS_UpgradeProgress_SetParam",
                            "#IDS_UpgradeProgress_SendData", "#IDS_UpgradeProgress_WaitFinish"};
    for (int s = 0; s <= 3; ++s)
        QTest::addRow("stage %d", s) << "stage" << s << stages[s];
    // Stage 7 expects an empty string; pollLog's last row depends on this, where the stage line is
    // a tab alone.
    QTest::newRow("stage 7") << "stage" << 7 << QString();
}

void TstFirmwareDialogs::texts()
{
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(QString, key);
    // Any kind that is neither "error" nor "block" is treated as a stage.
    const QString text = kind == QLatin1String("error") ? upgradeErrorText(value)
                         : kind == QLatin1String("block") ? upgradeBlockText(value)
                                                          : upgradeStageText(value);
    // An empty key in the table means the helper must return an empty string, not a translated
    // text.
    if (key.isEmpty()) {
        QVERIFY(text.isEmpty());
        return;
    }
    // The second check fails when the translation is the key itself, so a row cannot pass just
    // because both sides are untranslated.
    QCOMPARE(text, translateText(key));
    QVERIFY2(text != key, "the key has no English text");
}

void TstFirmwareDialogs::picker_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("answer");         // the dialog's choice ("" cancels)
    QTest::addColumn<bool>("accepted");
    const QString base = m_dir.path() + QLatin1Char('/');
    // The folder prefix, then padding 'a's, then the four characters ".bin" give exactly 512 or
    // 513 characters. For example, a 20-character base gets 488 'a's: 20 + 488 + 4 = 512. The rows
    // expect the 512-character path to be kept and the 513-character one to be dropped.
    const QString p512 = base + QString(512 - base.size() - 4, QLatin1Char('a')) + QStringLiteral(".bin");
    const QString p513 = base + QString(513 - base.size() - 4, QLatin1Char('a')) + QStringLiteral(".bin");
    QTest::newRow("mode 0, 512 characters") << 0 << p512 << true;
    QTest::newRow("mode 1, 513 characters") << 1 << p513 << false;
    QTest::newRow("mode 2, cancelled") << 2 << QString() << false;
}

void TstFirmwareDialogs::picker()
{
    QFETCH(int, mode);
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    // If the temporary path were too long for the padding, the lengths above would be wrong; this
    // stops the row instead of testing the wrong boundary.
    QCOMPARE(answer.isEmpty() || answer.size() == 512 || answer.size() == 513, true);
    // Gives single and batch mode different stored folders, so the start folder shows which
    // setting each mode read.
    ZDSettings::instance()->setValue(QStringLiteral("dir"), QStringLiteral("/single"), QStringLiteral("firmware_update"));
    ZDSettings::instance()->setValue(QStringLiteral("batch_dir"), QStringLiteral("/batch"),
                                     QStringLiteral("firmware_update"));
    QString startDir, filter, caption;
    // Keeps the current hooks and puts in a lambda that records the caption, folder and filter and
    // returns the row's answer. They are put back straight after the call because the lambda
    // captures locals by reference.
    const FileDialogCalls saved = fileDialogCalls();
    fileDialogCalls().openFile = [&](QWidget *, const QString &cap, const QString &dir, const QString &f) {
        caption = cap;
        startDir = dir;
        filter = f;
        return answer;
    };
    const QString chosen = FirmwarePicker::instance().pickFile(mode);
    fileDialogCalls() = saved;
    QCOMPARE(chosen, accepted ? answer : QString());
    QCOMPARE(caption, translateText(QStringLiteral("#IDS_SelectFirmwareFile")));
    // Mode 2 must start from neither stored folder.
    if (mode == 0)
        QCOMPARE(startDir, QStringLiteral("/single"));
    else if (mode == 1)
        QCOMPARE(startDir, QStringLiteral("/batch"));
    else
        QVERIFY(startDir != QLatin1String("/single") && startDir != QLatin1String("/batch"));
    // The exact filter: one entry with every firmware pattern first, then one entry per family,
    // then All Files.
    QCOMPARE(filter, QStringLiteral("*.bin *.bin2 *.bin3 *.pak *.pk2 *.nfp *.ifp *.efp (*.bin *.bin2 *.bin3 *.pak "
                                    "*.pk2 *.nfp *.ifp *.efp);;bin (*.bin *.bin2 *.bin3);;pak (*.pak *.pk2);;"
                                    "nfp (*.nfp);;ifp (*.ifp);;efp (*.efp);;All Files (*.*)"));
}

void TstFirmwareDialogs::pickerOffersUpperCaseNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("entry"); // the filter entry of its own type
    QTest::newRow("fw.bin") << "fw.bin" << 1;
    QTest::newRow("FW.BIN") << "FW.BIN" << 1;
    QTest::newRow("FW.BIN3") << "FW.BIN3" << 1;
    QTest::newRow("FW.PK2") << "FW.PK2" << 2;
    QTest::newRow("FW.NFP") << "FW.NFP" << 3;
    QTest::newRow("FW.IFP") << "FW.IFP" << 4;
    QTest::newRow("FW.EFP") << "FW.EFP" << 5;
}

// The picker's real dialog (the standard file dialog calls) offers a file named in upper case
// by the entry of all firmware files and by its own type's entry, its patterns matched
// case-sensitively as a native dialog matches them; answered with that file, the picker returns it.
void TstFirmwareDialogs::pickerOffersUpperCaseNames()
{
    QFETCH(QString, file);
    QFETCH(int, entry);
    // Creates an empty file so the real dialog has an existing file to select.
    const QString path = QDir(m_dir.path()).filePath(file);
    QFile made(path);
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    const FileDialogCalls saved = fileDialogCalls();
    // Uses the standard hooks so that a real QFileDialog opens instead of a recording lambda.
    fileDialogCalls() = FileDialogCalls::standard();
    QStringList entries;
    bool answered = false;
    // Runs when a modal QFileDialog appears: it records the dialog's name filters and answers with
    // the created path.
    widgettest::whenModal<QFileDialog>([&](QFileDialog *dialog) {
        entries = dialog->nameFilters();
        answered = true;
        widgettest::answerModal(dialog, path);
    });
    const QString chosen = FirmwarePicker::instance().pickFile(2);
    fileDialogCalls() = saved;
    QVERIFY(answered);
    QCOMPARE(chosen, path);
    // Seven entries, matching the count of the filter string checked in picker.
    QCOMPARE(entries.size(), 7);
    // Takes the text after the last '(', drops the closing ')', and splits it into wildcard
    // patterns. Each pattern becomes a regular expression, which is case-sensitive by default. So
    // "FW.BIN" counts as offered only if the entry holds an upper-case pattern as well.
    const auto offers = [&](const QString &filterEntry) {
        const int open = filterEntry.lastIndexOf(QLatin1Char('('));
        const QStringList patterns = filterEntry.mid(open + 1).chopped(1).split(QLatin1Char(' '));
        for (const QString &pattern : patterns) {
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
            if (re.match(file).hasMatch())
                return true;
        }
        return false;
    };
    QVERIFY2(offers(entries.first()), qPrintable(entries.first()));
    QVERIFY2(offers(entries.at(entry)), qPrintable(entries.at(entry)));
    // The entries keep their names and order.
    QVERIFY(entries.at(1).startsWith(QLatin1String("bin (*.bin *.bin2 *.bin3 ")));
    QCOMPARE(entries.last(), QStringLiteral("All Files (*.*)"));
}

void TstFirmwareDialogs::checksBeforeConnecting_data()
{
    QTest::addColumn<QString>("typed");    // "" leaves the field empty; "pick:" chooses through the picker
    QTest::addColumn<QString>("toastKey");
    QTest::newRow("empty path") << QString() << "#IDS_FileIsEmpty_Tips";
    QTest::newRow("typed file that is no firmware") << "junk.bin" << "#IDS_InvalidFirmwareFile";
    QTest::newRow("package that does not unpack") << "junk.ifp" << "#IDS_InvalidFirmwareFile";
    QTest::newRow("picked file that is no firmware: folder kept") << "pick:sub/junk.bin" << "#IDS_InvalidFirmwareFile";
}

void TstFirmwareDialogs::checksBeforeConnecting()
{
    QFETCH(QString, typed);
    QFETCH(QString, toastKey);
    // Writes three files with text that is no firmware: two in the folder itself and one in "sub",
    // for the rows to type or pick.
    QDir(m_dir.path()).mkpath(QStringLiteral("sub"));
    for (const char *name : {"junk.bin", "junk.ifp", "sub/junk.bin"}) {
        QFile f(m_dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not firmware");
    }
    // No connector: a start that got past the file checks would do nothing, and nothing connects.
    FirmwareUpgradeWidget dialog(QPointer<ZDDeviceConnector>(), false, nullptr);
    // The field that the typed rows fill and that the picked row expects to stay empty.
    auto *path = dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"));
    if (typed.startsWith(QLatin1String("pick:"))) {
        const QString file = m_dir.filePath(typed.mid(5));
        const FileDialogCalls saved = fileDialogCalls();
        fileDialogCalls().openFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };
        // Stores a different folder first, so the comparison after the click proves that picking
        // stored the chosen file's canonical folder.
        ZDSettings::instance()->setValue(QStringLiteral("dir"), QStringLiteral("/elsewhere"),
                                         QStringLiteral("firmware_update"));
        dialog.findChild<QPushButton *>(QStringLiteral("btn_file"))->click();
        fileDialogCalls() = saved;
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("dir"), QStringLiteral("firmware_update")).toString(),
                 QFileInfo(file).absoluteDir().canonicalPath());
        // A picked file that fails the check is not put into the path field.
        QVERIFY(path->text().isEmpty());
    } else {
        // An empty row leaves the field empty, which should produce the empty-path toast.
        if (!typed.isEmpty())
            path->setText(m_dir.filePath(typed));
        dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
    }
    // The message is looked up as the dialog's ToastLabel child and compared with the row's
    // translated key.
    auto *toast = dialog.findChild<ToastLabel *>();
    QVERIFY(toast);
    QCOMPARE(toast->text(), translateText(toastKey));
    // After a refused start the dialog stays idle: not upgrading, enabled, and with its progress
    // bar hidden.
    QVERIFY(!dialog.isUpgrading());
    QVERIFY(dialog.isEnabled());
    QVERIFY(dialog.findChild<QProgressBar *>()->isHidden());
}

void TstFirmwareDialogs::pollLog_data()
{
    QTest::addColumn<QList<PollAnswer>>("answers");
    QTest::addColumn<QStringList>("lines");     // the log's text, line by line ("B:n" a heading, "S:n" a stage)
    QTest::addColumn<int>("bar");
    // Trace: the first answer writes "B:1" and "\tS:0". The second has the same block and stage,
    // so it writes nothing. The third changes to stage 2. The fourth changes to block 2, so a
    // heading and its stage line follow. The fifth adds stage 3. The bar ends at the last
    // progress, 1000.
    QTest::newRow("heading at a new block, a stage line per change")
        << QList<PollAnswer>{{true, 0, 1, 0, 10}, {true, 0, 1, 0, 20}, {true, 0, 1, 2, 500}, {true, 1, 2, 0, 0},
                             {true, 1, 2, 3, 1000}}
        << QStringList{"B:1", "\tS:0", "\tS:2", "B:2", "\tS:0", "\tS:3"} << 1000;
    // Item 0 then item 1 with the same block and stage: the stage line repeats but no second
    // heading is written.
    QTest::newRow("a new item of the same block: a stage line only")
        << QList<PollAnswer>{{true, 0, 4, 2, 300}, {true, 1, 4, 2, 0}}
        << QStringList{"B:4", "\tS:2", "\tS:2"} << 0;
    // The first false answer carries values that would give block 3, yet the heading appears only
    // with the true answer. The final false answer leaves the bar at 400.
    QTest::newRow("false answers write nothing and keep the bar")
        << QList<PollAnswer>{{false, 3, 3, 3, 700}, {true, 0, 3, 1, 400}, {false, 0, 0, 0, 999}}
        << QStringList{"B:3", "\tS:1"} << 400;
    QTest::newRow("1001 shows 0; stage 7 a tab alone")
        << QList<PollAnswer>{{true, 0, 0, 7, 1001}} << QStringList{"B:0", "\t"} << 0;
}

void TstFirmwareDialogs::pollLog()
{
    QFETCH(QList<PollAnswer>, answers);
    QFETCH(QStringList, lines);
    QFETCH(int, bar);
    // Made without a connector, so nothing connects; the poll is driven by hand below.
    FirmwareUpgradeWidget dialog(QPointer<ZDDeviceConnector>(), true, nullptr);
    int next = 0;
    // Replaces the kit's state query with a lambda that serves the row's answers in order; next
    // counts the calls.
    dialog.setStateReader([&](int *item, int *block, int *stage, int *progress) {
        const PollAnswer a = answers.at(next++);
        if (!std::get<0>(a))
            return false;   // the kit leaves the outputs alone
        *item = std::get<1>(a);
        *block = std::get<2>(a);
        *stage = std::get<3>(a);
        *progress = std::get<4>(a);
        return true;
    });
    // Calls the dialog's poll slot by name once per answer; invokeMethod returns false if the slot
    // cannot be found.
    for (int i = 0; i < answers.size(); ++i)
        QVERIFY(QMetaObject::invokeMethod(&dialog, "onUpgradeTimer"));
    QStringList expected;
    // Turns each placeholder into the text of the dialog's own helpers, so the expectation follows
    // whatever the translations are; stage 7 becomes empty and leaves the tab alone.
    for (const QString &line : lines) {
        QString text = line;
        text.replace(QRegularExpression(QStringLiteral("B:(\\d+)")), QStringLiteral("{B\\1}"));
        for (int b = 0; b <= 5; ++b)
            text.replace(QStringLiteral("{B%1}").arg(b), upgradeBlockText(b));
        for (int s = 0; s <= 7; ++s)
            text.replace(QStringLiteral("S:%1").arg(s), upgradeStageText(s));
        expected.append(text);
    }
    const QString log = dialog.findChild<QTextEdit *>(QStringLiteral("edit_log"))->toPlainText();
    // Lines split the same way whether the dialog ends them with paragraph breaks or with "\r\n";
    // blank entries are dropped before comparing.
    QStringList got = QString(log).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    got.removeAll(QString());   // "\r\n" inside one paragraph
    QCOMPARE(got, expected);
    QCOMPARE(dialog.findChild<QProgressBar *>()->value(), bar);
}

void TstFirmwareDialogs::listRows_data()
{
    QTest::addColumn<QList<Map>>("updates");    // each with "id"
    QTest::addColumn<QStringList>("order");
    // A null address leaves the "Ip Address" key out of the map.
    const auto dev = [](const char *id, const char *ip) {
        Map m{{"id", id}, {"Product Name", "ZDS-H100"}};
        if (ip)
            m.insert("Ip Address", ip);
        return m;
    };
    // Addresses are ordered by number, not as text, so .3 comes before .20; a device with no
    // address comes before both.
    QTest::newRow(".20, .3, serial") << QList<Map>{dev("a", "192.168.1.20"), dev("b", "192.168.1.3"), dev("c", nullptr)}
                                     << QStringList{"c", "b", "a"};
    // The two equal addresses stay in the order they arrived: z before y.
    QTest::newRow("equal addresses keep their arrival")
        << QList<Map>{dev("z", "10.0.0.5"), dev("y", "10.0.0.5"), dev("x", "10.0.0.4")} << QStringList{"x", "z", "y"};
    // Updating a device that is already listed keeps its place, although its new address .9 would
    // sort it after b.
    QTest::newRow("a changed address keeps the place")
        << QList<Map>{dev("a", "10.0.0.1"), dev("b", "10.0.0.2"), dev("a", "10.0.0.9")} << QStringList{"a", "b"};
    // An IPv6 value and a non-address value both count as no address; they come first, in the
    // order they arrived.
    QTest::newRow("not an IPv4 address counts as none")
        << QList<Map>{dev("a", "10.0.0.1"), dev("b", "fe80::1"), dev("c", "bogus")} << QStringList{"b", "c", "a"};
}

void TstFirmwareDialogs::listRows()
{
    QFETCH(QList<Map>, updates);
    QFETCH(QStringList, order);
    DeviceUpgradeList list;
    // The loop copies each map and takes "id" out of the copy, so the row receives the map without
    // it.
    for (Map info : updates)
        list.updateDevice(info.take(QStringLiteral("id")), info);
    QCOMPARE(list.layoutOrder(), order);
}

void TstFirmwareDialogs::rowTextsAsPlainText()
{
    DeviceUpgradeList list;
    // The values hold markup characters, to see how each label treats them.
    const Map info{{"Product Name", "<b>x</b>"}, {"Ip Address", "10.0.0.1"}, {"COM", "<i>3</i>"},
                   {"Serial Number", "S<1>"}, {"Firmware Version", "V&2"}};
    list.updateDevice(QStringLiteral("d1"), info);
    DeviceUpgradeItem *row = list.findItem(QStringLiteral("d1"));
    QVERIFY(row);
    QCOMPARE(row->objectName(), QStringLiteral("d1"));
    auto *name = row->findChild<QLabel *>(QStringLiteral("label_name"));
    auto *infoLabel = row->findChild<QLabel *>(QStringLiteral("label_info"));
    // The device's own values are escaped to entities, while the dialog's font tags stay as
    // markup.
    QCOMPARE(name->text(), QStringLiteral("&lt;b&gt;x&lt;/b&gt;   <font color='green'>IP:10.0.0.1</font> "
                                          "<font color='green'>COM:&lt;i&gt;3&lt;/i&gt;</font>"));
    QCOMPARE(infoLabel->text(), translateText(QStringLiteral("#IDS_SerialNumber"))
                                    + QStringLiteral(":<font color='green'>S&lt;1&gt;</font> ")
                                    + translateText(QStringLiteral("#IDS_FirmwareVersion"))
                                    + QStringLiteral(":<font color='green'>V&amp;2</font>"));
    // An update without a serial number keeps the information line; the picture stays.
    auto *picture = row->findChild<QLabel *>(QStringLiteral("label_picture"));
    // The pixmap's cache key identifies the shown picture; it must be the same after the update
    // below.
    QVERIFY(!picture->pixmap(Qt::ReturnByValue).isNull());
    const qint64 shown = picture->pixmap(Qt::ReturnByValue).cacheKey();
    const QString before = infoLabel->text();
    // The update has no serial number or firmware version: the information line and picture stay,
    // but the stored map is replaced.
    list.updateDevice(QStringLiteral("d1"), Map{{"Product Name", "Other"}, {"Ip Address", "10.0.0.2"}});
    QCOMPARE(infoLabel->text(), before);
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).cacheKey(), shown);
    QVERIFY(row->serialNumber().isEmpty());   // the stored map is the last update
}

void TstFirmwareDialogs::rowStates()
{
    DeviceUpgradeList list;
    // Selecting all and then clearing removes the row, while the select-all state still applies to
    // the rows that follow.
    list.updateDevice(QStringLiteral("b"), Map{{"Ip Address", "10.0.0.2"}});
    list.setAllChecked(true);
    list.clearDevices();
    QVERIFY(!list.findItem(QStringLiteral("b")));
    // Rows after select-all and a clear come ticked; ids are listed as sorted text.
    for (const char *id : {"10", "9", "100"})
        list.updateDevice(QString::fromLatin1(id), Map{{"Ip Address", "10.0.0.1"}});
    // The ids are sorted as text, so "100" comes before "9".
    QCOMPARE(list.checkedDevices(), (QStringList{"10", "100", "9"}));
    // A row being upgraded is not listed, though its box stays ticked.
    DeviceUpgradeItem *row = list.findItem(QStringLiteral("100"));
    QSignalSpy clicked(&list, &DeviceUpgradeList::signal_deviceUpgrade);
    // The row's own button emits the list's upgrade signal once, with the row's id as the first
    // argument.
    row->findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().toString(), QStringLiteral("100"));
    // While a row is upgrading it is left out of checkedDevices even though its box stays ticked,
    // and its progress bar is shown.
    row->beginUpgrade();
    QVERIFY(row->checkBox()->isChecked());
    QCOMPARE(list.checkedDevices(), (QStringList{"10", "9"}));
    QVERIFY(!row->findChild<QProgressBar *>()->isHidden());
    // A false second argument shows the status in red.
    row->setStatus(QStringLiteral("bad"), false);
    QCOMPARE(row->findChild<QLabel *>(QStringLiteral("label_status"))->styleSheet(), QStringLiteral("QLabel{color:red;}"));
    // Ending the upgrade lists the row again and hides its bar, but keeps the last status text.
    row->endUpgrade();
    QCOMPARE(list.checkedDevices(), (QStringList{"10", "100", "9"}));
    QVERIFY(row->findChild<QProgressBar *>()->isHidden());
    QCOMPARE(row->findChild<QLabel *>(QStringLiteral("label_status"))->text(), QStringLiteral("bad"));
}

// Creates the application object and runs every private slot; the moc include is needed because
// the class is declared in this .cpp file.
QTEST_MAIN(TstFirmwareDialogs)
#include "tst_firmware_dialogs.moc"
