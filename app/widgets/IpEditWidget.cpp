/*
 * Builds four frameless octet fields with dot labels between them, each with a digit validator, a
 * textChanged connection and this widget as event filter. text() writes empty octets as 0, while
 * shownText() joins the raw texts so setText can skip writes that change nothing. editTextChanged
 * moves the focus on after three typed digits and the event filter handles the dot key and
 * whole-address pastes; m_settingText marks program writes, which still emit valueChanged but move
 * no focus.
 */
#include "widgets/IpEditWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>

namespace {
const QString OctetPattern = QStringLiteral("^[0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|(25[0-5])$");
const QString HostOctetPattern = QStringLiteral("^[1-9]|[1-9][0-9]|1[0-9]{2}|2[0-1][0-9]|(22[0-3])$");
const QRegExp AddressPattern(QStringLiteral("^((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)$"));
} // namespace

IpEditWidget::IpEditWidget(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("QLabel{font-size:14px;}"));
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this), 0);
        auto *octet = new QLineEdit(this);
        octet->setFrame(false);
        octet->setAlignment(Qt::AlignCenter);
        octet->installEventFilter(this);
        octet->setValidator(new QRegExpValidator(QRegExp(OctetPattern), this));
        connect(octet, &QLineEdit::textChanged, this, &IpEditWidget::editTextChanged);
        layout->addWidget(octet, 1);
        m_octets[i] = octet;
    }
}

IpEditWidget::~IpEditWidget() = default;

QSize IpEditWidget::sizeHint() const
{
    return QSize(165, 25);
}

QString IpEditWidget::text() const
{
    QString result = QStringLiteral("%1.%2.%3.%4");
    for (const QLineEdit *octet : m_octets)
        result = result.arg(octet->text().isEmpty() ? QStringLiteral("0") : octet->text());
    return result;
}

QString IpEditWidget::shownText() const
{
    QStringList parts;
    for (const QLineEdit *octet : m_octets)
        parts << octet->text();
    return parts.join(QLatin1Char('.'));
}

void IpEditWidget::setText(const QString &ip)
{
    if (ip == shownText() || !AddressPattern.exactMatch(ip))
        return;
    // "001" and "010" are 1 and 10 here, but octal (1 and 8) to the address parsers the text
    // goes to; keep the one decimal form that typing gives.
    QStringList parts = ip.split(QLatin1Char('.'));
    for (QString &part : parts)
        part = QString::number(part.toInt(nullptr, 10));
    if (parts.join(QLatin1Char('.')) == shownText())
        return;
    m_settingText = true;
    // The flag spans all four writes, since each changed octet fires editTextChanged
    // synchronously.
    for (int i = 0; i < 4; ++i)
        m_octets[i]->setText(parts.at(i));
    m_settingText = false;
    update();
}

bool IpEditWidget::isComplete() const
{
    for (const QLineEdit *octet : m_octets) {
        if (octet->text().isEmpty())
            return false;
    }
    return true;
}

void IpEditWidget::setEditEnabled(bool enabled)
{
    const QString sheet = enabled ? QStringLiteral("background-color:#FFFFFF; color:#000000;")
                                  : QStringLiteral("background-color:#FFFFFF; color:#dbdbdb;");
    for (QLineEdit *octet : m_octets) {
        octet->setEnabled(enabled);
        octet->setStyleSheet(sheet);
    }
}

void IpEditWidget::restrictFirstOctet()
{
    m_octets[0]->setValidator(new QRegExpValidator(QRegExp(HostOctetPattern), this));
}

void IpEditWidget::setFocus()
{
    m_octets[0]->setFocus(Qt::OtherFocusReason);
}

void IpEditWidget::setFieldHeight(int height)
{
    for (QLineEdit *octet : m_octets)
        octet->setFixedHeight(height);
}

int IpEditWidget::octetIndex(QObject *field) const
{
    for (int i = 0; i < 4; ++i) {
        if (m_octets[i] == field)
            return i;
    }
    return -1;
}

QLineEdit *IpEditWidget::nextOctet(QObject *field) const
{
    const int index = octetIndex(field);
    return index >= 0 && index < 3 ? m_octets[index + 1] : nullptr;
}

void IpEditWidget::editTextChanged(QString text)
{
    // Emitted before the flag check, so program writes are reported as well.
    emit valueChanged();
    // Values put in by the program (page builds, device reports) must not pull the focus into
    // the address while the user types elsewhere: only typing moves it.
    if (m_settingText)
        return;
    auto *octet = qobject_cast<QLineEdit *>(sender());
    if (!octet)
        return;
    QLineEdit *next = nextOctet(octet);
    // Three characters fill an octet; the next one is selected so typing replaces its value.
    if (text.size() == 3 && next) {
        next->setFocus(Qt::OtherFocusReason);
        next->selectAll();
    } else {
        octet->setFocus(Qt::OtherFocusReason);
    }
}

bool IpEditWidget::eventFilter(QObject *watched, QEvent *event)
{
    const int index = octetIndex(watched);
    // Only key presses on the four octets are handled; everything else goes on unchanged.
    if (index < 0 || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    QLineEdit *octet = m_octets[index];
    if (key->key() == Qt::Key_Period) {
        // A dot on an empty or selected octet is swallowed. Otherwise the focus moves on, and the
        // key event itself still goes to the octet it was sent to, whose digit-only validator
        // refuses the dot.
        if (octet->text().isEmpty() || octet->hasSelectedText())
            return true;
        if (QLineEdit *next = nextOctet(octet)) {
            next->setFocus(Qt::OtherFocusReason);
            next->selectAll();
        }
    } else if (key->matches(QKeySequence::Paste)) {
        const QString pasted = QApplication::clipboard()->text(QClipboard::Clipboard);
        // Only clipboard text with four dot parts is taken over and swallowed, even when setText
        // then rejects it; other pastes reach the field as usual.
        if (pasted.split(QLatin1Char('.')).size() == 4) {
            setText(pasted);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
