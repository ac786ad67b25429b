/*
 * Implements the hex byte editor. HexLineEdit turns key presses into hexadecimal text according to
 * its inputType; ZDHexEdit wraps one in the property control with a read-only character view and a
 * button, and HexEditDlg offers the same editing alongside a character table. Text flows from the
 * line's textChanged to a normalising slot, which rewrites the line with signals blocked and then
 * redraws the character view through refreshAscii. Odd digit counts get a 0 before their last
 * digit on focus loss in hex entry and when the dialog's text is read. The value handed on is the
 * digits without spaces.
 */
#include "controls/ZDHexEdit.h"

#include "controls/ZDControlHelpers.h"

#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/AsciiInputWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NMessageBox.h"
#include "widgets/ZDIconHelper.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

using zdcontrols::forEachAttribute;
using zdcontrols::named;

namespace {

const QString kHexEntry = QStringLiteral("0");
const QString kCharEntry = QStringLiteral("1");

QString currentInputType()
{
    return ZDSettings::instance()->localSetting(QStringLiteral("cmdInputType"));
}

// The line's length limit for `maxLength` bytes: factor digits (and separators) per byte, less
// `less`; computed wide and kept inside QLineEdit's own range.
int lengthLimit(int maxLength, int factor, int less)
{
    // Example: 10 bytes with factor 3 and less 1 give 29, room for ten groups without a trailing
    // space; a maxLength of 0 or below gives 0.
    return int(qBound<qint64>(0, qint64(maxLength) * factor - less, 32767));
}

// Character entry: the two-digit groups of a text; longer groups are split into their digit
// pairs, shorter ones dropped.
QString twoDigitGroups(const QString &text)
{
    QStringList kept;
    // Empty parts from doubled or trailing spaces have size 0 and are dropped, so "AB  CD "
    // becomes "AB CD"; a lone digit, such as the "C" of "AB C", is lost.
    for (const QString &part : text.split(QLatin1Char(' '))) {
        if (part.size() == 2) {
            kept << part;
        } else if (part.size() > 2) {
            for (const QString &sub : formatHexText(part).split(QLatin1Char(' ')))
                if (sub.size() == 2)
                    kept << sub;
        }
    }
    return kept.join(QLatin1Char(' '));
}

// Pieces of two characters from the start (a last single one stays alone), joined by spaces.
QString pairUp(const QString &text)
{
    QStringList pieces;
    for (int i = 0; i < text.size(); i += 2)
        pieces << text.mid(i, 2);
    return pieces.join(QLatin1Char(' '));
}

QString withoutSpaces(QString text)
{
    return text.remove(QLatin1Char(' '));
}

void setTextBlocked(QLineEdit *edit, const QString &text)
{
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

// A pasted text is whole hexadecimal bytes (spaces aside).
bool isHexBytes(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    const QString digits = withoutSpaces(text);
    // Example: "AB C" fails (three digits), "ab cd" passes, and an empty clipboard fails.
    return !digits.isEmpty() && digits.size() % 2 == 0 && hex.match(digits).hasMatch();
}

} // namespace

// ---- HexLineEdit ----

HexLineEdit::HexLineEdit(QWidget *parent) : LineEditEx(parent)
{
    // With input methods off, composed text cannot reach the line outside keyPressEvent, and
    // without the context menu, its Paste action cannot skip the clipboard check there.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

HexLineEdit::~HexLineEdit() = default;

void HexLineEdit::insertToken(const QString &code)
{
    QString current = text();
    int pos = cursorPosition();
    // A selection bounded by spaces on both sides loses all but its leading space; a one-space
    // selection removes nothing. When the cursor sits at the selection's end, pos moves back by
    // what was removed.
    if (hasSelectedText()) {
        const int selStart = selectionStart();
        const QString sel = selectedText();
        const int selLen = sel.size();
        if (!(sel.startsWith(QLatin1Char(' ')) && sel.endsWith(QLatin1Char(' ')))) {
            current.remove(selStart, selLen);
            if (pos != selStart)
                pos -= selLen;
        } else if (selLen > 1) {
            // keep the space the selection starts with, so the groups stay apart
            current.remove(selStart + 1, selLen - 1);
            if (pos != selStart)
                pos -= selLen - 1;
        }
    }
    QStringList tokens = current.split(QLatin1Char(' '));
    int at = -1;
    for (int u = 0; u < tokens.size(); ++u) {
        // Tokens are taken as two digits plus a space, so token u starts at 3*u, and the new token
        // goes before the first one starting at or after the cursor. Example: "AB CD EF" with the
        // cursor at 4 gives at = 2 and "AB CD XX EF".
        if (3 * u >= pos) {
            at = u;
            break;
        }
    }
    if (at >= 0)
        tokens.insert(at, code);
    else
        tokens.append(code);
    const QString newText = tokens.join(QLatin1Char(' '));
    qDebug() << "new_text=" << newText;
    setText(newText);
    if (at >= 0) {
        const QSignalBlocker blocker(this);
        // 3*at + 2 is just past the inserted token, 8 in the example above; when the token is
        // appended, setText has already put the cursor at the end.
        setCursorPosition(3 * at + 2);
    }
}

void HexLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        // A read-only line goes to Qt, which ignores the paste; otherwise only an even run of hex
        // digits may be pasted, and anything else shows a message box instead.
        if (isReadOnly() || isHexBytes(QApplication::clipboard()->text())) {
            LineEditEx::keyPressEvent(event);
            return;
        }
        NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                 translateText(QStringLiteral("#IDS_HexFormat_Error")),
                                 translateText(QStringLiteral("#IDS_MessageBox_OK")), 350, nullptr);
        return;
    }
    const int key = event->key();
    // A read-only line takes no typing: Qt's own handling ignores it, where the insertion
    // below would set the text regardless.
    if ((event->modifiers() & Qt::ControlModifier) || key < 32 || key > 126 || isReadOnly()) {
        LineEditEx::keyPressEvent(event);
        return;
    }
    if (event->text().isEmpty())
        return;
    // Every printable character as its code, in UTF-8 (the program's 8-bit encoding).
    const QString code = QString::fromLatin1(event->text().toUtf8().toHex().toUpper());
    // In character entry every printable key, digits included, becomes its code: typing "1"
    // inserts the token "31".
    if (inputType == kCharEntry) {
        insertToken(code);
        return;
    }
    if (inputType != kHexEntry)
        return; // an unknown input type takes no typing

    QString current = text();
    int pos = cursorPosition();
    const int selStart = selectionStart();
    const int selLen = selectedText().size();
    if (selLen > 0)
        current.remove(selStart, selLen);
    // Qt key codes ignore case, so "a" and "A" both count as hex keys and are inserted upper-case;
    // any other printable key inserts its code, e.g. "g" inserts "67".
    const bool hexKey = (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_F);
    const QString inserted = hexKey ? event->text().toUpper() : code;
    qDebug() << "cursorPos=" << pos;
    qDebug() << "key len=" << inserted.size();
    if (selLen > 0 && pos != selStart)
        pos -= selLen;
    current.insert(pos, inserted);
    setText(current);
    const QSignalBlocker blocker(this);
    setCursorPosition(pos + inserted.size());
}

