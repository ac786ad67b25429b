/*
 * Builds the main window's title bar: logo, program name and version, a hidden update button, a
 * program menu button, and the minimise, maximise and close buttons. Every menu action goes to one
 * slot that dispatches on the action's object name. The menu is rebuilt on each language change,
 * so its texts follow the translation. A single-shot timer starts a background update check, which
 * reveals the update button when an update is offered. Both that button and the menu's check entry
 * open the check dialog, unless the current panel is busy. Choosing a language asks the quit
 * questions and restarts the program.
 */
#include "shell/MainFrameTitle.h"

#include "base/AppVersion.h"
#include "base/QuitQuestions.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "base/ZDUpdater.h"
#include "shell/AboutDlg.h"
#include "shell/CheckUpdateDlg.h"
#include "shell/MainFrame.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The window's style rules address the minimise, maximise and close buttons as push buttons
// and the update and menu buttons as tool buttons.
template <typename Button>
Button *smallButton(const char *name, QWidget *parent)
{
    auto *button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(24, 24);
    return button;
}

QFont titleFont(int pointSize, bool bold)
{
    // A fixed font family, sized in points.
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

MainFrameTitle::MainFrameTitle(QWidget *parent)
    : QWidget(parent)
{
    setupUi();
    // Null when the parent is not the main frame; the busy checks below are then skipped.
    m_mainFrame = qobject_cast<MainFrame *>(parent);

    // This style sheet's 24 pixels overrides the 18 point size that setupUi gave the title.
    m_labTitle->setStyleSheet(QStringLiteral("font-size:24px;"));
    m_labVersion->setStyleSheet(QStringLiteral("padding-top:7px;"));
    m_labVersion->setText(QString::fromLatin1(kProgramVersion));
    m_btnMenuMore->setStyleSheet(InfoButtonStyle);

    buildMenu();

    m_btnUpdate->setToolTip(translateText(QStringLiteral("#IDS_AppUpgradeTips")));
    m_btnUpdate->setStyleSheet(QStringLiteral(
        "QToolButton{border-style:none; border-radius:0px; background-color:transparent; "
        "background-image:url(:/res/images/upgrade.svg);}QToolButton:hover{background-color:#333a41;}"));
    connect(m_btnUpdate, &QToolButton::clicked, this, &MainFrameTitle::showCheckUpdateDlg);
    // Stays hidden until a background check reports an update.
    m_btnUpdate->hide();

    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    connect(m_updateTimer, &QTimer::timeout, this, &MainFrameTitle::startBackgroundUpdateCheck);
    // Single-shot: one background check per title bar, unless a manual check from the menu stops
    // the timer first.
    m_updateTimer->start(kUpdateCheckDelayMs);
}

MainFrameTitle::~MainFrameTitle() = default;

void MainFrameTitle::setupUi()
{
    setObjectName(QStringLiteral("MainFrameTitle"));
    resize(970, 56);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSpacing(0);

    auto *widgetTitle = new QWidget(this);
    widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
    widgetTitle->setFixedHeight(56);
    auto *horizontalLayout = new QHBoxLayout(widgetTitle);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    verticalLayout->addWidget(widgetTitle);

    auto *widgetLogo = new QWidget(widgetTitle);
    widgetLogo->setObjectName(QStringLiteral("widgetLogo"));
    widgetLogo->setMinimumWidth(400);
    auto *logoLayout = new QHBoxLayout(widgetLogo);
    logoLayout->setObjectName(QStringLiteral("horizontalLayout_6"));
    logoLayout->setContentsMargins(1, 1, 1, 1);
    m_labIcon = new QLabel(widgetLogo);
    m_labIcon->setObjectName(QStringLiteral("labIcon"));
    m_labIcon->setFixedSize(32, 32);
    m_labIcon->setPixmap(QPixmap(QStringLiteral(":/res/icon/logo.ico")));
    m_labIcon->setScaledContents(true);
    m_labIcon->setAlignment(Qt::AlignCenter);
    logoLayout->addWidget(m_labIcon);
    logoLayout->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_labTitle = new QLabel(widgetLogo);
    m_labTitle->setObjectName(QStringLiteral("labTitle"));
    m_labTitle->setFont(titleFont(18, true));
    m_labTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labTitle->setWordWrap(true);
    logoLayout->addWidget(m_labTitle);
    m_labVersion = new QLabel(widgetLogo);
    m_labVersion->setObjectName(QStringLiteral("labVersion"));
    m_labVersion->setFont(titleFont(11, false));
    m_labVersion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    logoLayout->addWidget(m_labVersion);
    logoLayout->addStretch();
    horizontalLayout->addWidget(widgetLogo);
    horizontalLayout->addStretch();

    auto *widgetMenuMore = new QWidget(widgetTitle);
    widgetMenuMore->setObjectName(QStringLiteral("widgetMenuMore"));
    auto *moreLayout = new QGridLayout(widgetMenuMore);
    moreLayout->setObjectName(QStringLiteral("gridLayout_3"));
    moreLayout->setContentsMargins(0, 0, 12, 0);
    m_btnUpdate = smallButton<QToolButton>("btnUpdate", widgetMenuMore);
    m_btnMenuMore = smallButton<QToolButton>("btnMenu_More", widgetMenuMore);
    moreLayout->addWidget(m_btnUpdate, 0, 1);
    moreLayout->addWidget(m_btnMenuMore, 0, 2);
    horizontalLayout->addWidget(widgetMenuMore);

    auto *widgetMenu = new QWidget(widgetTitle);
    widgetMenu->setObjectName(QStringLiteral("widgetMenu"));
    auto *menuLayout = new QGridLayout(widgetMenu);
    menuLayout->setObjectName(QStringLiteral("gridLayout_2"));
    menuLayout->setContentsMargins(0, 0, 24, 0);
    menuLayout->addWidget(smallButton<QPushButton>("btnMenu_Min", widgetMenu), 0, 1);
    menuLayout->addWidget(smallButton<QPushButton>("btnMenu_Max", widgetMenu), 0, 2);
    menuLayout->addWidget(smallButton<QPushButton>("btnMenu_Close", widgetMenu), 0, 3);
    horizontalLayout->addWidget(widgetMenu);

    retranslateUi();
}

void MainFrameTitle::retranslateUi()
{
    setWindowTitle(QStringLiteral("Form"));
    m_labIcon->setStatusTip(QString());
}

QMenu *MainFrameTitle::programMenu() const
{
    return m_btnMenuMore->menu();
}

void MainFrameTitle::setMenuEnabled(bool enabled)
{
    m_btnMenuMore->setEnabled(enabled);
}

void MainFrameTitle::buildMenu()
{
    // A rebuild detaches the old menu first and defers its deletion to the event loop, so a menu
    // still on the call stack is not destroyed under it.
    if (QMenu *old = m_btnMenuMore->menu()) {
        m_btnMenuMore->setMenu(nullptr);
        old->deleteLater();
    }
    auto *menu = new QMenu(m_btnMenuMore);
    menu->setStyleSheet(QStringLiteral("font-size:14px;"));

    // Each action's object name is the key OnMenuActionTriggered dispatches on. For the two
    // language entries it must also equal the language code that updateLanguageMarks compares with
    // the stored setting.
    auto addAction = [this](QMenu *target, const QString &text, const char *name, bool checkable) {
        QAction *action = target->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, &MainFrameTitle::OnMenuActionTriggered);
    };

    QMenu *languages = menu->addMenu(translateText(QStringLiteral("#IDS_Language")));
    languages->setObjectName(QStringLiteral("Language"));
    // The language names are shown untranslated, each written in its own language.
    addAction(languages, QStringLiteral("简体中文"), "zh_cn", true);
    addAction(languages, QStringLiteral("English"), "en", true);
    menu->addSeparator();
    addAction(menu, translateText(QStringLiteral("#IDS_CheckUpgrade")), "Updater", false);
    addAction(menu, translateText(QStringLiteral("#IDS_DownloadCenter")), "Download", false);
    menu->addSeparator();
    // The log folder entry appears only when the DEBUG group's openlogdir value is exactly the
    // text 1.
    const QString openLogDir = ZDSettings::instance()->value(QStringLiteral("openlogdir"), QStringLiteral("DEBUG"), QString()).toString();
    if (openLogDir == QLatin1String("1"))
        addAction(menu, translateText(QStringLiteral("#IDS_LogDirectory")), "OpenLogDir", false);
    addAction(menu, translateText(QStringLiteral("#IDS_UserManual")), "Manual", false);
    addAction(menu, translateText(QStringLiteral("#IDS_About")), "About", false);

    // Instant popup: one click on the button opens the menu directly.
    m_btnMenuMore->setPopupMode(QToolButton::InstantPopup);
    m_btnMenuMore->setMenu(menu);
    updateLanguageMarks();
}

