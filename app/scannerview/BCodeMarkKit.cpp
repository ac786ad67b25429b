/*
 * Builds, owns and draws the decode marks over the scanner picture, and lets the user choose which
 * barcode-information fields are drawn. The "dataStream" mark type is registered before main by
 * the macro below and registered again by each kit. The kit turns each enabled MarkRecord into a
 * mark through the mark factory, keeps the marks in m_marks, deletes them on every rebuild or
 * clear, and asks the image item to repaint. Field flags are read from the "nodraw" setting when
 * the kit is built. OnContextMenuClicked changes them through SetBarcodeInfoFieldDlg, writes them
 * back and pushes them to every dataStream mark. The dialog shows one row for each field the open
 * device offers.
 */
#include "scannerview/BCodeMarkKit.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceCommand.h"
#include "scannerview/ScannerViewHooks.h"
#include "widgets/ModalGuard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDebug>
#include <QFont>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

// Before main, from this unit, which the image scene's mark kit keeps in every link.
ZD_REGISTER_MARK("dataStream", ZDMarkDataStream);

namespace {

// Settings group and key that hold the letters of the fields not drawn, joined by commas, for
// example "P,M".
const QString kMarkKitGroup = QStringLiteral("MARKKIT");
const QString kNoDrawKey = QStringLiteral("nodraw");
const char *const kInfoFieldStyle = "QWidget{font-size:14px; color:#000000;}";

// Function-local static, so it exists from its first use; setEditFrameCommandSource replaces it
// and editFrameCommand calls it.
EditFrameCommandSource &commandSource()
{
    static EditFrameCommandSource source;
    return source;
}

// Maps a field letter to its row label. "P" is shown untranslated, and any letter not listed gives
// an empty label.
QString fieldLabel(QChar letter)
{
    switch (letter.unicode()) {
    case 'T': return translateText(QStringLiteral("#IDS_BarCode_Type"));
    case 'P': return QStringLiteral("PPM");
    case 'M': return translateText(QStringLiteral("#IDS_BarCode_UseTime"));
    case 'C': return translateText(QStringLiteral("#IDS_BarCode_Contrast"));
    case 'X': return translateText(QStringLiteral("#IDS_BarCode_Signal"));
    case 'D': return translateText(QStringLiteral("#IDS_BarCode_Definition"));
    case 'A': return translateText(QStringLiteral("#IDS_BarCode_Defaced"));
    case 'Q': return translateText(QStringLiteral("#IDS_BarCode_Quality"));
    case 'G': return translateText(QStringLiteral("#IDS_BarCode_Content"));
    default: return QString();
    }
}

} // namespace

void setEditFrameCommandSource(EditFrameCommandSource source)
{
    commandSource() = std::move(source);
}

QPointer<ZDDeviceCommand> editFrameCommand()
{
    // With no source set, this gives a null pointer; setFields then builds no rows and returns
    // false.
    return commandSource() ? commandSource()() : QPointer<ZDDeviceCommand>();
}

// ---- the barcode-information mark ----

void ZDMarkDataStream::setData(const QRectF &rect, const QVariant &data)
{
    // The drawing area is the mark rectangle inset by 10 pixels on every side. For example, 0,0
    // 1000x700 becomes 10,10 980x680, and the base class still gets the rectangle as passed.
    m_rect = QRectF(rect.x() + 10, rect.y() + 10, rect.width() - 20, rect.height() - 20);
    m_parser.parse(data);
    ZDMarkBase::setData(rect, data);
}

void ZDMarkDataStream::paint(QPainter *painter)
{
    if (!painter)
        return;
    painter->save();
    QFont font;
    // The font is scaled to the inset height, for example 680 / 35 = 19 px. Below 35 px of height
    // the size is 0 and the default font size stays.
    const int pixelSize = int(m_rect.height() / 35);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    painter->setFont(font);
    // Pen width is the inset width / 180, for example 980 / 180 = 5. qMax keeps a negative width
    // from a tiny rectangle at 0.
    painter->setPen(QPen(QBrush(Qt::green), qMax(0, int(m_rect.width() / 180))));
    m_parser.paintOverlays(painter);
    painter->restore();
}

// ---- the mark kit ----

bool BCodeMarkKit::registerMarks()
{
    return ZDMarkCreator::instance()->registerMark(QStringLiteral("dataStream"), &createMarkOf<ZDMarkDataStream>,
                                                   &destroyMark);
}

