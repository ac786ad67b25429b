#pragma once
// The group attribute dialog: the networking mode of a master's group and, in mode 0, the
// priority and the barcode minimum and maximum. It edits a copy of one record; the page emits
// `comfirm` after Save wrote the form into it, and the dialog accepts.
//
// The two option lists come from the language files ("value:text|..."); only options whose
// value is a number inside the device's reported range are offered, so a huge or broken range
// costs nothing. A list that ends up empty leaves its field as the record had it. GUI thread only.

#include "NetGroupDeviceInfo.h"
#include "widgets/NDialogEx.h"

#include <QWidget>

class ComboBoxEx;
class QLabel;
class QPushButton;
class QSpinBox;

class GroupEditAttrWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GroupEditAttrWidget(QWidget *parent = nullptr);

    void setDevice(const NetGroupDeviceInfo &record);
    NetGroupDeviceInfo device() const { return editedDevice; }

    ComboBoxEx *modeBox() const { return grModeComboBox; }
    ComboBoxEx *priorityBox() const { return grSyncModeComboBox; }
    QSpinBox *minBox() const { return grSyncModeMinSpinBox; }
    QSpinBox *maxBox() const { return grSyncModeMaxSpinBox; }
    QLabel *messageLabel() const { return msgLabel; }
    QPushButton *saveButton() const { return pushButton; }

signals:
    void comfirm();

private slots:
    void on_buttonBox_accepted();
    void on_grMode_change(int index);
    void on_grSyncMode_change(int index);
    void on_spinBoxMin_change(int value);
    void on_spinBoxMax_change(int value);

private:
    void showRowsForMode(int mode);
    void markLabel(QLabel *label, const QString &textKey, bool changed);
    // Fills `box` with the options of `textKey` inside low..high; false when the text has none.
    bool fillOptions(ComboBoxEx *box, const QString &textKey, const QString &lowText, const QString &highText,
                     const QString &currentText);

    QLabel *grModeLabel = nullptr;
    ComboBoxEx *grModeComboBox = nullptr;
    QLabel *grSyncModeLabel = nullptr;
    ComboBoxEx *grSyncModeComboBox = nullptr;
    QLabel *grSyncModeMinLabel = nullptr;
    QSpinBox *grSyncModeMinSpinBox = nullptr;
    QLabel *grSyncModeMaxLabel = nullptr;
    QSpinBox *grSyncModeMaxSpinBox = nullptr;
    QLabel *msgLabel = nullptr;
    QPushButton *pushButton = nullptr;
    NetGroupDeviceInfo editedDevice;
    NetGroupDeviceInfo initialDevice;
    bool saveWasEnabled = true;
};

class GroupEditAttrDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit GroupEditAttrDlg(QWidget *parent = nullptr);
    GroupEditAttrWidget *widget() const { return page; }

public slots:
    void comfirmSlot() { accept(); }

private:
    GroupEditAttrWidget *page = nullptr;
};
