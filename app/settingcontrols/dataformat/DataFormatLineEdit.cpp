/*
 * Implements the parameter field and its row. Item fields (CHAR, KEY) keep a list of code/display
 * pairs and an item index, rebuild the shown text from the displays, and map the text cursor to
 * and from item boundaries, so every key, click and insert edits whole items. NUM fields stay
 * plain line edits whose typed digits are clamped to the catalogue maximum. createParamRow builds
 * the labelled row and wires the cursor signal and the command editor's event filter.
 */
#include "DataFormatLineEdit.h"

#include "base/ByteTextFormat.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegExpValidator>
#include <QSignalBlocker>

DataFormatLineEdit::DataFormatLineEdit(const DataFormatParamInfo &info, QWidget *parent)
    : QLineEdit(parent)
    , m_note(info.note)
    , m_type(info.type)
    , m_length(info.length)
    , m_max(info.max)
{
    // A length that is not a number gives 0, which insertItem treats as no limit, like the default
    // -1.
    if (!m_length.isEmpty())
        m_maxItems = m_length.toInt();
}

bool DataFormatLineEdit::isItemField() const
{
    return m_type == QLatin1String("CHAR") || m_type == QLatin1String("KEY");
}

QString DataFormatLineEdit::charDisplayText(const QString &code)
{
    // Only exactly two hex digits are accepted. For example "C8" is 200 and shows as "[0xC8]",
    // while "0A" (10), space and 127 show their control name in brackets; other ASCII shows its
    // name bare.
    if (code.size() != 2)
        return QString();
    bool ok = false;
    const int v = code.toInt(&ok, 16);
    if (!ok)
        return QString();
    if (v > 127)
        return QStringLiteral("[0x%1]").arg(QString::number(v, 16).toUpper());
    const QString name = controlCharName(v);
    return v < 33 || v == 127 ? QLatin1Char('[') + name + QLatin1Char(']') : name;
}

bool DataFormatLineEdit::insertItem(const QString &code, const QString &display)
{
    // A full field drops its last item, not the one at the cursor. With limit 3, items A B C and
    // the index at 3, C goes, the index clamps to 2 and the new item X lands there, leaving A B X
    // with the index at 3.
    if (m_maxItems > 0 && m_items.size() >= m_maxItems) {
        m_items.removeLast();
        m_itemIndex = qMin(m_itemIndex, m_items.size());
    }
    m_items.insert(m_itemIndex, qMakePair(code, display));
    // The text is rebuilt before the cursor is placed because placeCursor measures the current
    // items' display widths; setText alone would leave the cursor at the end.
    refreshText();
    ++m_itemIndex;
    placeCursor();
    return true;
}

bool DataFormatLineEdit::appendChar(const QString &code)
{
    const QString display = charDisplayText(code);
    if (display.isEmpty())
        return false;
    // Codes are stored in upper case, so paramValue gives "0A" whether "0a" or "0A" came in.
    return insertItem(code.toUpper(), display);
}

bool DataFormatLineEdit::appendKey(const QString &code)
{
    if (code.size() != 4)
        return false;
    return insertItem(code, code);
}

QString DataFormatLineEdit::paramValue() const
{
    if (!isItemField())
        return text();
    QString out;
    for (const auto &item : m_items)
        out += item.first;
    return out;
}

void DataFormatLineEdit::refreshText()
{
    // Blocking signals keeps the cursor jump caused by setText from reaching
    // onCursorPositionChanged and moving the item index.
    const QSignalBlocker block(this);
    QString shown;
    for (const auto &item : m_items)
        shown += item.second;
    setText(shown);
}

void DataFormatLineEdit::placeCursor()
{
    const QSignalBlocker block(this);
    int pos = 0;
    // Sums the display widths of the items before the index; for example, widths 4 and 1 with the
    // index at 1 put the cursor at 4.
    for (int i = 0; i < m_itemIndex && i < m_items.size(); ++i)
        pos += m_items.at(i).second.size();
    setCursorPosition(pos);
}

