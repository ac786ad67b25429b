// The title bar's program menu (entries, language marks, refusals while busy, update check,
// download centre, manual) and the about dialog's rows and links.
#include "FileSizeLimit.h"
#include "MainTestEnv.h"
#include "base/AppVersion.h"
#include "base/ZDI18nUtil.h"
#include "shell/AboutDlg.h"
#include "shell/CheckUpdateDlg.h"
#include "shell/MainFrame.h"
#include "shell/MainFrameTitle.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NMessageBox.h"
#include "widgets/ToastLabel.h"

#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using maintest::RecordingPanel;

namespace {
// Lists a menu's own entries in their shown order: a submenu entry is named by its submenu (so
// "Language" stands for the whole language list), and separators are skipped, so adding or moving
// one does not change the result.
QStringList actionNames(QMenu *menu)
{
    QStringList names;
    for (QAction *action : menu->actions()) {
        if (action->menu())
            names << action->menu()->objectName();
        else if (!action->isSeparator())
            names << action->objectName();
    }
    return names;
}

// Searches every QAction below the menu, since findChildren is recursive, so it also finds entries
// such as "en" in the language submenu; the first with the name is returned, else nullptr, which
// the callers dereference without a check.
QAction *findAction(QMenu *menu, const QString &name)
{
    for (QAction *action : menu->findChildren<QAction *>()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}
} // namespace

// Each test gets a new MainFrame from init and loses it in cleanup, while the panel factory set
// once in initTestCase serves every frame.
class TstTitleAbout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menuEntries();
    void languageMarksSurviveCancel();
    void languageNotStored();
    void busyPanelRefusesLanguageAndUpdate();
    void updateCheckFromMenuStopsBackgroundCheck();
    void downloadCentreAndManual();
    void aboutRows();
    void aboutDocumentLinks();

private:
    // Fetched anew on each use, because a language change rebuilds the menu and deletes the old
    // one; a pointer held across that change would dangle.
    QMenu *menu() const { return m_frame->titleBar()->programMenu(); }
    QStringList m_log;
    // Set by the factory each time a main panel is made, so it follows the current frame;
    // busyPanelRefusesLanguageAndUpdate sets its busy flag through it.
    QPointer<RecordingPanel> m_mainPage;
    QScopedPointer<MainFrame> m_frame;
};

void TstTitleAbout::initTestCase()
{
    maintest::initShell();
    // Every panel kind is a RecordingPanel writing to the shared m_log; only the main panel is
    // also kept in m_mainPage.
    MainFrame::setPanelFactory([this](MainFramePanel id) {
        auto *panel = new RecordingPanel(id, &m_log);
        if (id == MainPanel)
            m_mainPage = panel;
        return panel;
    });
}

void TstTitleAbout::init()
{
    // A fresh frame per test keeps a rebuilt menu, a stopped timer or a busy panel from carrying
    // into the next test.
    m_frame.reset(new MainFrame);
    m_frame->show();
}

void TstTitleAbout::cleanup()
{
    m_frame.reset();
    // Objects given to deleteLater, such as a replaced menu, are destroyed now and not during a
    // later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstTitleAbout::menuEntries()
{
    // Without the debug switch there are five entries and no data folder entry.
    QCOMPARE(actionNames(menu()), (QStringList{"Language", "Updater", "Download", "Manual", "About"}));
    QCOMPARE(findAction(menu(), "About")->text(), QStringLiteral("About"));
    auto *languages = menu()->findChild<QMenu *>(QStringLiteral("Language"));
    QCOMPARE(actionNames(languages), (QStringList{"zh_cn", "en"}));
    // The Chinese entry carries its own name while the program is in English.
    QCOMPARE(languages->actions().at(0)->text(), QStringLiteral("简体中文"));
    QCOMPARE(m_frame->titleBar()->findChild<QLabel *>(QStringLiteral("labVersion"))->text(), QString::fromLatin1(kProgramVersion));
    QVERIFY(!m_frame->titleBar()->updateButton()->isVisibleTo(m_frame.data()));

    // The data folder entry shows only with the debug switch, after the next rebuild.
    ZDSettings::instance()->setValue(QStringLiteral("openlogdir"), QStringLiteral("1"), QStringLiteral("DEBUG"));
    // Sending LanguageChange straight to the title bar triggers the menu rebuild that reads the
    // switch, without changing the language.
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(m_frame->titleBar(), &languageChange);
    QCOMPARE(actionNames(menu()), (QStringList{"Language", "Updater", "Download", "OpenLogDir", "Manual", "About"}));
    maintest::UrlCatcher catcher;
    findAction(menu(), "OpenLogDir")->trigger();
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(ZDConfig::instance()->dataPath())});
    // The switch is reset so that the stored setting does not reach later tests.
    ZDSettings::instance()->setValue(QStringLiteral("openlogdir"), QStringLiteral("0"), QStringLiteral("DEBUG"));
}

