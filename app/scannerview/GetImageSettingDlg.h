#pragma once
// The get-image settings: picture type, resolution ratio, format, quality, pre-processing and
// the polling interval, offered from the values the device allows and stored in the "IMGGET"
// settings group, from which every connected device rebuilds its image commands. GUI thread.

#include "widgets/NDialogEx.h"

#include <QPointer>
#include <QStringList>

class ComboBoxEx;
class QLineEdit;
class SpinBoxEx;
class ZDDeviceCommand;

// Fills `box` with the values that the key's translation labels (others are not offered), each
// item carrying its value; the item of `current` becomes current.
void fillParamCombo(ComboBoxEx *box, const QString &key, const QStringList &values, const QString &current);

class GetImageSettingDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit GetImageSettingDlg(QPointer<ZDDeviceCommand> command, QWidget *parent = nullptr);
    ~GetImageSettingDlg() override;

    void initUi();
    void loadValues();
    bool onConfirm() override;

    ComboBoxEx *typeBox() const { return m_comboType; }
    ComboBoxEx *ratioBox() const { return m_comboRatio; }
    ComboBoxEx *formatBox() const { return m_comboFormat; }
    ComboBoxEx *qualityBox() const { return m_comboQuality; }
    ComboBoxEx *preproBox() const { return m_comboPrepro; }
    SpinBoxEx *intervalBox() const { return m_spinInterval; }
    QLineEdit *resolutionEdit() const { return m_editResolution; }
    QWidget *qualityRow() const { return m_rowQuality; }
    QWidget *preproRow() const { return m_rowPrepro; }

private slots:
    void onTypeChanged(int index);
    void onFormatChanged(int index);

private:
    void updateDialogHeight();

    QLineEdit *m_editResolution = nullptr;
    SpinBoxEx *m_spinInterval = nullptr;
    ComboBoxEx *m_comboType = nullptr;
    ComboBoxEx *m_comboRatio = nullptr;
    ComboBoxEx *m_comboFormat = nullptr;
    ComboBoxEx *m_comboQuality = nullptr;
    ComboBoxEx *m_comboPrepro = nullptr;
    QWidget *m_rowQuality = nullptr;
    QWidget *m_rowPrepro = nullptr;
    int m_qualityRowHeight = 40;
    int m_preproRowHeight = 40;
    int m_baseHeight = 320;
    QString m_lastType = QStringLiteral("0");
    QPointer<ZDDeviceCommand> m_command;
};
