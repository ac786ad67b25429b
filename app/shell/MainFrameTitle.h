#pragma once
// The main window's title bar: program icon, title and version, the update button (shown once
// a newer version is offered) and the program menu: interface language, update check,
// download centre, data folder, user manual and about.

#include <QWidget>

class MainFrame;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;

class MainFrameTitle : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kUpdateCheckDelayMs = 60000;

    explicit MainFrameTitle(QWidget *parent);
    ~MainFrameTitle() override;

    void setMenuEnabled(bool enabled);

    QMenu *programMenu() const;
    QToolButton *updateButton() const { return m_btnUpdate; }
    QTimer *updateCheckTimer() const { return m_updateTimer; }

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void OnMenuActionTriggered();
    void showCheckUpdateDlg();

private:
    void setupUi();
    void retranslateUi();
    void buildMenu();
    void updateLanguageMarks();
    void changeLanguage(const QString &language);
    void startBackgroundUpdateCheck();
    void onBackgroundCheckResult(int result);

    MainFrame *m_mainFrame = nullptr;
    QTimer *m_updateTimer = nullptr;
    QLabel *m_labIcon = nullptr;
    QLabel *m_labTitle = nullptr;
    QLabel *m_labVersion = nullptr;
    QToolButton *m_btnUpdate = nullptr;
    QToolButton *m_btnMenuMore = nullptr;
};