void HexLineEdit::focusOutEvent(QFocusEvent *event)
{
    LineEditEx::focusOutEvent(event);
    if (currentInputType() != kHexEntry)
        return;
    static const QRegularExpression space(QStringLiteral("\\s"));
    QString digits = text();
    digits.remove(space);
    // An even count leaves the line untouched, spaces included; an odd one is rewritten without
    // whitespace and with a 0 before its last digit, so "AB C" becomes "AB0C".
    if (digits.size() % 2 == 0)
        return;
    digits.insert(digits.size() - 1, QLatin1Char('0'));
    setText(digits);
}

// ---- HexEditDlg ----

HexEditDlg::HexEditDlg(QWidget *parent) : NDialogEx(parent) {}

HexEditDlg::~HexEditDlg()
{
    qDebug() << "HexEditDlg::~HexEditDlg()...";
}

void HexEditDlg::initUi()
{
    setButtonBox(true, true);
    contentWidget->setStyleSheet(QStringLiteral(
        "QWidget{font-size:14px; color:#000000;}QLineEdit{background-color:#f9f9f9; min-height:28px;}"));
    // The input type is read once here; the dialog does not follow later changes of the setting.
    m_inputType = currentInputType();
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    m_hexEdit = new HexLineEdit(contentWidget);
    m_hexEdit->inputType = m_inputType;
    m_hexEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_hexEdit->setStyleSheet(QStringLiteral("background-color:#f9f9f9;"));
    m_hexEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("([0-9a-fA-F ])*")), m_hexEdit));
    layout->addWidget(m_hexEdit);

    m_asciiView = new LineEditEx(contentWidget);
    m_asciiView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_asciiView->setReadOnly(true);
    m_asciiView->setStyleSheet(QStringLiteral("color:#0c3484;"));
    layout->addWidget(m_asciiView);

    auto *table = new AsciiInputWidget(contentWidget);
    layout->addWidget(table);
    connect(table, &AsciiInputWidget::clicked, this, &HexEditDlg::onAsciiClicked);
    connect(m_hexEdit, &QLineEdit::textChanged, this, &HexEditDlg::onHexTextChanged);
}

