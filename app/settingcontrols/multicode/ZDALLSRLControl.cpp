/*
 * Lets the user edit a list of rows, each holding a symbology number, a length and a one-character
 * string, and turns them into one text value. ZDALLSRLControl shows a button, and openDialog hands
 * the control's value to an ALLSRL dialog. The dialog must get value and parseLimits before
 * initialise, because initialise builds the table from value and the row widgets use the limits.
 * Each table row has a heap MultiCodeRow at the same index in rows, kept in step by the widget
 * lambdas, removeRow and swapRows. OK runs composeValue, and the control takes the result if it
 * differs from its value.
 */
#include "ZDALLSRLControl.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDSplit.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/SpinSlider.h"
#include "widgets/StyleConstants.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// ColUp and ColDown hold buttons only on rows that can move in that direction.
enum MultiCodeColumn { ColType = 0, ColLength, ColString, ColUp, ColDown, ColRemove };

// Returns the hex of the text's Latin-1 bytes, the form the string column stores. Latin1Validator
// keeps input within Latin-1.
QString latin1Hex(const QString &text)
{
    return QString::fromLatin1(text.toLatin1().toHex());
}

void selectSymbology(QComboBox *box, int symbology)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toInt() == symbology) {
            box->setCurrentIndex(i);
            return;
        }
}

} // namespace

// Decodes the hex and cuts at the first zero byte, so "4100" and "41" give the same text.
QString hexToText(const QString &hex)
{
    QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(bytes);
}

// Rejects any character above 0xFF, which toLatin1 could not encode. The cursor position is not
// used.
QValidator::State Latin1Validator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    for (const QChar c : qAsConst(input))
        if (c.unicode() > 0xFF)
            return Invalid;
    return Acceptable;
}

// ---- ALLSRL

