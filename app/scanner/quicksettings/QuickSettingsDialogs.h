#pragma once
// The small dialogs of the quick settings page's tools: the read-test settings (library test;
// device and trigger tests), the focus choice and the focus point picked in the current image.
// GUI thread.

#include "widgets/NDialogEx.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QRect>

class BCodeImageView;
class ComboBoxEx;
class QCheckBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;
class SpinBoxEx;
class ZDDeviceCommand;

// The number of runs of the device test ("TestEx") or the trigger test ("TestTrigger").
class TestExSettingsForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 288;
    static constexpr int kHeight = 52;
    explicit TestExSettingsForm(const QString &group, QWidget *parent = nullptr);
    void loadSettings();
    void saveSettings();

    QString group;
    QFormLayout *formLayout = nullptr;
    QLabel *label_NumberOfTimes = nullptr;
    SpinBoxEx *spinBox_NumberOfTimes = nullptr;
};

class TestExSettingsDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit TestExSettingsDlg(const QString &group, QWidget *parent = nullptr);
    bool onConfirm() override;
    TestExSettingsForm *form() const { return m_form; }

private:
    QVBoxLayout *m_layout = nullptr;
    TestExSettingsForm *m_form = nullptr;
};

// The library test: library, trigger offset, automatic trigger (settings group "test").
class TestSettingsForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 341;
    static constexpr int kHeight = 144;
    explicit TestSettingsForm(QPointer<ZDDeviceCommand> command, QWidget *parent = nullptr);
    void loadSettings();
    void saveSettings();

    QPointer<ZDDeviceCommand> command;
    QFormLayout *formLayout = nullptr;
    QLabel *label_ConfigLib = nullptr;
    ComboBoxEx *comboBox_ConfigLib = nullptr;
    QLabel *label_TimeOffset = nullptr;
    SpinBoxEx *spinBox_TimeOffset = nullptr;
    QCheckBox *checkBox_AutoTrigger = nullptr;
    QCheckBox *checkBox_SaveNGImage = nullptr;
};

class TestSettingsDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit TestSettingsDlg(QPointer<ZDDeviceCommand> command, QWidget *parent = nullptr);
    bool onConfirm() override;
    TestSettingsForm *form() const { return m_form; }

private:
    QVBoxLayout *m_layout = nullptr;
    TestSettingsForm *m_form = nullptr;
};

// Auto focus (10) or point focus (11), and whether a new position goes to every library.
class AutoFocusSettingDlg : public NDialogEx
{
    Q_OBJECT
public:
    static constexpr int kResultAuto = 10;
    static constexpr int kResultPoint = 11;
    explicit AutoFocusSettingDlg(QWidget *parent = nullptr);
    void initContent(bool focusAdjustable);
};

// Covers the image area of the view with the current image; a left click picks the point in
// device pixels and ends the dialog with 11.
class SelectPointFocusDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kResultSelected = 11;
    SelectPointFocusDlg(int imageWidth, int imageHeight, QPixmap pixmap, QWidget *view);
    QPoint selectedPoint() const { return QPoint(m_selectedX, m_selectedY); }
    QRect imageRect() const { return m_imageRect; }
    // The image point of a click at `click` with the image drawn into `drawn`: inside 0 … size - 1,
    // so a click on a margin gives the nearest edge; (0, 0) for an empty rectangle.
    static QPoint imagePoint(const QRect &drawn, int imageWidth, int imageHeight, const QPoint &click);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPixmap m_pixmap;
    QRect m_imageRect;
    int m_imageWidth = 1920;
    int m_imageHeight = 1280;
    int m_selectedX = 0;
    int m_selectedY = 0;
};