void DataFormatLineEdit::keyPressEvent(QKeyEvent *event)
{
    // Item fields take and accept every key here, so QLineEdit never edits their text directly;
    // Backspace removes the item before the cursor and Delete the one after it.
    if (isItemField()) {
        switch (event->key()) {
        case Qt::Key_Backspace:
            if (m_itemIndex > 0) {
                --m_itemIndex;
                m_items.removeAt(m_itemIndex);
            }
            refreshText();
            placeCursor();
            break;
        case Qt::Key_Delete:
            if (m_itemIndex < m_items.size())
                m_items.removeAt(m_itemIndex);
            refreshText();
            placeCursor();
            break;
        case Qt::Key_Home:
            m_itemIndex = 0;
            placeCursor();
            break;
        case Qt::Key_End:
            m_itemIndex = m_items.size();
            placeCursor();
            break;
        case Qt::Key_Left:
            m_itemIndex = qMax(0, m_itemIndex - 1);
            placeCursor();
            break;
        case Qt::Key_Right:
            m_itemIndex = qMin(m_items.size(), m_itemIndex + 1);
            placeCursor();
            break;
        default:
            // Typing 'a' gives the text "a" and the hex code "61", which is appended; KEY fields
            // ignore typed characters.
            if (m_type == QLatin1String("CHAR") && !(event->modifiers() & Qt::ControlModifier)
                && event->key() >= 32 && event->key() <= 126) {
                // The local 8-bit encoding is UTF-8 here: a character outside ASCII gives more
                // than one byte, so more than two digits, and is refused.
                appendChar(QString::fromLatin1(event->text().toLocal8Bit().toHex().toUpper()));
            }
            break;
        }
        event->accept();
        return;
    }
    if (m_type == QLatin1String("NUM")) {
        const QString typed = event->text();
        // The check assumes the digit goes at the end. With maximum "255" and text "30", typing 0
        // would make 300, so the text becomes "255" instead. A maximum that is not a number turns
        // the clamp off.
        if (typed.size() == 1 && typed.at(0).isDigit() && typed.at(0).unicode() < 128 && !text().isEmpty()) {
            bool numOk = false, maxOk = false;
            const qint64 now = text().toLongLong(&numOk);
            const qint64 max = m_max.toLongLong(&maxOk);
            if (numOk && maxOk && now * 10 + typed.at(0).digitValue() > max) {
                setText(m_max);
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DataFormatLineEdit::onCursorPositionChanged(int oldPos, int newPos)
{
    Q_UNUSED(oldPos)
    if (!isItemField())
        return;
    // A click inside an item snaps to the item's start. With widths 4 and 4, position 6 passes the
    // first sum (4) and stops at 8, so the index becomes 1 and the cursor goes to 4.
    if (newPos == 0) {
        m_itemIndex = 0;
    } else {
        int sum = 0;
        for (int i = 0; i < m_items.size(); ++i) {
            sum += m_items.at(i).second.size();
            if (sum == newPos) {
                m_itemIndex = i + 1;
                break;
            }
            if (sum > newPos) {
                m_itemIndex = i;
                break;
            }
        }
    }
    placeCursor();
}

QWidget *createParamRow(QWidget *commandEditor, const DataFormatParamInfo &info)
{
    // The row is made without a parent; the caller's layout or parent takes ownership of it.
    auto *row = new QWidget;
    row->setFixedHeight(30);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *label = new QLabel(info.note, row);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("font-size:14px;"));
    // The label is never cut: the help text beside it gives way instead.
    label->setMinimumWidth(label->sizeHint().width());
    auto *edit = new DataFormatLineEdit(info, row);
    // With input methods off, typed text arrives as key presses that keyPressEvent can turn into
    // items.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, &DataFormatLineEdit::onCursorPositionChanged);
    edit->setFixedSize(120, 28);
    if (commandEditor)
        edit->installEventFilter(commandEditor);
    if (info.type == QLatin1String("NUM")) {
        edit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[1-9][0-9]+$"), Qt::CaseSensitive), edit));
        if (edit->maxItems() != -1)
            edit->setMaxLength(edit->maxItems());
    }
    layout->addWidget(label);
    layout->addWidget(edit);
    return row;
}
