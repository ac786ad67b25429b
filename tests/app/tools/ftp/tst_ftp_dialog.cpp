// The FTP settings dialog (offscreen): what it shows of the stored settings, what OK writes,
// the refusals of empty fields, the port field's input rule and the scripted folder choice.

#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "tools/ftp/FtpSettingDialog.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// All FTP settings live under this group in ZDSettings.
const QString kGroup = QStringLiteral("ftp");

QVariant storedValue(const QString &key)
{
    return ZDSettings::instance()->value(key, kGroup);
}

void store(const QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        ZDSettings::instance()->setValue(it.key(), it.value(), kGroup);
}

// Raw file bytes let a refused OK prove that nothing at all was written, by comparing them before
// and after.
QByteArray iniBytes()
{
    QFile f(ZDSettings::instance()->settingsFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstFtpDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void confirm_data();
    void confirm();
    void portInput_data();
    void portInput();
    void folderChoiceThenCancel();
    void grab();
};

void TstFtpDialog::initTestCase()
{
    // English is set so each toast shows translated English text, which must differ from its key.
    widgettest::initEnvironment();
    ZDSettings::instance()->init();
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
}

// Qt runs this before every test function and every data row, so each row starts from this
// baseline (port 2121, user "dev", maximum count "1234") plus its own "stored" values.
void TstFtpDialog::init()
{
    store({{"port", 2121}, {"user", "dev"}, {"password", "pw"}, {"dir", ZDConfig::instance()->dataPath("ftp")},
           {"ftpRemoveStrategy", 1}, {"ftpSaveDate", 2}, {"ftpSaveMaxCount", "1234"}});
}

void TstFtpDialog::confirm_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QVariantMap>("edits");       // object name -> text
    QTest::addColumn<QString>("toastKey");         // empty: OK closes
    QTest::addColumn<QVariantMap>("saved");        // key -> value after OK
    // Out-of-range stored values are shown as strategy index 0 and save date "90D", and saved back
    // as 0 and 7 on OK. Untouched fields keep their values.
    QTest::newRow("strategy 5 and save date 9")
        << QVariantMap{{"ftpRemoveStrategy", 5}, {"ftpSaveDate", 9}} << QVariantMap{} << QString()
        << QVariantMap{{"ftpRemoveStrategy", 0}, {"ftpSaveDate", 7}, {"port", 2121}, {"user", "dev"}};
    QTest::newRow("edits saved") << QVariantMap{}
        << QVariantMap{{"portLineEdit", "2222"}, {"userLineEdit", "cam"}, {"pwdLineEdit", "new pw"}, {"saveMaxCountLineEdit", "77"}}
        << QString() << QVariantMap{{"port", 2222}, {"user", "cam"}, {"password", "new pw"}, {"ftpSaveMaxCount", "77"}};
    // An emptied maximum count saves the stored "1234", while the other edits in the same OK are
    // still saved.
    QTest::newRow("empty maximum count keeps the stored one") << QVariantMap{}
        << QVariantMap{{"saveMaxCountLineEdit", ""}, {"userLineEdit", "other"}} << QString()
        << QVariantMap{{"ftpSaveMaxCount", "1234"}, {"user", "other"}};
    // Each emptied required field makes OK show a toast with the key's translation and keep the
    // dialog open.
    QTest::newRow("empty port") << QVariantMap{} << QVariantMap{{"portLineEdit", ""}} << "#IDS_FTP_Port_IsEmpty" << QVariantMap{};
    QTest::newRow("empty user") << QVariantMap{} << QVariantMap{{"userLineEdit", ""}} << "#IDS_FTP_Username_IsEmpty" << QVariantMap{};
    QTest::newRow("empty password") << QVariantMap{} << QVariantMap{{"pwdLineEdit", ""}} << "#IDS_FTP_Password_IsEmpty" << QVariantMap{};
    QTest::newRow("empty folder") << QVariantMap{} << QVariantMap{{"dirLineEdit", ""}} << "#IDS_FTP_Folder_IsEmpty" << QVariantMap{};
}

