/*
 * The console's command line editor and port list. CmdHexLineEdit filters each printable key by
 * its input type ("0" text, "1" hexadecimal), inserts what it accepts itself, and can pad an odd
 * count of hex digits when it loses focus. ZDComboBoxCOM rebuilds its items from the COM folder
 * and then the device kit, keeps the chosen text selected when it is listed again, and reports
 * through signalEnable whether the current item is a serial port.
 */
#include "SendCmdWidgets.h"

#include "ZDDeviceKit.h"
#include "base/ZDSettings.h"
#include "widgets/GuiHelpers.h"

#include "ComFolder.h"
#include "ComPorts.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QSignalBlocker>

CmdHexLineEdit::CmdHexLineEdit(QWidget *parent) : LineEditEx(parent) {}

CmdHexLineEdit::~CmdHexLineEdit() = default;

void CmdHexLineEdit::setInputType(const QString &type)
{
    m_inputType = type;
}

bool CmdHexLineEdit::isHexInput(const QString &text)
{
    // Empty or all-space text counts as hexadecimal.
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        const ushort u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

void CmdHexLineEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Paste, Ctrl combinations and keys outside printable ASCII, such as Backspace or the arrows
    // whose key codes lie far above 0x7E, go to the base editor. A printable key is swallowed when
    // the type is neither "0" nor "1", or in hex mode when it is neither a hex digit nor a space.
    if (event->matches(QKeySequence::Paste) || (event->modifiers() & Qt::ControlModifier) || key < 0x20
        || key > 0x7E) {
        LineEditEx::keyPressEvent(event);
        return;
    }
    event->accept();
    const QString typed = event->text();
    const bool hex = m_inputType == QLatin1String("1");
    if ((!hex && m_inputType != QLatin1String("0")) || typed.isEmpty())
        return;
    if (hex && !isHexInput(typed))
        return;
    // Inserted here rather than by QLineEdit, so the completer does not pop up over each key.
    QString current = text();
    // Typed text replaces any selection: with "12|34" and "a" typed, the text becomes "12a34" and
    // the cursor lands after the a.
    int at = cursorPosition();
    if (hasSelectedText()) {
        at = selectionStart();
        current.remove(at, selectedText().size());
    }
    current.insert(at, typed);
    const QSignalBlocker blocker(this);
    setText(current);
    setCursorPosition(at + typed.size());
}

void CmdHexLineEdit::focusOutEvent(QFocusEvent *event)
{
    LineEditEx::focusOutEvent(event);
    // Padding runs only when this editor is not in text mode and the stored cmdInputType setting
    // is "0".
    if (m_inputType == QLatin1String("0")
        || ZDSettings::instance()->localSetting(QStringLiteral("cmdInputType")) != QLatin1String("0"))
        return;
    QString current = text();
    int digits = 0;
    for (const QChar c : current)
        digits += c.isSpace() ? 0 : 1;
    // An odd last digit is the low half of its byte: "01 02 3" -> "01 02 03".
    if (digits % 2 == 1) {
        current.insert(current.size() - 1, QLatin1Char('0'));
        setText(current);
    }
}

ZDComboBoxCOM::ZDComboBoxCOM(QWidget *parent) : ComboBoxEx(parent) {}

ZDComboBoxCOM::~ZDComboBoxCOM() = default;

void ZDComboBoxCOM::refreshPorts()
{
    const QString remembered = currentText();
    const QSignalBlocker blocker(this);
    clear();
    // listComPorts gives each number once, in number order.
    for (const zdcom::ComPortEntry &port : zdcom::listComPorts(zdcom::comFolder())) {
        const QString name = QStringLiteral("COM%1").arg(port.number);
        addItem(name, name);
    }
    QList<QString> keys;
    ZDDeviceKit::Instance()->enumDevicesUsbAndNet(keys);
    for (const QString &key : keys)
        addItem(key, QString());
    const int found = findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        setCurrentIndex(found);
}

bool ZDComboBoxCOM::isSerialPort(int index) const
{
    // -1 means the current item. With no items the current index is -1, so the answer is false.
    const int at = index < 0 ? currentIndex() : index;
    return at >= 0 && !itemData(at).toString().isEmpty();
}

void ZDComboBoxCOM::showPopup()
{
    refreshPorts();
    // signalEnable is emitted here by hand because refreshPorts blocks signals while it rebuilds
    // the list.
    emit signalEnable(isSerialPort());
    fitComboPopupWidth(this);
    ComboBoxEx::showPopup();
}
