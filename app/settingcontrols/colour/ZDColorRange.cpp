/*
 * Edits a list of colour ranges held as one value, "count|range:range…", where each range is six
 * comma-separated integers read as H, S and V pairs. ZDColorRange keeps one ColorRangeItem row per
 * range in m_rows. The add button and each row's edit button open a ColorRangeEditDlg with three
 * double sliders, and its OK button composes the slider values back into text. setWidgetValue()
 * rebuilds the rows from a value and value() joins them back. Adding, editing or deleting a row
 * reports a change.
 */
#include "ZDColorRange.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "widgets/ButtonsEx.h"
#include "widgets/DoubleSlider.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ModalGuard.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The text a new range starts from in the dialog, in the order setText() and the sliders read it.
const char kDefaultColorRange[] = "80,100,100,150,100,150";

namespace {

QString colourLabelText(const char *letter, const QString &from, const QString &to)
{
    // Example: ("H", "80", "100") gives a bold H in blue followed by ":80-100".
    return QStringLiteral("<font color=#0c3484><b>%1</b></font>:%2-%3").arg(QLatin1String(letter), from, to);
}

// A range dialog per click for `owner`: true with the edited text when accepted and `owner` is
// still there (its page may go while the dialog is open). Deleted later either way.
bool editColourRange(const QObject *owner, const QString &text, QString &edited)
{
    auto *dialog = new ColorRangeEditDlg;
    dialog->setRangeText(text);
    // Only a result of 1 copies rangeText; any other result leaves `edited` untouched.
    const bool accepted = execModalFor(owner, dialog) == 1;
    if (accepted)
        edited = dialog->rangeText;
    dialog->deleteLater();
    return accepted;
}

} // namespace

// ---- ColorRangeItem

ColorRangeItem::ColorRangeItem()
{
    setFixedHeight(40);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("ColorRangeItem {border: 1px solid #d5d5d5; border-radius:3px; background:#f9f9f9;}"
                                 "QLabel,QPushButton{font-size: 14px;}"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(3);
    // Three labels, each 100 pixels wide, in the order H, S, V.
    for (QLabel **label : {&m_h, &m_s, &m_v}) {
        *label = new QLabel(this);
        (*label)->setFixedWidth(100);
        layout->addWidget(*label);
    }
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->setContentsMargins(0, 0, 0, 4);
    auto *edit = new QPushButton(this);
    edit->setObjectName(QStringLiteral("btnEdit"));
    edit->setFixedSize(16, 16);
    setButtonImages(edit, IconStateButtonStyle, QStringLiteral(":/res/images/wf_edit.svg"),
                    QStringLiteral(":/res/images/wf_edit_hover.svg"), translateText(QStringLiteral("#IDS_Modify")));
    auto *remove = new QPushButton(this);
    remove->setObjectName(QStringLiteral("btnDelete"));
    remove->setFixedSize(16, 16);
    setButtonImages(remove, IconStateButtonStyle, QStringLiteral(":/res/images/wf_delete.svg"),
                    QStringLiteral(":/res/images/wf_delete_hover.svg"), translateText(QStringLiteral("#IDS_Delete")));
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    m_edit = edit;
    m_delete = remove;
    connect(edit, &QPushButton::clicked, this, &ColorRangeItem::editRange);
    // The row only announces itself; ZDColorRange removes it and deletes it.
    connect(remove, &QPushButton::clicked, this, [this] { emit delItem(this); });
}

void ColorRangeItem::setText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // Text that does not have six parts leaves both the labels and m_text unchanged, so a new row
    // given such text keeps an empty text.
    if (parts.size() != 6)
        return;
    m_text = text;
    m_h->setText(colourLabelText("H", parts.at(0), parts.at(1)));
    m_s->setText(colourLabelText("S", parts.at(2), parts.at(3)));
    m_v->setText(colourLabelText("V", parts.at(4), parts.at(5)));
}

void ColorRangeItem::editRange()
{
    QString edited;
    if (!editColourRange(this, m_text, edited))
        return;
    // A change is reported after every accepted dialog, even when the text is the same as before.
    setText(edited);
    emit valueChanged(this);
}

// ---- ColorRangeEditDlg

ColorRangeEditDlg::ColorRangeEditDlg(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    setFixedSize(320, 280);
    setTitle(translateText(QStringLiteral("#IDS_ColorRangeSelector")));
    setButtonBox(true, true);
}

ColorRangeEditDlg::~ColorRangeEditDlg()
{
    qDebug() << "ColorRangeEditDlg::~ColorRangeEditDlg()...";
}

