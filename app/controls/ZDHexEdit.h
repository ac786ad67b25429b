#pragma once
// The hex text control "HexEdit": a byte string edited as hexadecimal text, with a read-only
// line showing the same bytes as characters and a button that opens HexEditDlg (a larger line
// and a table of every character code). The value is the hexadecimal digits without spaces.
//
// The local setting "cmdInputType" decides how keys become text: "0" hex entry (digits typed
// as they are, no spaces), "1" character entry (each typed character becomes its two-digit
// code, shown in space-separated groups); any other value shows nothing and drops typing. The
// control follows changes of the setting (ZDSettings::updateCmdInputType); the dialog reads it
// when it opens. A change that leaves half a byte is reported only once the byte is complete
// (Return and accepting the dialog report in any case). GUI thread only.

#include "controls/ZDControlBase.h"
#include "widgets/LineEditEx.h"
#include "widgets/NDialogEx.h"

class QPushButton;

// The input line of the control and of the dialog: typing and pasting by the input type, no
// input method, no context menu.
class HexLineEdit : public LineEditEx
{
    Q_OBJECT
public:
    explicit HexLineEdit(QWidget *parent = nullptr);
    ~HexLineEdit() override;

    QString inputType;

    // Character entry: inserts `code` as one token at the cursor (replacing the selection) and
    // sets the text with signals on, the cursor after the token.
    void insertToken(const QString &code);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

class HexEditDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit HexEditDlg(QWidget *parent = nullptr);
    ~HexEditDlg() override;

    void initUi();
    void setHexText(const QString &text, int maxLength);
    // The digits without spaces, an odd count completed by a 0 before the last digit.
    QString hexText();
    void refreshAscii();
    HexLineEdit *hexLineEdit() const { return m_hexEdit; }
    LineEditEx *asciiView() const { return m_asciiView; }

public slots:
    void onHexTextChanged(const QString &text);
    void onAsciiClicked(int code);

private:
    HexLineEdit *m_hexEdit = nullptr;
    LineEditEx *m_asciiView = nullptr;
    QString m_inputType;
};

class ZDHexEdit : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

    HexLineEdit *lineEdit() const { return m_lineEdit; }
    LineEditEx *asciiView() const { return m_asciiView; }
    QPushButton *dialogButton() const { return m_button; }

public slots:
    void onEditingFinished();
    void onTextChanged(const QString &text);
    void refreshAscii();
    void onInputTypeChanged(const QString &inputType);
    void openHexEditDlg();

private:
    HexLineEdit *m_lineEdit = nullptr;
    LineEditEx *m_asciiView = nullptr;
    QWidget *m_container = nullptr;
    QPushButton *m_button = nullptr;
    QString m_lastText;
    QString m_inputType;
    int m_maxLength = -1;
};
