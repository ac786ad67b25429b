/*
 * Builds the two label editors of the annotation page and the combo box they share. The combo box
 * watches focus-in on itself and on its line edit, and reports it with a signal. A region row
 * (ImageROILabels) turns that focus signal, its delete button and any finished edit or chosen item
 * into signals tagged with the row's uuid. The class-label box (ImageLabels) turns a finished edit
 * or a chosen item into a trimmed label. Setters fill the boxes while their signals are blocked,
 * so only changes the user makes come back out as signals.
 */
#include "training/ImageLabelWidgets.h"

#include "base/ZDI18nUtil.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// setHighlighted uses this as the entire stylesheet of the row's combo box, so setting an empty
// stylesheet brings back the default look.
const char *const HighlightStyle = "border: 2px solid rgb(12, 52, 132);";

// Compares exactly and with case, item by item. "Cat" does not match an item "cat".
bool hasItem(const QComboBox *box, const QString &text)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i) == text)
            return true;
    }
    return false;
}

void makeEditable(QComboBox *box)
{
    box->setFocusPolicy(Qt::StrongFocus);
    box->setEditable(true);
    // With NoInsert, typed text never becomes an item by itself. Items are added only where the
    // widgets below call insertItem.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // This must follow setEditable, because lineEdit() is null until the box is editable. With the
    // box installed as the filter, the box's eventFilter sees the focus-in that goes to the line
    // edit.
    box->lineEdit()->installEventFilter(box);
}
} // namespace

// The three arguments fill %1, %2 and %3 in order: the normal picture, the hover picture on light
// grey, and the pressed picture on dark blue.
QString trainingToolButtonStyle(const QString &normal, const QString &hover, const QString &pressed)
{
    return QStringLiteral("QToolButton { background-image: url(%1); background-color: transparent; border: none;"
                          " border-radius: 5px; background-repeat: no-repeat; background-position: center; }"
                          " QToolButton:hover { background-color: rgb(230, 230, 230) !important;"
                          " background-image: url(%2) !important; }"
                          " QToolButton:pressed { background-color: #0C3484 !important;"
                          " background-image: url(%3) !important; }")
        .arg(normal, hover, pressed);
}

ImageROILabelComboBox::ImageROILabelComboBox(QWidget *parent)
    : ComboBoxEx(parent)
{
    // Watching itself covers the focus-in the box gets while it is not editable. makeEditable adds
    // the watch on the line edit.
    installEventFilter(this);
}

bool ImageROILabelComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // An editable box takes the focus in its line edit, which then gets the focus-in event.
    if ((watched == this || (watched == lineEdit() && lineEdit())) && event->type() == QEvent::FocusIn)
        emit labelComboBoxFocusIn();
    // The event is never consumed here, so the base filter still decides whether it is handled.
    return ComboBoxEx::eventFilter(watched, event);
}

ImageROILabels::ImageROILabels(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ImageROILabels"));
    setWindowTitle(QStringLiteral("Form"));
    // A row has a fixed height of 37 pixels and a fixed width of 350. Inside it are the 35-pixel
    // number, the 180-pixel box, the 30-pixel button and a spacer.
    setFixedSize(350, 37);
    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    vertical->addLayout(row);
    // "TextLabel" shows until the page calls setIndexText with the row number.
    m_noLabel = new QLabel(QStringLiteral("TextLabel"), this);
    m_noLabel->setObjectName(QStringLiteral("noLabel"));
    m_noLabel->setFixedSize(35, 35);
    m_comboBox = new ImageROILabelComboBox(this);
    m_comboBox->setObjectName(QStringLiteral("imageROILabelComboBox"));
    m_comboBox->setFixedSize(180, 30);
    m_deleteButton = new QToolButton(this);
    m_deleteButton->setObjectName(QStringLiteral("deleteROILabelBtn"));
    m_deleteButton->setFixedSize(30, 30);
    row->addWidget(m_noLabel);
    row->addWidget(m_comboBox);
    row->addWidget(m_deleteButton);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    makeEditable(m_comboBox);
    const QString hover = QStringLiteral(":/res/training/toolbutton/icon_toolbutton_del_hover.png");
    m_deleteButton->setStyleSheet(
        trainingToolButtonStyle(QStringLiteral(":/res/training/toolbutton/icon_toolbutton_del.png"), hover, hover));
    m_deleteButton->setAttribute(Qt::WA_StyledBackground);
    m_deleteButton->setAutoFillBackground(false);
    // This is cached only after makeEditable; before that the box has no line edit.
    m_lineEdit = m_comboBox->lineEdit();

    connect(m_deleteButton, &QToolButton::clicked, this, &ImageROILabels::onDeleteROILabelBtnClicked);
    connect(m_lineEdit, &QLineEdit::editingFinished, this, &ImageROILabels::onEditingFinished);
    connect(m_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ImageROILabels::onCurrentIndexChanged);
    // This connects to this class's private slot of the same name, which re-emits the signal with
    // the row pointer.
    connect(m_comboBox, &ImageROILabelComboBox::labelComboBoxFocusIn, this, &ImageROILabels::labelComboBoxFocusIn);
}

void ImageROILabels::setIndexText(const QString &text)
{
    m_noLabel->setText(text);
}

