/*
 * Builds the Qt widgets behind the label, line-edit, regular-expression edit, text-edit, image and
 * panel controls, and converts between an item's QVariant value and what each widget shows. Every
 * createWidget makes its widget under the given parent and finishes by calling
 * ZDControlBase::createWidget. All but the image apply the item's attributes and load
 * m_item->value through setWidgetValue before any change signal is connected. The edits report
 * user changes through notifyValueChanged from handlers that use the control as context object.
 * The regular-expression edit reuses createLineEdit inside a container that also holds an icon
 * button.
 */
#include "controls/ZDTextControls.h"

#include "controls/ZDControlHelpers.h"

#include "base/ZDI18nUtil.h"
#include "widgets/LineEditEx.h"
#include "widgets/ModalGuard.h"
#include "widgets/NMessageBox.h"
#include "widgets/RegExpDialog.h"
#include "widgets/RegExpWidget.h"
#include "widgets/ZDIconHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>

using zdcontrols::forEachAttribute;
using zdcontrols::named;

// ---- Label ----

QWidget *ZDLabel::widget()
{
    return m_text;
}

void ZDLabel::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_text || !v.isValid())
        return;
    // split always yields at least one part, so parts[0] exists: "key:Hello" names the widget
    // "key" and shows translated "Hello", a plain "Hello" is used for both, and "a:b:c" keeps only
    // "a" and "b".
    const QStringList parts = v.toString().split(QLatin1Char(':'));
    m_text->setObjectName(parts[0]);
    m_text->setText(translateText(parts.size() >= 2 ? parts[1] : parts[0]));
    // The text is shown by m_text alone, so the caption label is emptied.
    if (m_label)
        m_label->setText(QString());
}

QVariant ZDLabel::value()
{
    // value gives back the key part kept as object name, while saveValue below gives the
    // translated text on screen.
    return m_text ? QVariant(m_text->objectName()) : QVariant();
}

QVariant ZDLabel::saveValue()
{
    return m_text ? QVariant(m_text->text()) : QVariant();
}

bool ZDLabel::createWidget(QWidget *parent)
{
    m_text = new QLabel(parent);
    m_text->setWordWrap(true);
    // Must come after m_text exists, since setWidgetValue returns early on a null widget.
    setWidgetValue(m_item->value);
    return ZDControlBase::createWidget(parent);
}

// ---- LineEdit ----

QWidget *ZDLineEdit::widget()
{
    return m_edit;
}

void ZDLineEdit::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_edit || !v.isValid())
        return;
    const QString text = v.toString();
    // An empty value never clears the edit, and an unchanged one is skipped so textChanged does
    // not fire for it.
    if (!text.isEmpty() && text != m_edit->text())
        m_edit->setText(text);
}

QVariant ZDLineEdit::value()
{
    return m_edit ? QVariant(m_edit->text()) : QVariant();
}

void ZDLineEdit::createLineEdit(QWidget *parent)
{
    m_edit = new LineEditEx(parent);
    applyWidthLimits(m_edit, 140, -1);
    forEachAttribute(m_item, [this](const QString &name, const QString &text) {
        // Attributes are applied in the order forEachAttribute gives them, so with both MaxLength
        // and Maximum the later one wins; ReadOnly is on only for "1", Password for any value, and
        // the validator is parented to m_edit.
        if (named(name, "MaxLength") || named(name, "Maximum"))
            m_edit->setMaxLength(text.toInt());
        else if (named(name, "EmptyTip"))
            m_edit->setPlaceholderText(text);
        else if (named(name, "ReadOnly"))
            m_edit->setReadOnly(text == QLatin1String("1"));
        else if (named(name, "Password"))
            m_edit->setEchoMode(QLineEdit::Password);
        else if (named(name, "RegExp"))
            m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(text), m_edit));
        else if (named(name, "InputMask") && !text.isEmpty())
            m_edit->setDefaultText(text, true);
    });
    // Loaded after the attributes so the max length already limits the initial text, and before
    // the connects so loading it notifies nothing.
    setWidgetValue(m_item->value);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Text that LineEditEx does not report as complete neither marks the control changed nor
        // notifies.
        if (!m_edit->isTextComplete(text))
            return;
        updateChangedMark(value());
        notifyValueChanged(false);
    });
    // Editing finished notifies once more even when the text did not change.
    connect(m_edit, &QLineEdit::editingFinished, this, [this]() { notifyValueChanged(false); });
}

bool ZDLineEdit::createWidget(QWidget *parent)
{
    createLineEdit(parent);
    return ZDControlBase::createWidget(parent);
}

// ---- RegExpEdit ----

QWidget *ZDRegularExpressionEdit::widget()
{
    return m_container;
}