void ColorRangeEditDlg::setRangeText(const QString &text)
{
    // This call also builds the labels and sliders, so the dialog has no content until it is
    // called.
    setStyleSheet(QStringLiteral("QLabel {font-size:14px;}"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(2);
    layout->setContentsMargins(10, 15, 5, 5);
    layout->setAlignment(Qt::AlignTop);
    const struct {
        const char *letter;
        double maximum;
    } channels[] = {{"H", 180}, {"S", 255}, {"V", 255}};
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(contentWidget);
        auto *slider = new DoubleSlider(contentWidget);
        slider->setSlideOrientationState(DoubleSlider::SliderHorizontal);
        slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        slider->setRange(0, channels[i].maximum);
        const QString letter = QLatin1String(channels[i].letter);
        // The label follows its slider's pair, with both values truncated to whole numbers.
        connect(slider, &DoubleSlider::UpdateFirstSeconded, label, [label, letter](double first, double second) {
            label->setText(QStringLiteral("%1:[%2 - %3]").arg(letter).arg(int(first)).arg(int(second)));
        });
        layout->addWidget(label);
        layout->addWidget(slider);
        m_sliders[i] = slider;
    }
    rangeText = text;
    const QStringList parts = text.split(QLatin1Char(','));
    // Parts 2i and 2i+1 set slider i. Text that does not have six parts leaves the sliders at
    // their initial positions.
    if (parts.size() == 6)
        for (int i = 0; i < 3; ++i)
            m_sliders[i]->setValue(parts.at(2 * i).toInt(), parts.at(2 * i + 1).toInt());
    // If OK is not clicked, rangeText stays the text that was given.
    if (QAbstractButton *ok = okButton())
        connect(ok, &QAbstractButton::clicked, this, &ColorRangeEditDlg::composeText);
}

void ColorRangeEditDlg::composeText()
{
    QStringList parts;
    for (DoubleSlider *slider : m_sliders) {
        // A missing slider contributes 0 and 0.
        double first = 0, second = 0;
        if (slider)
            slider->getValue(&first, &second);
        // Values are truncated; for example, 80.7 and 100.2 give "80" and "100".
        parts << QString::number(int(first)) << QString::number(int(second));
    }
    rangeText = parts.join(QLatin1Char(','));
}

// ---- ZDColorRange

bool ZDColorRange::createWidget(QWidget *parent)
{
    m_widget = new QWidget(parent);
    m_widget->setMinimumWidth(300);
    auto *layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setAlignment(Qt::AlignLeft);
    auto *add = new PushButtonEx(m_widget);
    add->setObjectName(QStringLiteral("btnAddColorRange"));
    initToolButton(add, GrayOutlineButtonStyle, translateText(QStringLiteral("#IDS_AddColorRange")),
                   QStringLiteral(":/res/images/add.svg"), QStringLiteral(":/res/images/add_hover.svg"),
                   QStringLiteral(":/res/images/add.svg"));
    top->addWidget(add);
    layout->addLayout(top);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_rows);
    m_add = add;
    connect(add, &QAbstractButton::clicked, this, &ZDColorRange::addRange);
    const bool ok = ZDControlBase::createWidget(parent);
    // With no item an invalid QVariant is passed, which leaves no rows.
    setWidgetValue(m_item ? m_item->value : QVariant());
    return ok;
}

void ZDColorRange::addRange()
{
    QString edited;
    if (!editColourRange(this, QString::fromLatin1(kDefaultColorRange), edited))
        return;
    addRow(edited);
    notifyValueChanged(true);
}

void ZDColorRange::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // An invalid value keeps the current rows; a valid empty text clears them all.
    if (!m_widget || !v.isValid())
        return;
    for (ColorRangeItem *row : rows())
        OnDelItem(row);
    const QString text = v.toString();
    if (text.isEmpty())
        return;
    // Example: "2|a:b" gives count 2 and two parts, so two rows are added. "3|a:b" does not match
    // its count and adds nothing, after the old rows have already been removed.
    const int bar = text.indexOf(QLatin1Char('|'));
    const int count = (bar < 0 ? text : text.left(bar)).toInt();
    const QStringList parts = text.mid(bar + 1).split(QLatin1Char(':'));
    // Without a "|" the rest is the whole text: a bare range never matches its count.
    if (bar < 0 || count != parts.size())
        return;
    for (const QString &part : parts)
        addRow(part);
}

QVariant ZDColorRange::value()
{
    if (!m_widget)
        return QVariant();
    const QList<ColorRangeItem *> items = rows();
    // No rows give an empty string, not "0|".
    if (items.isEmpty())
        return QString();
    QStringList texts;
    for (ColorRangeItem *row : items)
        texts << row->text();
    // Example: two rows give "2|" followed by their two texts joined by ':'.
    return QStringLiteral("%1|%2").arg(items.size()).arg(texts.join(QLatin1Char(':')));
}

void ZDColorRange::addRow(const QString &text)
{
    if (!m_rows)
        return;
    // The row gets its parent when the layout adds it under m_widget.
    auto *row = new ColorRangeItem;
    row->setText(text);
    m_rows->addWidget(row);
    connect(row, &ColorRangeItem::delItem, this, &ZDColorRange::OnDelItem);
    connect(row, &ColorRangeItem::valueChanged, this, [this] { notifyValueChanged(true); });
}

QList<ColorRangeItem *> ZDColorRange::rows() const
{
    QList<ColorRangeItem *> out;
    if (!m_rows)
        return out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *row = qobject_cast<ColorRangeItem *>(m_rows->itemAt(i)->widget()))
            out << row;
    return out;
}

void ZDColorRange::OnDelItem(ColorRangeItem *item)
{
    if (!m_rows || !item)
        return;
    // Removing the row from the layout first means rows() stops listing it at once. deleteLater()
    // is used because this slot runs from the row's own signal.
    m_rows->removeWidget(item);
    item->hide();
    item->deleteLater();
    notifyValueChanged(true);
}

ZD_REGISTER_CONTROL("ColorRange", ZDColorRange, "");