void HexEditDlg::setHexText(const QString &text, int maxLength)
{
    if (!m_hexEdit)
        return;
    QString shown = text;
    if (m_inputType == kCharEntry) {
        if (maxLength != -1)
            m_hexEdit->setMaxLength(lengthLimit(maxLength, 3, 0));
        shown = formatHexText(text);
        if (!shown.endsWith(QLatin1Char(' ')))
            shown += QLatin1Char(' ');
    } else if (maxLength != -1) {
        m_hexEdit->setMaxLength(lengthLimit(maxLength, 2, 0));
    }
    // Set with signals blocked so that onHexTextChanged does not regroup it; the character view is
    // then redrawn by hand.
    setTextBlocked(m_hexEdit, shown);
    refreshAscii();
}

QString HexEditDlg::hexText()
{
    if (!m_hexEdit)
        return QString();
    QString digits = withoutSpaces(m_hexEdit->text());
    // Example: "ABC" becomes "AB0C", and the line is rewritten with it; the -1 keeps its current
    // maximum length.
    if (digits.size() % 2 != 0) {
        digits.insert(digits.size() - 1, QLatin1Char('0'));
        setHexText(digits, -1);
    }
    return digits;
}

void HexEditDlg::refreshAscii()
{
    if (!m_hexEdit || !m_asciiView)
        return;
    QString text;
    if (m_inputType == kHexEntry)
        text = pairUp(m_hexEdit->text());
    else if (m_inputType == kCharEntry)
        text = m_hexEdit->text();
    m_asciiView->setText(decodeDeviceBytes(hexTextToBytes(text), false));
}

void HexEditDlg::onHexTextChanged(const QString &)
{
    if (!m_hexEdit->signalsBlocked()) {
        const QSignalBlocker blocker(m_hexEdit);
        if (m_inputType == kCharEntry) {
            const int pos = m_hexEdit->cursorPosition();
            const QString text = formatHexText(twoDigitGroups(m_hexEdit->text()));
            m_hexEdit->setText(text);
            if (pos >= 0)
                m_hexEdit->setCursorPosition(qMin(pos, text.size()));
        }
    }
    refreshAscii();
}