ALLSRL::ALLSRL(QWidget *parent)
    : NDialogEx(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    initFrame();
    resize(744, 497);
    auto *outer = new QVBoxLayout(contentWidget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_main = new QWidget(contentWidget);
    m_main->setObjectName(QStringLiteral("widgetMain"));
    outer->addWidget(m_main);
    auto *main = new QVBoxLayout(m_main);
    main->setObjectName(QStringLiteral("verticalLayout"));

    auto *top = new QWidget(m_main);
    top->setObjectName(QStringLiteral("widget"));
    auto *topRow = new QHBoxLayout(top);
    topRow->setObjectName(QStringLiteral("horizontalLayout"));
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->addItem(new QSpacerItem(612, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnAdd = new QPushButton(top);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setMinimumWidth(60);
    topRow->addWidget(btnAdd);
    main->addWidget(top);

    m_table = new QTableWidget(m_main);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    main->addWidget(m_table);

    auto *bottom = new QWidget(m_main);
    bottom->setObjectName(QStringLiteral("widget_2"));
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->addItem(new QSpacerItem(531, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnCancel = new QPushButton(bottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumWidth(60);
    bottomRow->addWidget(btnCancel);
    btnOK = new QPushButton(bottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setMinimumWidth(60);
    bottomRow->addWidget(btnOK);
    main->addWidget(bottom);
}

// The dialog owns the MultiCodeRow objects in rows.
ALLSRL::~ALLSRL()
{
    qDeleteAll(rows);
}

// Reads limits from the item's limit text. The ZH range caps the row count at max - min, so a
// range of 0 to 5 allows 5 rows. The ZI minimum is the first index composeValue writes, and the ZJ
// range bounds the length box. The ZL values are the symbologies offered besides "All
// Symbologies".
void ALLSRL::parseLimits(const QString &limit)
{
    const ZDSplit split(limit, 1);
    int min = 0;
    int max = 0;
    split.range(QStringLiteral("ZH"), min, max);
    maxRows = max - min;
    min = max = 0;
    split.range(QStringLiteral("ZI"), min, max);
    indexMin = min;
    lengthMin = lengthMax = 0;
    split.range(QStringLiteral("ZJ"), lengthMin, lengthMax);
    allowed.clear();
    QStringList values;
    split.rangeValues(QStringLiteral("ZL"), values);
    for (const QString &v : qAsConst(values))
        allowed.insert(v.toInt(), v);
}

void ALLSRL::initialise()
{
    // initFrame has set up the title bar.
    setFixedSize(fitSizeToScreen(QSize(800, 650), 50, 50));
    setTitle(translateText(QStringLiteral("#ID_GRPNAME_ALLSRL")));
    btnAdd->setText(translateText(QStringLiteral("#IDS_Add")));
    btnOK->setText(translateText(QStringLiteral("#IDS_OK")));
    btnCancel->setText(translateText(QStringLiteral("#IDS_Cancel")));
    m_main->setStyleSheet(
        QStringLiteral(".QWidget{background-color:rgb(240, 240, 240);}QWidget{font-size:14px; color:#000000;}"));

    m_table->setColumnCount(6);
    m_table->setHorizontalHeaderLabels({translateText(QStringLiteral("#ID_STRING_MULTICODE_TYPE")),
                                        translateText(QStringLiteral("#ID_STRING_MULTICODE_LENGTH")),
                                        translateText(QStringLiteral("#ID_STRING_MULTICODE_STRING")), QString(),
                                        QString(), QString()});
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section{background-color:#e4e4e4; color:#000000;}"));
    // Cells are edited only through their cell widgets.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(ColType, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(ColLength, QHeaderView::Stretch);
    for (int c : {ColUp, ColDown, ColRemove})
        m_table->setColumnWidth(c, 60);

    btnAdd->setStyleSheet(PrimaryButtonStyle);
    btnOK->setStyleSheet(PrimaryButtonStyle);
    btnCancel->setStyleSheet(GrayButtonStyle);
    connect(btnAdd, &QPushButton::clicked, this, &ALLSRL::addRow);
    // The value is composed before accepting, and the control reads it after exec returns.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        composeValue();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &ALLSRL::reject);
    // Rows are loaded last, after the columns are set up and the limits are known.
    loadRows();
}

// Takes the text after the first "ZH" and splits it at each "ZL". Each part gets "ZL" appended
// again, so the split can read the symbology along with the ZJ length and ZK string. A value
// without "ZH" gives no rows.
QList<MultiCodeRow> ALLSRL::readRows(const QString &value)
{
    QList<MultiCodeRow> out;
    const int at = value.indexOf(QLatin1String("ZH"));
    if (at < 0)
        return out;
    const QStringList parts = value.mid(at + 2).split(QStringLiteral("ZL"), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const ZDSplit split(part + QStringLiteral("ZL"), 1);
        MultiCodeRow row;
        row.symbology = split.value(QStringLiteral("ZL")).toInt();
        row.length = split.value(QStringLiteral("ZJ")).toInt();
        row.string = split.value(QStringLiteral("ZK"));
        out << row;
    }
    return out;
}

void ALLSRL::loadRows()
{
    // Each row read is copied to the heap and appended in order, keeping rows and table rows at
    // the same indices.
    for (const MultiCodeRow &read : readRows(value)) {
        auto *row = new MultiCodeRow(read);
        rows << row;
        appendTableRow(row);
        updateMoveButtons();
    }
}

// Finds a widget's current row by scanning the column, because removals shift rows. The widget
// lambdas call this when they fire instead of capturing a row number. Returns -1 when the widget
// is not found.
int ALLSRL::rowOfWidget(QWidget *w, int column) const
{
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (m_table->cellWidget(r, column) == w)
            return r;
    return -1;
}

QPushButton *ALLSRL::rowButton(const QString &key)
{
    auto *b = new QPushButton(translateText(key));
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(PrimaryButtonStyle);
    return b;
}

void ALLSRL::appendTableRow(MultiCodeRow *row)
{
    const int r = m_table->rowCount();
    m_table->insertRow(r);

    // The first item, "All Symbologies", carries symbology 0. The other items are the device's
    // symbologies whose keys parseLimits allowed.
    auto *type = new ComboBoxEx;
    type->addItem(QStringLiteral("All Symbologies"), QStringLiteral("0"));
    if (ZDDeviceConfigs *configs = ZDDeviceConfigs::instance())
        for (auto it = configs->symbologies.cbegin(); it != configs->symbologies.cend(); ++it)
            if (allowed.contains(it.key()))
                type->addItem(it.value().name, it.key());
    // When no item carries the row's symbology, the box keeps its first item.
    selectSymbology(type, row->symbology);
    fitComboPopupWidth(type);
    // Each change is written back to the MultiCodeRow at the widget's current row.
    connect(type, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, type] {
        const int r = rowOfWidget(type, ColType);
        if (r >= 0 && r < rows.size())
            rows[r]->symbology = type->currentData().toInt();
    });
    m_table->setCellWidget(r, ColType, type);

    auto *length = new SpinBoxEx;
    length->clampToMaximum = true;
    length->setRange(lengthMin, lengthMax);
    length->setValue(row->length);
    connect(length, &QSpinBox::textChanged, this, [this, length](const QString &text) {
        const int r = rowOfWidget(length, ColLength);
        if (r >= 0 && r < rows.size())
            rows[r]->length = text.toInt();
    });
    m_table->setCellWidget(r, ColLength, length);

    auto *string = new QLineEdit;
    // Accepts one character only; the row stores its hex, not the character.
    string->setMaxLength(1);
    string->setValidator(new Latin1Validator(string));
    string->setText(hexToText(row->string));
    connect(string, &QLineEdit::textChanged, this, [this, string](const QString &text) {
        const int r = rowOfWidget(string, ColString);
        if (r >= 0 && r < rows.size())
            rows[r]->string = latin1Hex(text);
    });
    m_table->setCellWidget(r, ColString, string);

    // Up and down buttons are left to updateMoveButtons.
    QPushButton *remove = rowButton(QStringLiteral("#IDS_Remove"));
    connect(remove, &QPushButton::clicked, this, [this, remove] { removeRow(rowOfWidget(remove, ColRemove)); });
    m_table->setCellWidget(r, ColRemove, remove);
}

// Removes the table row first and updates the move buttons, then deletes the row object, so table
// and list keep the same indices. An out-of-range row, such as -1 from rowOfWidget, does nothing.
void ALLSRL::removeRow(int r)
{
    if (r < 0 || r >= rows.size())
        return;
    m_table->removeRow(r);
    updateMoveButtons();
    delete rows.takeAt(r);
}

// Does nothing once maxRows rows exist. The new row starts with symbology 999 and string "30", in
// the stored hex form.
void ALLSRL::addRow()
{
    if (rows.size() >= maxRows)
        return;
    auto *row = new MultiCodeRow;
    row->symbology = 999;
    row->string = QStringLiteral("30");
    // Inside the length range, so the box shows what the row stores.
    row->length = lengthMin;
    rows << row;
    appendTableRow(row);
    updateMoveButtons();
}

// Swaps the two row objects and rewrites only the type, length and string widgets of both rows.
// Signals are blocked so the change lambdas do not write the shown values back. The button widgets
// stay where they are.
void ALLSRL::swapRows(int a, int b)
{
    if (a < 0 || b < 0 || a >= rows.size() || b >= rows.size() || a >= m_table->rowCount() || b >= m_table->rowCount())
        return;
    rows.swapItemsAt(a, b);
    for (int r : {a, b}) {
        const MultiCodeRow *row = rows.at(r);
        if (auto *type = qobject_cast<QComboBox *>(m_table->cellWidget(r, ColType))) {
            const QSignalBlocker block(type);
            selectSymbology(type, row->symbology);
        }
        if (auto *length = qobject_cast<QSpinBox *>(m_table->cellWidget(r, ColLength))) {
            const QSignalBlocker block(length);
            length->setValue(row->length);
        }
        if (auto *string = qobject_cast<QLineEdit *>(m_table->cellWidget(r, ColString))) {
            const QSignalBlocker block(string);
            string->setText(hexToText(row->string));
        }
    }
}

// Gives every row but the last a down button and every row but the first an up button, creating
// buttons only where they are missing. It then removes the up button of row 0 and the down button
// of the last row, which earlier additions or removals may have left there. Example with 3 rows:
// down buttons on rows 0 and 1, up buttons on rows 1 and 2.
void ALLSRL::updateMoveButtons()
{
    const int n = m_table->rowCount();
    if (n <= 0)
        return;
    m_table->removeCellWidget(0, ColUp);
    for (int r = 0; r < n; ++r) {
        if (r <= n - 2 && !qobject_cast<QPushButton *>(m_table->cellWidget(r, ColDown))) {
            QPushButton *down = rowButton(QStringLiteral("#IDS_MoveDown"));
            connect(down, &QPushButton::clicked, this, [this, down] {
                const int at = rowOfWidget(down, ColDown);
                // The clamp keeps the last row from swapping past the end.
                swapRows(at, qMin(at + 1, rows.size() - 1));
            });
            m_table->setCellWidget(r, ColDown, down);
        }
        if (r >= 1 && !qobject_cast<QPushButton *>(m_table->cellWidget(r, ColUp))) {
            QPushButton *up = rowButton(QStringLiteral("#IDS_MoveUp"));
            connect(up, &QPushButton::clicked, this, [this, up] {
                const int at = rowOfWidget(up, ColUp);
                swapRows(at, qMax(at - 1, 0));
            });
            m_table->setCellWidget(r, ColUp, up);
        }
    }
    m_table->removeCellWidget(n - 1, ColDown);
}

// Writes the row count before "ZH", then for each row its index (counting up from indexMin),
// length, hex string and symbology, each followed by its marker. Example: indexMin 1 with rows (5,
// "41", 0) and (8, "42", 3) gives "2ZH1ZI5ZJ41ZK0ZL2ZI8ZJ42ZK3ZL".
void ALLSRL::composeValue()
{
    QString text = QStringLiteral("%1ZH").arg(rows.size());
    int index = indexMin;
    for (const MultiCodeRow *row : qAsConst(rows))
        text += QStringLiteral("%1ZI%2ZJ%3ZK%4ZL").arg(index++).arg(row->length).arg(row->string).arg(row->symbology);
    value = text;
}

// ---- the control

bool ZDALLSRLControl::createWidget(QWidget *parent)
{
    m_widget = new QWidget(parent);
    auto *outer = new QHBoxLayout(m_widget);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QHBoxLayout;
    inner->setAlignment(Qt::AlignRight);
    outer->addLayout(inner);
    m_button = new QPushButton(translateText(QStringLiteral("#IDS_Setting")), m_widget);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(PrimaryButtonStyle);
    applyWidthLimits(m_button, 72, 0);
    inner->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &ZDALLSRLControl::openDialog);
    return ZDControlBase::createWidget(parent);
}

void ZDALLSRLControl::openDialog()
{
    // The value must be set and the limits parsed before initialise, which loads the rows.
    auto *dlg = new ALLSRL;
    dlg->value = m_value;
    dlg->parseLimits(m_item ? m_item->limit : QString());
    dlg->initialise();
    // self guards against the control being destroyed during the modal loop. Only an accepted
    // value that differs from the current one is taken and reported.
    const QPointer<ZDALLSRLControl> self(this);
    const int result = dlg->exec();
    if (self && result == QDialog::Accepted && dlg->value != m_value) {
        m_value = dlg->value;
        notifyValueChanged(true);
    }
    if (mainFrame)
        mainFrame->activateWindow();
    // The dialog is deleted only after its value has been read; its destructor also frees the row
    // objects.
    delete dlg;
}

// An invalid variant keeps the current value.
void ZDALLSRLControl::setWidgetValue(const QVariant &v)
{
    if (v.isValid())
        m_value = v.toString();
}

// Any difference from the item's value counts as a change, with an empty text as the reference
// when there is no item.
bool ZDALLSRLControl::isChanged(const QVariant &v)
{
    return v.toString() != (m_item ? m_item->value.toString() : QString());
}

ZD_REGISTER_CONTROL("MULTICODESET", ZDALLSRLControl, "");
