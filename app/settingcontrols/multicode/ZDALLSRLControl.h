#pragma once
// "MULTICODESET": a list of code entries (symbology or all symbologies, length, one character),
// edited in the modal table ALLSRL behind a button on the page. The value is one text with
// two-letter markers: "<rows>ZH" then "<index>ZI<length>ZJ<hex char>ZK<symbology>ZL" per row.
// The item's Limit gives the row count ("ZH"), the first index ("ZI"), the length range ("ZJ")
// and the offered symbologies ("ZL"). The control sends nothing: a changed value goes to its
// page. GUI thread.

#include "controls/ZDControlBase.h"
#include "widgets/NDialogEx.h"

#include <QMap>
#include <QValidator>

class QPushButton;
class QTableWidget;

// The hex text decoded to bytes, up to the first zero byte, read as Latin-1.
QString hexToText(const QString &hex);

// Accepts only text whose characters all fit in one Latin-1 byte (typed, pasted or dropped): the
// value stores the Latin-1 byte, so anything above U+00FF would be sent as something else.
class Latin1Validator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

struct MultiCodeRow
{
    int symbology = 0; // 0: all symbologies
    int length = 0;
    QString string;    // the character as lower-case hex of its Latin-1 byte, or empty
};

class ALLSRL : public NDialogEx
{
    Q_OBJECT
public:
    explicit ALLSRL(QWidget *parent = nullptr);
    ~ALLSRL() override;

    void parseLimits(const QString &limit);
    // Builds the table's look and loads the rows of `value`.
    void initialise();
    void loadRows();
    // The rows of a value text (what loadRows shows); the index and the count are not read.
    static QList<MultiCodeRow> readRows(const QString &value);
    void addRow();
    void swapRows(int a, int b);
    void updateMoveButtons();
    void composeValue();

    QString value;
    QList<MultiCodeRow *> rows;
    int maxRows = 0;
    int indexMin = 0;
    int lengthMin = 0;
    int lengthMax = 0;
    QMap<int, QString> allowed;

    QTableWidget *table() const { return m_table; }
    QPushButton *btnAdd = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void appendTableRow(MultiCodeRow *row);
    int rowOfWidget(QWidget *w, int column) const;
    QPushButton *rowButton(const QString &key);
    void removeRow(int r);

    QTableWidget *m_table = nullptr;
    QWidget *m_main = nullptr;
};

class ZDALLSRLControl : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override { return m_value; }
    QVariant saveValue() override { return m_value; }
    bool createWidget(QWidget *parent) override;
    bool isChanged(const QVariant &v) override;
    using ZDControlBase::isChanged;

    QPushButton *settingButton() const { return m_button; }

public slots:
    void openDialog();

private:
    QWidget *m_widget = nullptr;
    QPushButton *m_button = nullptr;
    QString m_value;
};