BCodeMarkKit::BCodeMarkKit(QGraphicsItem *item, QObject *parent) : QObject(parent), m_item(item)
{
    // The result is ignored here, since the type is already registered before main.
    registerMarks();
    const QString noDraw = ZDSettings::instance()->value(kNoDrawKey, kMarkKitGroup, QString()).toString();
    if (!noDraw.isEmpty()) {
        for (const QString &part : noDraw.split(QLatin1Char(','))) {
            // Only single letters that appear in the draw order switch a field off. Entries such
            // as "PP" or unknown letters are skipped, and every other field keeps the default of
            // BarcodeInfoFields.
            if (part.size() == 1 && BarcodeInfoFields::drawOrder().contains(part.at(0)))
                m_fields.set(part.at(0), false);
        }
    }
}

BCodeMarkKit::~BCodeMarkKit()
{
    qDebug() << "BCodeMarkKit::~BCodeMarkKit()...";
    qDeleteAll(m_marks);
}

void BCodeMarkKit::repaint()
{
    if (m_item)
        m_item->update();
}

ZDMarkBase *BCodeMarkKit::makeMark(const QRectF &bounds, const MarkRecord &record, bool withFields)
{
    // Disabled records give no mark, so callers must accept null.
    if (!record.enabled)
        return nullptr;
    ZDMarkBase *mark = ZDMarksMnt::instance()->create(record.type, record.name, 0, nullptr);
    if (!mark)
        return nullptr;
    mark->setData(bounds, QVariant(record.data));
    // Only setMarks passes the kit's field choice. A stream mark added through addMark keeps its
    // parser's own flags until the dialog is next accepted. Text marks are anchored at the bottom
    // left.
    if (auto *stream = qobject_cast<ZDMarkDataStream *>(mark)) {
        if (withFields)
            stream->setFieldFlags(m_fields);
    } else if (auto *text = qobject_cast<ZDMarkString *>(mark)) {
        text->setTextFlags(Qt::AlignLeft | Qt::AlignBottom);
    }
    return mark;
}

void BCodeMarkKit::setMarks(const QRectF &bounds, const MarkRecordMap &marks)
{
    // Old marks are deleted first. New ones follow the map's key order and each record list's
    // order, which is also the order they are painted in.
    qDeleteAll(m_marks);
    m_marks.clear();
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it) {
        for (const MarkRecord &record : it.value()) {
            if (ZDMarkBase *mark = makeMark(bounds, record, true))
                m_marks.append(mark);
        }
    }
    repaint();
}

void BCodeMarkKit::addMark(const QRectF &bounds, const MarkRecord &record)
{
    if (ZDMarkBase *mark = makeMark(bounds, record, false))
        m_marks.append(mark);
    repaint();
}

void BCodeMarkKit::clearMarks()
{
    qDeleteAll(m_marks);
    m_marks.clear();
    repaint();
}

void BCodeMarkKit::paint(QPainter *painter)
{
    for (ZDMarkBase *mark : qAsConst(m_marks))
        mark->paint(painter);
}

void BCodeMarkKit::selectAt(const QPointF &pos)
{
    // Only the first dataStream mark takes the selection, even if more exist.
    for (ZDMarkBase *mark : qAsConst(m_marks)) {
        if (auto *stream = qobject_cast<ZDMarkDataStream *>(mark)) {
            stream->parser().selectAt(pos);
            return;
        }
    }
}

void BCodeMarkKit::OnContextMenuClicked(QString)
{
    SetBarcodeInfoFieldDlg dlg;
    dlg.setFields(m_fields);
    // Cancelling leaves the fields and the stored setting untouched. If setFields built no rows,
    // fields() returns every field off.
    if (execModalFor(this, &dlg) != QDialog::Accepted)
        return;
    m_fields = dlg.fields();
    QStringList cleared;
    // The letters are stored in draw order, so the saved text is the same however the boxes were
    // clicked.
    for (QChar letter : BarcodeInfoFields::drawOrder()) {
        if (!m_fields.isOn(letter))
            cleared << QString(letter);
    }
    ZDSettings::instance()->setValue(kNoDrawKey, cleared.join(QLatin1Char(',')), kMarkKitGroup);
    for (ZDMarkBase *mark : qAsConst(m_marks)) {
        if (auto *stream = qobject_cast<ZDMarkDataStream *>(mark))
            stream->setFieldFlags(m_fields);
    }
    repaint();
}