void HexEditDlg::onAsciiClicked(int code)
{
    // Only the low byte is used: 10 gives "0A", 300 gives "2C".
    const QString digits = QStringLiteral("%1").arg(code & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    if (m_inputType == kCharEntry) {
        qDebug() << "value=" << m_hexEdit->text();
        // The token's trailing space makes the join produce a doubled space, which
        // onHexTextChanged drops when it regroups the text.
        m_hexEdit->insertToken(digits + QLatin1Char(' '));
    } else {
        // hexText() first completes an odd count and may rewrite the line; the selection is then
        // applied to the spaceless text.
        QString text = hexText();
        int pos = m_hexEdit->cursorPosition();
        if (m_hexEdit->hasSelectedText()) {
            const int selStart = m_hexEdit->selectionStart();
            const int selLen = m_hexEdit->selectedText().size();
            text.remove(selStart, selLen);
            if (pos != selStart)
                pos -= selLen;
        }
        pos = qBound(0, pos, text.size());
        text.insert(pos, digits);
        m_hexEdit->setText(text.toUpper());
        // Called only to complete an odd count in the line; its result is not used. The cursor
        // then lands after the two new digits.
        hexText();
        m_hexEdit->setCursorPosition(pos + 2);
    }
    refreshAscii();
}

// ---- ZDHexEdit ----

QWidget *ZDHexEdit::widget()
{
    return m_container;
}

void ZDHexEdit::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // An invalid value leaves the line as it is, after the base class has taken it; an unknown
    // input type clears the line.
    if (!m_lineEdit || !v.isValid())
        return;
    QString display;
    if (m_inputType == kCharEntry)
        display = formatHexText(v.toString());
    else if (m_inputType == kHexEntry)
        display = v.toString();
    {
        // Blocked so that onTextChanged does not run for this rewrite; m_lastText records what is
        // shown, for comparison there. A cursor at 0 is not restored, so setText leaves it at the
        // end.
        const QSignalBlocker blocker(m_lineEdit);
        const int cursor = m_lineEdit->cursorPosition();
        m_lineEdit->setText(display);
        m_lastText = display;
        if (cursor > 0)
            m_lineEdit->setCursorPosition(cursor);
    }
    refreshAscii();
}

QVariant ZDHexEdit::value()
{
    return m_lineEdit ? QVariant(withoutSpaces(m_lineEdit->text())) : QVariant();
}

bool ZDHexEdit::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    m_container->setMaximumWidth(350);
    applyHeightLimits(m_container, 0, 28);
    auto *layout = new QHBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    m_inputType = currentInputType();

    m_lineEdit = new HexLineEdit(m_container);
    m_lineEdit->inputType = m_inputType;
    m_lineEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(m_lineEdit, 4);

    m_button = new QPushButton(m_container);
    m_button->setFixedWidth(30);
    m_button->setCursor(Qt::PointingHandCursor);
    ZDIconHelper::setIcon(m_button, 0xF11C, 30);
    m_button->setStyleSheet(QStringLiteral("QPushButton{background:rgb(204, 204, 204); color:#000000;}"
                                           "QPushButton:hover{background:rgba(204, 204, 204, 230);}"));
    layout->addWidget(m_button);

    m_asciiView = new LineEditEx(m_container);
    m_asciiView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_asciiView->setReadOnly(true);
    m_asciiView->setStyleSheet(QStringLiteral("color:#0c3484;"));
    layout->addWidget(m_asciiView, 3);

    // The attributes are applied before the first value is set, so a MaxLength limit already
    // truncates that value. Character entry allows 4 bytes as 11 characters, "AA BB CC DD"; hex
    // entry allows 8.
    forEachAttribute(m_item, [this](const QString &name, const QString &text) {
        if (named(name, "MaxLength")) {
            m_maxLength = text.toInt();
            if (m_inputType == kCharEntry)
                m_lineEdit->setMaxLength(lengthLimit(m_maxLength, 3, 1));
            else if (m_inputType == kHexEntry)
                m_lineEdit->setMaxLength(lengthLimit(m_maxLength, 2, 0));
        } else if (named(name, "EmptyTip")) {
            m_lineEdit->setPlaceholderText(text);
        } else if (named(name, "ReadOnly")) {
            const bool readOnly = text == QLatin1String("1");
            m_lineEdit->setReadOnly(readOnly);
            if (readOnly)
                m_button->setEnabled(false);
        }
    });
    setWidgetValue(m_item->value);

    connect(m_lineEdit, &QLineEdit::editingFinished, this, &ZDHexEdit::onEditingFinished);
    connect(m_lineEdit, &QLineEdit::textChanged, this, &ZDHexEdit::onTextChanged);
    connect(m_button, &QPushButton::clicked, this, &ZDHexEdit::openHexEditDlg);
    connect(ZDSettings::instance(), &ZDSettings::updateCmdInputType, this, &ZDHexEdit::onInputTypeChanged);
    return ZDControlBase::createWidget(parent);
}

