#pragma once
// The tool property panel: the parameters of one workflow node as pages of setting controls, with
// a button row of Cancel, the tests the tool's description asks for, and OK. It changes nothing
// in the node and sends nothing to the camera: it reports what the user wants with
// operationChanged (and template or benchmark changes at once with propertyValueChanged); the
// node edit page carries it out and answers tests through OnDoTestResult. Deletes itself when
// closed. GUI thread only.

#include "vision/ZDNodeData.h"

#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class IImageView;
class QLabel;
class ZDPropertyWidget;
struct _tagZDPropertyInfo;

// What the user asks of the node being edited. Only the three tests reach the camera.
enum SOLOperation {
    SOLOpTestOnce = 1,
    SOLOpTestStart = 2,
    SOLOpTestStop = 3,
    SOLOpOk = 4,
    SOLOpCancel = 5,
};
Q_DECLARE_METATYPE(SOLOperation)

// Registers SOLOperation and the node records for QVariant and queued signals; safe to call again.
void registerSOLOperationType();

class PropertySettingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit PropertySettingPanel(QWidget *parent = nullptr);
    ~PropertySettingPanel() override;

    // Shows `node` with its description (taken over by the property widget; null: none) and values.
    void setParam(const ZDToolNode &node, _tagZDPropertyInfo *info, const ZDPropertyValue &values);
    void setImageView(IImageView *view);
    // Rebuilds the button row: Cancel, the known test ids in order ("ID_TEST", "ID_TEST_ONE",
    // "ID_TEST_ONCE"), OK.
    void setButtons(const QStringList &ids);

    ZDToolNode toolNode() const { return m_toolNode; }
    ZDPropertyWidget *propertyWidget() const { return m_propertyWidget; }
    QLabel *titleLabel() const { return m_labTitle; }
    QWidget *buttonsWidget() const { return m_widgetBtns; }
    QWidget *showModeWidget() const { return m_widgetShowMode; }

signals:
    void propertyValueChanged(const QString &controlType, const QString &controlId, const QVariant &controlValue);
    void operationChanged(SOLOperation op, const ZDToolNode &toolNode,
                          const ZDPropertyValue &values = ZDPropertyValue());
    void closed();

public slots:
    void OnDoTestResult(SOLOperation op, bool ret);
    void OnPropertyValueChanged(const QString &changedId);
    void OnPropertyCustomChanged(const QString &changedId, const QString &type, const QVariant &params);
    void OnBtnOkClicked();
    void OnBtnCancelClicked();
    void OnBtnTestOnceClicked();
    void OnBtnTestClicked(bool checked);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ZDToolNode m_toolNode;
    QLabel *m_labTitle = nullptr;
    QWidget *m_widgetClient = nullptr;
    ZDPropertyWidget *m_propertyWidget = nullptr;
    QWidget *m_widgetBtns = nullptr;
    QWidget *m_widgetShowMode = nullptr;
};