void MainFrameTitle::updateLanguageMarks()
{
    QMenu *menu = m_btnMenuMore->menu();
    auto *languages = menu ? menu->findChild<QMenu *>(QStringLiteral("Language")) : nullptr;
    if (!languages)
        return;
    const QString current = ZDSettings::instance()->language();
    for (QAction *action : languages->actions()) {
        const bool isCurrent = action->objectName() == current;
        action->setChecked(isCurrent);
        // The current language is checked and disabled, so only the other can be picked. A click
        // flips a checkable action's mark, and this call puts the mark back.
        action->setEnabled(!isCurrent);
    }
}

void MainFrameTitle::OnMenuActionTriggered()
{
    // A call with no sender yields an empty name, which matches no branch.
    const QString name = sender() ? sender()->objectName() : QString();
    if (name == QLatin1String("zh_cn") || name == QLatin1String("en")) {
        changeLanguage(name);
    } else if (name == QLatin1String("Manual")) {
        const QString path = QStringLiteral("%1/doc/%2").arg(ZDConfig::instance()->resourcesPath(),
                                                            translateText(QStringLiteral("#IDS_UserManual_File")));
        // A missing manual file does nothing and shows no message.
        if (QFileInfo(path).isFile())
            openLocalFile(path);
    } else if (name == QLatin1String("Updater")) {
        // A manual check stops a background check that has not started yet.
        m_updateTimer->stop();
        showCheckUpdateDlg();
    } else if (name == QLatin1String("Download")) {
        QDesktopServices::openUrl(QUrl(translateText(QStringLiteral("#IDS_DownloadCenter_URL"))));
    } else if (name == QLatin1String("About")) {
        // Modal, held on the stack, with no parent.
        AboutDlg dialog(nullptr);
        dialog.exec();
    } else if (name == QLatin1String("OpenLogDir")) {
        const QString root = ZDConfig::instance()->dataPath(QString());
        if (!root.isEmpty() && QFileInfo(root).isDir())
            openLocalFile(root);
    }
}