QString ImageROILabels::indexText() const
{
    return m_noLabel->text();
}

void ImageROILabels::setCurrentLabel(const QString &label)
{
    // Both blockers keep a label set by the page from coming back out as currTextChanged.
    const QSignalBlocker boxBlock(m_comboBox);
    const QSignalBlocker editBlock(m_lineEdit);
    m_comboBox->setCurrentText(label);
}

QString ImageROILabels::currentLabel() const
{
    return m_comboBox->currentText();
}

void ImageROILabels::setLabelList(const QStringList &texts)
{
    // Each text is inserted at the front, so the items appear in reverse order: {"a","b","c"}
    // becomes c, b, a. clear() also empties the shown text, so the text is read first and put back
    // afterwards.
    const QSignalBlocker boxBlock(m_comboBox);
    const QSignalBlocker editBlock(m_lineEdit);
    const QString shown = m_comboBox->currentText();
    m_comboBox->clear();
    for (const QString &text : texts)
        m_comboBox->insertItem(0, text);
    m_comboBox->setCurrentText(shown);
}

void ImageROILabels::setHighlighted(bool highlighted)
{
    m_comboBox->setStyleSheet(highlighted ? QString::fromLatin1(HighlightStyle) : QString());
}

void ImageROILabels::keyPressEvent(QKeyEvent *event)
{
    // Return or Enter that reaches the row takes focus off the label edit, which ends the editing.
    // The key is not passed on to QWidget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_lineEdit->clearFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImageROILabels::onEditingFinished()
{
    QString raw;
    {
        const QSignalBlocker boxBlock(m_comboBox);
        const QSignalBlocker editBlock(m_lineEdit);
        raw = m_lineEdit->text();
    }
    // A text of spaces is not empty here: the row reports it as an empty label.
    if (raw.isEmpty())
        return;
    // The text is trimmed, so "  cat " is reported as "cat".
    const QString text = m_comboBox->currentText().trimmed();
    // Editing marks this row as highlighted. Other rows are changed only by the page.
    setHighlighted(true);
    emit currTextChanged(m_uuid, text);
}

void ImageROILabels::onCurrentIndexChanged(int)
{
    // Choosing an item reports the same way as a finished edit, but an empty text is not skipped
    // here.
    const QString text = m_comboBox->currentText().trimmed();
    setHighlighted(true);
    emit currTextChanged(m_uuid, text);
}

void ImageROILabels::onDeleteROILabelBtnClicked()
{
    emit deleteSelf(m_uuid);
}

void ImageROILabels::labelComboBoxFocusIn()
{
    // The row pointer is added so the page can highlight this row and select its region.
    emit roiLabelFocusIn(this);
}

ImageLabels::ImageLabels(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ImageLabels"));
    setWindowTitle(QStringLiteral("Form"));
    resize(202, 70);
    setMinimumSize(0, 48);
    // The height stays between 48 and 70 pixels. 16777215 is Qt's largest widget size, so the
    // width is unbounded.
    setMaximumSize(16777215, 70);
    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("imageLabel"));
    row->addWidget(m_caption);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    vertical->addLayout(row);
    m_comboBox = new ImageROILabelComboBox(this);
    m_comboBox->setObjectName(QStringLiteral("imageLabelComboBox"));
    // Equal minimum and maximum fix the box at 180 pixels wide.
    m_comboBox->setMinimumWidth(180);
    m_comboBox->setMaximumWidth(180);
    vertical->addWidget(m_comboBox);

    m_caption->setText(translateText(QStringLiteral("#IDS_Image_Label_Value")));
    makeEditable(m_comboBox);
    connect(m_comboBox->lineEdit(), &QLineEdit::editingFinished, this, &ImageLabels::onEditingFinished);
    connect(m_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ImageLabels::onCurrentIndexChanged);
}

void ImageLabels::setLabel(const QString &label)
{
    // The box is blocked so a label set by the page is not sent back out as setImageLabel.
    const QSignalBlocker block(m_comboBox);
    m_comboBox->setCurrentText(label);
    // A new non-empty label joins the top of the list. An empty label only clears the shown text.
    if (!label.isEmpty() && !hasItem(m_comboBox, label))
        m_comboBox->insertItem(0, label);
}

void ImageLabels::showLabel(const QString &label)
{
    // This only shows the text: no item is added, and the box's signals are not blocked.
    m_comboBox->setCurrentText(label);
}

void ImageLabels::onCurrentIndexChanged(int)
{
    // The line edit's text is read and trimmed, so a chosen item is emitted in the same form
    // onEditingFinished uses.
    emit setImageLabel(m_comboBox->lineEdit()->text().trimmed());
}

void ImageLabels::onEditingFinished()
{
    QString text;
    {
        // The box stays blocked while inserting, because the first item put into an empty box
        // becomes current. That index change would otherwise emit setImageLabel a second time.
        const QSignalBlocker block(m_comboBox);
        text = m_comboBox->lineEdit()->text().trimmed();
        if (text.isEmpty())
            return;
        if (!hasItem(m_comboBox, text))
            m_comboBox->insertItem(0, text);
    }
    // An edit that trims to empty returned above, so an empty label is never emitted from here.
    emit setImageLabel(text);
}
