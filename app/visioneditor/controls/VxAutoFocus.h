#pragma once
// The lens focus: the property control holding the focus position (with a button opening the
// focus dialog while a device is being edited) and the focus dialog, which shows a live image,
// runs an automatic or a point focus on the camera, follows it by polling and hands the
// resulting position back. GUI thread only; device commands wait in local event loops, so the
// dialog guards itself after each.

#include "controls/ZDControlBase.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/NDialogEx.h"

#include "widgets/SpinSlider.h"

#include <QPointer>
#include <QPushButton>

class ImageClipLabel;
class ProgressWidget;
class QCheckBox;
class QLabel;
class WaittingWidget;

class ZDVxAutoFocus : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_container; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;
    SpinBoxEx *spinBox() const { return m_spinBox; }
    QPushButton *focusButton() const { return m_button; }

public slots:
    void onFocusValue(int value);

private:
    QPointer<SpinBoxEx> m_spinBox;
    QPointer<QWidget> m_container;
    QPointer<QPushButton> m_button;
};

class AutoFocusDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit AutoFocusDlg(QWidget *parent = nullptr);
    ~AutoFocusDlg() override;

    bool setDevice(QPointer<ZDDeviceConnector> device);
    bool onClose() override;
    // The focus command sequence: the position as text, or empty on failure.
    QString doFocus(bool point, QPoint pt);

    // How long one run may poll before it counts as failed.
    int runLimitMs = 90000;

signals:
    void valueChanged(int value);

public slots:
    void updateImage(bool waitting = false);
    void on_btnAutoFocus_clicked();
    void on_btnStartPointFocus_clicked();
    void on_btnStopPointFocus_clicked();
    void onPointFocusClicked(QPoint pt);

private:
    void buildForm();
    void runFocus(bool point, QPoint pt);
    bool accepted(const QString &code, const QByteArray &payload, QByteArray &reply);

    QPointer<WaittingWidget> m_waiting;
    QPointer<ZDDeviceConnector> m_device;

    QWidget *m_widgetTool = nullptr;
    QWidget *m_widgetBtns = nullptr;
    QWidget *m_widgetPointFocus = nullptr;
    QWidget *m_widgetImageView = nullptr;
    QCheckBox *m_chkPlayImage = nullptr;
    SpinBoxEx *m_sbPlayInterval = nullptr;
    ImageClipLabel *m_labImageView = nullptr;
    QLabel *m_labTips = nullptr;
    ProgressWidget *m_progressBar = nullptr;
};