void MainFrameTitle::changeLanguage(const QString &language)
{
    // While the current panel works, the language stays as it is. The marks are restored because
    // the click has already toggled the action.
    if (m_mainFrame && m_mainFrame->isCurrentPanelBusy()) {
        updateLanguageMarks();
        showToast(translateText(QStringLiteral("#IDS_RUNNING_Tips")), 3000, 12, -1, -1);
        return;
    }
    // The program restarts: what ending it gives up is asked first.
    if (askBeforeQuit()) {
        // The program restarts only when the answer is 1 and the setting is stored. quit ends the
        // event loop later, while the new process starts at once.
        const int answer = NMessageBox::showMessage(translateText(QStringLiteral("#IDS_ChangeLanguage")),
                                                    translateText(QStringLiteral("#IDS_ChangeLanguage_Tips")),
                                                    QString(), 350, nullptr);
        // Set by setLanguage when the setting could not be written. On other refusals it stays
        // false and nothing is reported.
        bool notStored = false;
        if (answer == 1 && ZDSettings::instance()->setLanguage(language, &notStored)) {
            QCoreApplication::quit();
            QProcess::startDetached(ZDConfig::instance()->programFilePath(), QStringList());
        } else if (notStored) {
            // A restart would come up in the old language: the program stays, and says why.
            reportFileNotWritten(m_mainFrame ? static_cast<QWidget *>(m_mainFrame) : window(),
                                 QStringLiteral("#IDS_SaveFile_Failed"), ZDSettings::instance()->settingsFilePath(),
                                 QString());
        }
    }
    // Restores the marks on every path past the busy check, including a declined question.
    updateLanguageMarks();
}

void MainFrameTitle::showCheckUpdateDlg()
{
    // The same busy rule as for a language change.
    if (m_mainFrame && m_mainFrame->isCurrentPanelBusy()) {
        showToast(translateText(QStringLiteral("#IDS_RUNNING_Tips")), 3000, 12, -1, -1);
        return;
    }
    // Checking ends nothing: what the program would give up is asked when an update is installed.
    CheckUpdateDlg dialog(nullptr);
    dialog.exec();
}

void MainFrameTitle::startBackgroundUpdateCheck()
{
    // Each check gets its own updater, deleted after its first result. It is a child of the title
    // bar, so one that never answers is destroyed with the bar.
    auto *updater = new ZDUpdater(this);
    connect(updater, &ZDUpdater::checkForUpdateResult, this, [this, updater](int result) {
        onBackgroundCheckResult(result);
        updater->deleteLater();
    });
    updater->checkForUpdate();
}

void MainFrameTitle::onBackgroundCheckResult(int result)
{
    // Only 1, an offered update, shows the button; every other result leaves it hidden.
    if (result != 1)
        return;
    m_btnUpdate->setProperty("enable", true);
    m_btnUpdate->show();
}

void MainFrameTitle::changeEvent(QEvent *event)
{
    // A language change rebuilds the menu with the new texts and marks.
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        buildMenu();
    }
    QWidget::changeEvent(event);
}