void ZDHexEdit::onTextChanged(const QString &text)
{
    QString newText;
    if (m_inputType == kCharEntry)
        newText = twoDigitGroups(text);
    else if (m_inputType == kHexEntry)
        newText = text;
    const QString before = m_lastText;
    setWidgetValue(newText);
    // A change is reported only when the shown text really changed and holds whole bytes: in hex
    // entry "ABC" is not reported, but "ABCD" is.
    if (m_lastText != before && withoutSpaces(m_lastText).size() % 2 == 0) {
        updateChangedMark(value());
        notifyValueChanged(false);
    }
}

void ZDHexEdit::onEditingFinished()
{
    if (m_lineEdit && withoutSpaces(m_lineEdit->text()).size() % 2 != 0)
        refreshAscii();
    notifyValueChanged(false);
}

void ZDHexEdit::refreshAscii()
{
    if (!m_lineEdit || !m_asciiView)
        return;
    QByteArray bytes;
    if (m_inputType == kCharEntry) {
        bytes = hexTextToBytes(m_lineEdit->text());
    } else if (m_inputType == kHexEntry) {
        QString text = m_lineEdit->text();
        // Only the view pads the digits: "ABC" is shown as the bytes of "AB 0C", while the line
        // keeps "ABC". An unknown type decodes an empty byte array.
        if (text.size() % 2 != 0)
            text.insert(text.size() - 1, QLatin1Char('0'));
        bytes = hexTextToBytes(pairUp(text));
    }
    m_asciiView->setText(decodeDeviceBytes(bytes, false));
}

void ZDHexEdit::onInputTypeChanged(const QString &inputType)
{
    m_inputType = inputType;
    if (!m_lineEdit)
        return;
    m_lineEdit->inputType = inputType;
    QString text = m_lineEdit->text();
    // Switching to character entry appends a 0 to an odd count and groups the digits: "ABC"
    // becomes "AB C0".
    if (inputType == kCharEntry) {
        if (m_maxLength != -1)
            m_lineEdit->setMaxLength(lengthLimit(m_maxLength, 3, 1));
        if (text.size() % 2 != 0)
            text += QLatin1Char('0');
        text = pairUp(text);
    } else if (inputType == kHexEntry) {
        if (m_maxLength != -1)
            m_lineEdit->setMaxLength(lengthLimit(m_maxLength, 2, 0));
        // Switching to hex entry only removes the spaces; an unknown type keeps the text as it is,
        // but the line then drops typed keys.
        text.remove(QLatin1Char(' '));
    }
    setTextBlocked(m_lineEdit, text);
    refreshAscii();
}

void ZDHexEdit::openHexEditDlg()
{
    // The dialog has no parent and runs modally in its own event loop; it is freed with
    // deleteLater after exec returns.
    auto *dialog = new HexEditDlg;
    dialog->initFrame();
    dialog->setFixedSize(fitSizeToScreen(QSize(1050, 650), 50, 50));
    dialog->setTitle(QStringLiteral("Hex Editor"));
    dialog->initUi();
    dialog->setTitle(m_item ? m_item->displayName : QString());
    dialog->setHexText(m_lineEdit ? m_lineEdit->text() : QString(), m_maxLength);
    // The panel may rebuild its page (and delete this control) while the dialog runs.
    const QPointer<ZDHexEdit> self(this);
    if (dialog->exec() == QDialog::Accepted && self) {
        // hexText() completes an odd count; setWidgetValue shows it without passing through
        // onTextChanged, and onEditingFinished reports it.
        setWidgetValue(dialog->hexText());
        onEditingFinished();
    }
    dialog->deleteLater();
}
