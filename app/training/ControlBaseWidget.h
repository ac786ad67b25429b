#pragma once
// The parameter editors of the training dialogs, made from "controls.json" by
// ControlBaseWidgetFactory: a choice list (ComboBoxWidget, one of which fetches the service's
// base models), a whole or decimal number with limits (LineEditWidget) and an augmentation row of
// a check box and four comma-separated numbers (DataAugmentationParamWidget). Each editor reads
// and writes its value(s) as members of a JSON object under its key(s), kept as the "What's This"
// texts. GUI thread only.

#include "training/ControlsConfig.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

class GetModelList;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QThread;

class ControlBaseWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ControlBaseWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    virtual void init(ControlAttr attrs) = 0;
    virtual bool isValid() = 0;
    virtual QString labelText() = 0;
    virtual void readValue(QJsonObject values) = 0;
    virtual void writeValue(QJsonObject &values) = 0;

    QString controlType;
};

class ComboBoxWidget : public ControlBaseWidget
{
    Q_OBJECT
public:
    explicit ComboBoxWidget(QWidget *parent = nullptr);
    ~ComboBoxWidget() override;

    void init(ControlAttr attrs) override;
    bool isValid() override { return true; }
    QString labelText() override;
    void readValue(QJsonObject values) override;
    void writeValue(QJsonObject &values) override;

    QComboBox *comboBox() const { return m_comboBox; }
    QLabel *label() const { return m_label; }
    QList<QPair<QString, int>> items() const { return m_items; }
    // The base-model request's thread while it runs; null once the result was handled.
    QThread *modelListThread() const { return m_modelListThread; }

public slots:
    void getModelListResultSlot(bool success, QString errMsg);

private:
    void releaseModelListCall();

    QLabel *m_label = nullptr;
    QComboBox *m_comboBox = nullptr;
    QString displayText;
    QList<QPair<QString, int>> m_items;
    // The value readValue last asked for: a model list arriving later keeps it when it can.
    bool m_hasReadValue = false;
    int m_readValue = 0;
    QThread *m_modelListThread = nullptr;
    GetModelList *m_modelListCall = nullptr;
};

class LineEditWidget : public ControlBaseWidget
{
    Q_OBJECT
public:
    explicit LineEditWidget(QWidget *parent = nullptr);

    void init(ControlAttr attrs) override;
    bool isValid() override;
    QString labelText() override;
    void readValue(QJsonObject values) override;
    void writeValue(QJsonObject &values) override;

    QLineEdit *lineEdit() const { return m_lineEdit; }
    QLabel *label() const { return m_label; }

public slots:
    void textChanged(QString text);

private:
    bool checkText(const QString &text);
    void setEditText(const QString &text);

    QLabel *m_label = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QString displayText;
    QString lineEditType;
    int maxInt = 0;
    int minInt = 0;
    int currentInt = 0;
    double maxDouble = 0;
    double minDouble = 0;
    double currentDouble = 0;
    int precision = 0;
};

class DataAugmentationParamWidget : public ControlBaseWidget
{
    Q_OBJECT
public:
    explicit DataAugmentationParamWidget(QWidget *parent = nullptr);

    void init(ControlAttr attrs) override;
    bool isValid() override;
    QString labelText() override;
    void readValue(QJsonObject values) override;
    void writeValue(QJsonObject &values) override;

    QCheckBox *checkBox() const { return m_checkBox; }
    QLineEdit *lineEdit() const { return m_lineEdit; }

private:
    QCheckBox *m_checkBox = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QString displayText;
};

class ControlBaseWidgetFactory
{
public:
    // A new initialised editor for the control id; null for an unknown id or kind.
    static ControlBaseWidget *create(const QString &id, QWidget *parent);
};