bool ZDRegularExpressionEdit::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    auto *layout = new QHBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignRight);
    createLineEdit(m_container);
    layout->addWidget(m_edit);
    auto *button = new QPushButton(m_container);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedWidth(24);
    button->setStyleSheet(QStringLiteral("background-color: transparent;border: none;"));
    // The button shows an icon glyph chosen by code point, at size 16.
    ZDIconHelper::setIcon(button, 0xF040, 16);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &ZDRegularExpressionEdit::openRegExpDialog);
    return ZDControlBase::createWidget(parent);
}

void ZDRegularExpressionEdit::openRegExpDialog()
{
    QString error;
    int offset = -1;
    // The panel may rebuild its page, and delete this control, while a dialog is open.
    if (RegExpWidget::checkPattern(m_edit->text(), &error, &offset)) {
        RegExpDialog dialog;
        dialog.setRegExp(m_edit->text());
        // The edit takes the builder's pattern only on Accepted; a cancelled dialog leaves the
        // text as it was.
        if (execModalFor(this, &dialog) == QDialog::Accepted)
            m_edit->setText(dialog.regExp);
        return;
    }
    const bool alive = runModalFor(this, [&error] {
        NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")), error,
                                 translateText(QStringLiteral("#IDS_MessageBox_OK")), 350, nullptr);
    });
    // alive false means the control is gone, and -1 means checkPattern gave no position; an offset
    // of 5 puts the cursor at 4.
    if (alive && offset != -1 && m_edit) {
        m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->setCursorPosition(offset - 1);
    }
}

// ---- TextEdit ----

QWidget *ZDTextEdit::widget()
{
    return m_edit;
}

void ZDTextEdit::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // An empty value never clears the box, so loading an empty item leaves it blank or unchanged.
    if (!m_edit || !v.isValid() || v.toString().isEmpty())
        return;
    m_edit->setPlainText(v.toString());
}

QVariant ZDTextEdit::value()
{
    return m_edit ? QVariant(m_edit->toPlainText()) : QVariant();
}

bool ZDTextEdit::createWidget(QWidget *parent)
{
    m_edit = new QTextEdit(parent);
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    // Equal minimum and maximum fix the height at 60 pixels.
    m_edit->setMinimumHeight(60);
    m_edit->setMaximumHeight(60);
    applyWidthLimits(m_edit, 200, -1);
    forEachAttribute(m_item, [this](const QString &name, const QString &text) {
        // MaxLength always sets the limit, while Maximum sets it only if no limit is set yet:
        // MaxLength 10 then Maximum 20 gives 10, and Maximum 20 then MaxLength 10 also gives 10.
        if (named(name, "MaxLength"))
            m_limit = text.toInt();
        else if (named(name, "Maximum") && m_limit == -1)
            m_limit = text.toInt();
        else if (named(name, "EmptyTip"))
            m_edit->setPlaceholderText(text);
        else if (named(name, "ReadOnly"))
            m_edit->setReadOnly(text == QLatin1String("1"));
    });
    setWidgetValue(m_item->value);
    connect(m_edit, &QTextEdit::textChanged, this, [this]() {
        const QString text = m_edit->toPlainText();
        // With a limit of 10, pasting to 15 characters cuts the text back to 10 and puts the
        // cursor at the end; signals are blocked so the cut does not re-enter this handler, and it
        // is not reported as a change.
        if (m_limit > 0 && text.size() > m_limit) {
            const bool blocked = m_edit->blockSignals(true);
            m_edit->setText(text.left(m_limit));
            m_edit->moveCursor(QTextCursor::End);
            // Restores the earlier blocking state instead of unblocking, so a caller that had
            // blocked signals keeps them blocked.
            m_edit->blockSignals(blocked);
            return;
        }
        notifyValueChanged(false);
    });
    return ZDControlBase::createWidget(parent);
}

// ---- IMAGE ----

QWidget *ZDImage::widget()
{
    return m_picture;
}

QVariant ZDImage::value()
{
    // An image carries no value.
    return QVariant();
}

bool ZDImage::createWidget(QWidget *parent)
{
    // The picture stands without a caption.
    if (m_label)
        m_label->hide();
    m_picture = new QLabel(parent);
    // The item's display name is used as the pixmap's file or resource path; a path that does not
    // load leaves the label empty.
    m_picture->setPixmap(QPixmap(m_item->displayName));
    m_picture->setScaledContents(true);
    return ZDControlBase::createWidget(parent);
}

// ---- Panel ----

QWidget *ZDPanel::widget()
{
    return m_panel;
}

void ZDPanel::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
}

QVariant ZDPanel::value()
{
    // Once built, a panel's value is always an empty string; before that it is invalid.
    return m_panel ? QVariant(QString(QLatin1String(""))) : QVariant();
}

bool ZDPanel::createWidget(QWidget *parent)
{
    m_panel = new QWidget(parent);
    setWidgetValue(m_item->value);
    return ZDControlBase::createWidget(parent);
}