// ---- the field dialog ----

SetBarcodeInfoFieldDlg::SetBarcodeInfoFieldDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setFixedSize(300, 400);
    setTitle(translateText(QStringLiteral("#IDS_SetBarcodeInfoField")));
    setButtonBox(true, true);
    QWidget *content = contentWidget;
    content->setStyleSheet(QString::fromLatin1(kInfoFieldStyle));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(6);
    column->setContentsMargins(6, 12, 6, 6);
    m_list = new QListWidget(content);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setContentsMargins(5, 2, 5, 2);
    m_list->setSpacing(2);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_list);

    QAbstractButton *ok = okButton();
    // The select-all box goes in front of the OK button's row only when that row is a QHBoxLayout.
    // Otherwise it is just a child widget with no place in a layout.
    auto *row = ok && ok->parentWidget() ? qobject_cast<QHBoxLayout *>(ok->parentWidget()->layout()) : nullptr;
    m_selectAll = new QCheckBox(translateText(QStringLiteral("#IDS_SelectAll")), ok ? ok->parentWidget() : content);
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    m_selectAll->setFixedHeight(30);
    m_selectAll->setStyleSheet(QString::fromLatin1(kInfoFieldStyle));
    if (row)
        row->insertWidget(0, m_selectAll);
    // setChecked does not emit clicked, so anyChecked is not run again for each row. The box
    // itself already shows the state the user clicked.
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool checked) {
        for (int i = 0; i < m_list->count(); ++i) {
            if (QCheckBox *box = rowCheckBox(i))
                box->setChecked(checked);
        }
    });
}

SetBarcodeInfoFieldDlg::~SetBarcodeInfoFieldDlg()
{
    qDebug() << "SetBarcodeInfoFieldDlg::~SetBarcodeInfoFieldDlg()...";
}

QCheckBox *SetBarcodeInfoFieldDlg::rowCheckBox(int row) const
{
    QListWidgetItem *item = m_list->item(row);
    return item ? qobject_cast<QCheckBox *>(m_list->itemWidget(item)) : nullptr;
}

bool SetBarcodeInfoFieldDlg::setFields(const BarcodeInfoFields &fields)
{
    const QPointer<ZDDeviceCommand> command = editFrameCommand();
    if (!command)
        return false;
    // The device's IMGCIQ value lists the letters it offers. When it is empty, all nine rows are
    // shown.
    QString letters = command->defaultValueString(QStringLiteral("IMGCIQ"));
    if (letters.isEmpty())
        letters = QStringLiteral("ABCDEFGHI");
    static const char deviceLetters[] = "ABCDEFGHI";
    static const char fieldLetters[] = "TPMCXDAQG";
    for (int i = 0; i < 9; ++i) {
        if (!letters.contains(QLatin1Char(deviceLetters[i])))
            continue;
        const QChar field = QLatin1Char(fieldLetters[i]);
        auto *item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(0, 28));
        auto *box = new QCheckBox(fieldLabel(field), m_list);
        // The object name carries the field letter that fields() reads back.
        box->setObjectName(QString(field));
        box->setChecked(fields.isOn(field));
        connect(box, &QCheckBox::clicked, this, &SetBarcodeInfoFieldDlg::anyChecked);
        m_list->setItemWidget(item, box);
    }
    // This sets select-all to match the initial states. It ends up checked when every row is on.
    anyChecked();
    return true;
}

BarcodeInfoFields SetBarcodeInfoFieldDlg::fields() const
{
    BarcodeInfoFields fields;
    // Everything starts off, so a field with no row, because the device does not offer it, comes
    // back switched off.
    fields.clearAll();
    for (int i = 0; i < m_list->count(); ++i) {
        QCheckBox *box = rowCheckBox(i);
        if (box && box->objectName().size() == 1)
            fields.set(box->objectName().at(0), box->isChecked());
    }
    return fields;
}

void SetBarcodeInfoFieldDlg::anyChecked()
{
    bool all = true;
    for (int i = 0; i < m_list->count(); ++i) {
        QCheckBox *box = rowCheckBox(i);
        // A row with no check box counts as unchecked. An empty list leaves "all" true, so
        // select-all shows checked.
        if (!box || !box->isChecked()) {
            all = false;
            break;
        }
    }
    m_selectAll->setChecked(all);
}