void TstTitleAbout::languageMarksSurviveCancel()
{
    QAction *english = findAction(menu(), "en");
    QAction *chinese = findAction(menu(), "zh_cn");
    // The current language is checked and disabled, so it cannot be picked again; the other one
    // can.
    QVERIFY(english->isChecked() && !english->isEnabled());
    QVERIFY(!chinese->isChecked() && chinese->isEnabled());

    bool asked = false;
    // Rejecting the question acts as the user's cancel.
    widgettest::whenModal<NMessageBox>([&asked](NMessageBox *box) {
        asked = true;
        box->reject();
    });
    chinese->trigger(); // checks it, then asks
    QVERIFY(asked);
    // A language change handled while the question was open rebuilds the menu (and deletes the
    // old one): the marks are read from the menu as it is now.
    english = findAction(menu(), "en");
    chinese = findAction(menu(), "zh_cn");
    QVERIFY(english->isChecked() && !english->isEnabled());
    QVERIFY(!chinese->isChecked() && chinese->isEnabled());
    QCOMPARE(ZDSettings::instance()->language(), QStringLiteral("en"));
}

// A language that could not be stored (software.ini not written): a restart would come up in the
// old one, so the program stays, in the language it shows, and names the file.
void TstTitleAbout::languageNotStored()
{
    QTemporaryDir noProgram; // what a restart would start: nothing
    // A program folder holding nothing, so that a restart would start nothing; the scope guard
    // restores the folder even when a check below fails.
    ZDConfig::instance()->setProgramFolderForTest(noProgram.path());
    const auto restore = qScopeGuard([] { ZDConfig::instance()->setProgramFolderForTest(QString()); });
    QCOMPARE(ZDSettings::instance()->language(), QStringLiteral("en"));
    widgettest::whenModal<NMessageBox>([](NMessageBox *box) { box->accept(); });
    {
        // While `full` exists, a file size limit is in force, so software.ini cannot be written;
        // the braces end it before the checks.
        FileSizeLimit full(16);
        QVERIFY(full.active());
        findAction(menu(), "zh_cn")->trigger();
    }
    QCOMPARE(maintest::visibleToastText(m_frame.data()),
             fileFailureText(QStringLiteral("#IDS_SaveFile_Failed"), ZDSettings::instance()->settingsFilePath()));
    QVERIFY(maintest::visibleToastText(m_frame.data()).contains(QLatin1String("software.ini")));
    QCOMPARE(ZDSettings::instance()->language(), QStringLiteral("en"));
    // The loaded translation is still English, not only the stored setting.
    QCOMPARE(translateText(QStringLiteral("#IDS_DeviceList")), QStringLiteral("Devices"));
    QVERIFY(findAction(menu(), "en")->isChecked());
}

void TstTitleAbout::busyPanelRefusesLanguageAndUpdate()
{
    // A busy main panel must refuse both the language change and the update, with the running tip
    // as a toast.
    m_mainPage->busy = true;
    const QString running = translateText(QStringLiteral("#IDS_RUNNING_Tips"));
    // Ensures the key really translates; otherwise an untranslated toast could match it by
    // accident.
    QVERIFY(running != QLatin1String("#IDS_RUNNING_Tips"));

    // Any dialog that opens is noted and closed; the watch ends with this test.
    bool dialogOpened = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&dialogOpened]() {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogOpened = true;
            dialog->reject();
        }
    });
    watch.start(10);

    for (const char *name : {"zh_cn", "Updater"}) {
        // Earlier toasts are removed, so that findChild returns the toast from this trigger.
        qDeleteAll(m_frame->findChildren<ToastLabel *>());
        findAction(menu(), name)->trigger();
        ToastLabel *toast = m_frame->findChild<ToastLabel *>();
        QVERIFY2(toast && toast->text() == running, name);
    }
    qDeleteAll(m_frame->findChildren<ToastLabel *>());
    // The title bar's update button is refused in the same way.
    m_frame->titleBar()->updateButton()->click();
    QVERIFY(m_frame->findChild<ToastLabel *>());
    QVERIFY(findAction(menu(), "en")->isChecked());
    // A dialog opened in a trigger or the click would have been rejected within it; one they
    // posted opens now.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!dialogOpened);
    m_mainPage->busy = false;
}

