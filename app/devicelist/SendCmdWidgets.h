#pragma once
// The parts of the command console: one log record, the command line editor that takes text or
// hexadecimal input, and the port list of the console's port panel (the COM<n> links of the COM
// folder, then the device kit's port keys). GUI thread only.

#include "widgets/ComboBoxEx.h"
#include "widgets/LineEditEx.h"

#include <QByteArray>
#include <QString>

// One line of the console's log.
struct CmdLogRecord
{
    enum Type { Request = 1, Reply = 2, Pushed = -1 };
    int type = Request;
    QByteArray cmd;   // a request's command bytes as entered (before framing); else empty
    QByteArray data;  // the bytes sent or received
};

// The command box's line editor. Input type "0" is text, "1" hexadecimal: in hex mode only
// hexadecimal digits and spaces are taken, typed or pasted, so a typo never sends a NUL.
class CmdHexLineEdit : public LineEditEx
{
    Q_OBJECT
public:
    explicit CmdHexLineEdit(QWidget *parent = nullptr);
    ~CmdHexLineEdit() override;

    void setInputType(const QString &type);
    QString inputType() const { return m_inputType; }

    // True when `text` holds only hexadecimal digits and white space.
    static bool isHexInput(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_inputType = QStringLiteral("0");
};

// The console's port list. A serial port's item has its name ("COM3") as text and data; a kit
// device has its port key as text and an empty data string. Filled at start and again each time
// the list pops up.
class ZDComboBoxCOM : public ComboBoxEx
{
    Q_OBJECT
public:
    explicit ZDComboBoxCOM(QWidget *parent = nullptr);
    ~ZDComboBoxCOM() override;

    // Serial ports by number, then the kit's port keys; the current text stays current when it is
    // listed again. No signal is emitted while the list is rebuilt.
    void refreshPorts();
    // True when the item (the current one for -1) is a serial port.
    bool isSerialPort(int index = -1) const;
    void showPopup() override;

signals:
    // True when the current item is a serial port.
    void signalEnable(bool bEnable);
};