void TstFtpDialog::confirm()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, edits);
    QFETCH(QString, toastKey);
    QFETCH(QVariantMap, saved);
    store(stored);
    const QByteArray before = iniBytes();
    // The dialog deletes itself when it closes after a successful OK. The QPointer turns null
    // then, instead of dangling.
    QPointer<FtpSettingDialog> dialog = new FtpSettingDialog(nullptr);
    dialog->show();
    if (stored.contains("ftpSaveDate"))
        QCOMPARE(dialog->findChild<QComboBox *>("ftpSaveDateComboBox")->currentText(), QStringLiteral("90D"));
    if (stored.contains("ftpRemoveStrategy"))
        QCOMPARE(dialog->findChild<QComboBox *>("ftpStrategyComboBox")->currentIndex(), 0);
    for (auto it = edits.begin(); it != edits.end(); ++it)
        dialog->findChild<QLineEdit *>(it.key())->setText(it.value().toString());
    dialog->okButton()->click();
    if (!toastKey.isEmpty()) {
        QVERIFY(dialog && dialog->isVisible());
        auto *toast = dialog->findChild<ToastLabel *>();
        QVERIFY(toast);
        QCOMPARE(toast->text(), translateText(toastKey));
        QVERIFY(toast->text() != toastKey);
        QCOMPARE(iniBytes(), before);
        // The dialog is still open and has no parent, so the test must free it.
        delete dialog;
        return;
    }
    // QTRY_VERIFY turns the event loop until the close's deferred deletion has run.
    QTRY_VERIFY(dialog.isNull()); // closed and deleted itself
    for (auto it = saved.begin(); it != saved.end(); ++it)
        QCOMPARE(storedValue(it.key()).toString(), it.value().toString());
}

void TstFtpDialog::portInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Each key is judged on its own. A lone "0" is refused, a leading zero is dropped, a fifth
    // digit that would exceed 65535 is rejected, and letters are ignored.
    QTest::newRow("0") << "0" << "";
    QTest::newRow("080") << "080" << "80";
    QTest::newRow("65535") << "65535" << "65535";
    QTest::newRow("65536") << "65536" << "6553";
    QTest::newRow("letters") << "2a1" << "21";
}

void TstFtpDialog::portInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    FtpSettingDialog dialog(nullptr);
    // The dialog is on the stack, so it must not delete itself if it closes.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    auto *port = dialog.findChild<QLineEdit *>("portLineEdit");
    // Removes the stored port 2121 that the dialog loaded, so only the typed keys count.
    port->clear();
    QTest::keyClicks(port, typed);
    QCOMPARE(port->text(), shown);
}

void TstFtpDialog::folderChoiceThenCancel()
{
    const QString chosen = ZDConfig::instance()->dataPath(QStringLiteral("elsewhere"));
    QString startedIn;
    // Replaces the folder picker with a stub that records the start folder and returns "chosen".
    // The scope guard restores the standard calls even when a QCOMPARE returns early.
    fileDialogCalls().existingDirectory = [&](QWidget *, const QString &, const QString &dir) {
        startedIn = dir;
        return chosen;
    };
    auto restore = qScopeGuard([]() { fileDialogCalls() = FileDialogCalls::standard(); });
    QPointer<FtpSettingDialog> dialog = new FtpSettingDialog(nullptr);
    dialog->show();
    auto *dir = dialog->findChild<QLineEdit *>("dirLineEdit");
    const QString before = dir->text();
    QTest::mouseClick(dialog->findChild<QPushButton *>("dirBtn"), Qt::LeftButton);
    // The picker opens at the folder currently shown in the field.
    QCOMPARE(startedIn, before);
    QCOMPARE(dir->text(), chosen);
    QCOMPARE(dir->toolTip(), chosen);
    dialog->cancelButton()->click();
    QTRY_VERIFY(dialog.isNull());
    // Cancel discards the picked folder, so the stored "dir" is still the one shown at opening.
    QCOMPARE(storedValue(QStringLiteral("dir")).toString(), before);
}

// The dialog paints, and is saved for a look by eye when FTP_DIALOG_PNG names a file.
void TstFtpDialog::grab()
{
    FtpSettingDialog dialog(nullptr);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage picture = dialog.grab().toImage();
    QVERIFY(!picture.isNull());
    // A copy filled with the top-left pixel stands for a plain background. Any drawn field or
    // button makes the grab differ from it.
    QImage blank(picture.size(), picture.format());
    blank.fill(picture.pixel(0, 0));
    QVERIFY(picture != blank); // its fields and buttons are drawn
    const QString path = qEnvironmentVariable("FTP_DIALOG_PNG");
    if (!path.isEmpty())
        QVERIFY(picture.save(path));
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TstFtpDialog)
#include "tst_ftp_dialog.moc"