void TstTitleAbout::updateCheckFromMenuStopsBackgroundCheck()
{
    // The background update check runs as soon as the frame exists.
    QVERIFY(m_frame->titleBar()->updateCheckTimer()->isActive());
    bool opened = false;
    widgettest::whenModal<CheckUpdateDlg>([&opened](CheckUpdateDlg *dialog) {
        opened = true;
        dialog->reject();
    });
    // The menu's check opens its dialog modally; after it is closed, the background timer must be
    // stopped.
    findAction(menu(), "Updater")->trigger();
    QVERIFY(opened);
    QVERIFY(!m_frame->titleBar()->updateCheckTimer()->isActive());
}

void TstTitleAbout::downloadCentreAndManual()
{
    maintest::UrlCatcher catcher;
    findAction(menu(), "Download")->trigger();
    findAction(menu(), "Manual")->trigger();
    // One URL for each trigger, in trigger order.
    QCOMPARE(catcher.urls.size(), 2);
    QCOMPARE(catcher.urls.at(0), QUrl(translateText(QStringLiteral("#IDS_DownloadCenter_URL"))));
    QVERIFY(catcher.urls.at(0).host().endsWith(QLatin1String("example.com")));
    QCOMPARE(catcher.urls.at(1).toLocalFile(),
             ZDConfig::instance()->resourcesPath() + QStringLiteral("/doc/") + translateText(QStringLiteral("#IDS_UserManual_File")));
    // The manual must exist under the resources folder for the current language's file name.
    QVERIFY(QFileInfo(catcher.urls.at(1).toLocalFile()).isFile());
}

void TstTitleAbout::aboutRows()
{
    // Built but not shown: the labels are read directly.
    AboutDlg dialog;
    QStringList texts;
    QList<QLabel *> externalLinks;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        texts << label->text();
        if (label->openExternalLinks())
            externalLinks << label;
    }
    QVERIFY(texts.contains(QStringLiteral("Morvane")));
    QVERIFY(texts.contains(QStringLiteral("<b>Version:</b> <font color='#595959'>V2.03.005.2 (Build260423)</font>")));
    QVERIFY(texts.contains(QStringLiteral("<b>China:</b> <font color='#595959'>support-cn@example.com</font>")));

    // Three website rows open their address in the browser; every address is a neutral example.
    QCOMPARE(externalLinks.size(), 3);
    for (QLabel *label : externalLinks) {
        const QString href = label->text().section(QStringLiteral("href='"), 1).section(QLatin1Char('\''), 0, 0);
        QVERIFY2(QUrl(href).host().endsWith(QLatin1String("example.com")), qPrintable(href));
        QVERIFY(label->text().endsWith(QStringLiteral(">%1</a>").arg(href)));
    }
    // No label may show a raw untranslated key.
    for (const QString &text : texts)
        QVERIFY2(!text.contains(QLatin1String("#IDS_")), qPrintable(text));
}

void TstTitleAbout::aboutDocumentLinks()
{
    AboutDlg dialog;
    maintest::UrlCatcher catcher;
    // Emitting linkActivated stands in for a click; each link must open its document as a local
    // file, agreement first.
    emit dialog.findChild<QLabel *>(QStringLiteral("labAgreement"))->linkActivated(QStringLiteral("agreement"));
    emit dialog.findChild<QLabel *>(QStringLiteral("labPrivacy"))->linkActivated(QStringLiteral("privacy"));
    QCOMPARE(catcher.urls,
             (QList<QUrl>{QUrl::fromLocalFile(AboutDlg::documentPath(QStringLiteral("#IDS_UserProtoco_File"))),
                          QUrl::fromLocalFile(AboutDlg::documentPath(QStringLiteral("#IDS_PrivacyPolicy_File")))}));
    // Both documents must exist on disk.
    for (const QUrl &url : catcher.urls)
        QVERIFY(QFileInfo(url.toLocalFile()).isFile());
}

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TstTitleAbout)
#include "tst_title_about.moc"
