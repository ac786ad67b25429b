#pragma once
// The training parameter dialog: the train type (shown, not changed here), the parameter editors
// of the page "ParamSettingDialog", a model description and the folder that receives the trained
// model. It reads the task's "param" when it opens and rewrites it on Save; a Save that cannot
// write it keeps the dialog open. GUI thread only.

#include "widgets/NDialogEx.h"

#include <QList>

class ControlBaseWidget;
class QGridLayout;
class QLineEdit;
class QRadioButton;

class ZDParamSettingDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDParamSettingDlg(QWidget *parent = nullptr);

    bool onConfirm() override;

    QList<ControlBaseWidget *> paramWidgets() const { return m_paramWidgets; }
    QGridLayout *paramLayout() const { return m_paramLayout; }
    QRadioButton *cloudRadio() const { return m_cloudRadio; }
    QRadioButton *localRadio() const { return m_localRadio; }
    QLineEdit *modelDescEdit() const { return m_modelDescEdit; }
    QLineEdit *savePathEdit() const { return m_savePathEdit; }

private slots:
    void onSelectPathBtnClicked();

private:
    void initUi();
    void createParamWidgets();
    bool loadParam();
    bool checkParams();
    // False, told over the dialog naming the file, when "param" was not written.
    bool saveParam();

    QGridLayout *m_paramLayout = nullptr;
    QRadioButton *m_cloudRadio = nullptr;
    QRadioButton *m_localRadio = nullptr;
    QLineEdit *m_modelDescEdit = nullptr;
    QLineEdit *m_savePathEdit = nullptr;
    QList<ControlBaseWidget *> m_paramWidgets;
};
