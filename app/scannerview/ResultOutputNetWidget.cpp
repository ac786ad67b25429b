/*
 * Shows decoded results as a table. appendData hands each message of 8 bytes or more to m_parser,
 * whose row signal is wired directly to addRow. addRow fills one 12-column row, drops the oldest
 * rows beyond kMaxRows and schedules one delayed scroll per burst. setupPane needs its order:
 * buildHeaders fills m_listHeaders, initUi gives them to the model, and applyColumnVisibility
 * needs the finished view. A per-column '1'/'0' mask under "head" in m_strHeadKey's settings group
 * decides the shown columns, which copy and export also follow.
 */
#include "scannerview/ResultOutputNetWidget.h"

#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "scannerview/ResultOutputTable.h"
#include "scannerview/SetResultOutputFieldDlg.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ModalGuard.h"
#include "widgets/ToastLabel.h"

#include <ZDXls.h>

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Thin scroll bar style, set on both the vertical and the horizontal bar of the table.
const char *const kResultThinScrollBar =
    "QScrollBar:vertical{width:10px;background:#F5F5F5;margin:0px;border:none;}"
    "QScrollBar::handle:vertical{background:#D9D9D9;border-radius:4px;min-height:20px;}"
    "QScrollBar::handle:vertical:hover{background:#A0A0A0;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"
    "QScrollBar:horizontal{height:10px;background:#F5F5F5;margin:0px;border:none;}"
    "QScrollBar::handle:horizontal{background:#D9D9D9;border-radius:4px;min-width:20px;}"
    "QScrollBar::handle:horizontal:hover{background:#A0A0A0;}"
    "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0px;}"
    "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:transparent;}";

// An invalid value becomes an empty field, so copied and exported lines keep one field per shown
// column.
QString cellText(const QVariant &value)
{
    return value.isValid() ? value.toString() : QString();
}

} // namespace

ResultOutputNetWidget::ResultOutputNetWidget(QWidget *parent)
    : ResultOutputBaseWidget(parent), m_strHeadKey(QStringLiteral("NetOutputHead"))
{
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setSingleShot(true);
    // Direct connections: both slots run inside m_parser.parse, so the row and m_bLastWasRead are
    // set before appendData returns and the owner reads them.
    connect(&m_parser, &BarcodeParse::onSignalShowBQ, this, &ResultOutputNetWidget::onSignalShowBQ,
            Qt::DirectConnection);
    connect(&m_parser, &BarcodeParse::onSignalShowBarcodeInfo, this, &ResultOutputNetWidget::addRow,
            Qt::DirectConnection);
    // The check matters because the timer may fire before initUi has made the view.
    connect(m_scrollTimer, &QTimer::timeout, this, [this]() {
        if (m_tableView)
            m_tableView->scrollToBottom();
    });
}

ResultOutputNetWidget::~ResultOutputNetWidget()
{
    qDebug() << "ResultOutputNetWidget::~ResultOutputNetWidget()...";
    // Stopped first so the scroll lambda cannot run while the pane is torn down.
    m_scrollTimer->stop();
    m_scrollTimer->deleteLater();
}

void ResultOutputNetWidget::appendData(const QByteArray &message, bool flag)
{
    Q_UNUSED(flag)
    if (message.size() < 8)
        return;
    m_parser.parse(message);
}

void ResultOutputNetWidget::clearResults()
{
    // The model is null until initUi, so clearing before that does nothing.
    if (m_model)
        m_model->clearRows();
}

void ResultOutputNetWidget::setupPane()
{
    // Order matters: initUi hands m_listHeaders to the model, and applyColumnVisibility returns
    // early without the view and model.
    buildHeaders();
    initUi();
    applyColumnVisibility();
}

void ResultOutputNetWidget::appendTestReport(const QByteArray &message)
{
    Q_UNUSED(message)
}

void ResultOutputNetWidget::buildHeaders()
{
    // Eight fixed titles, then quality, decode time, config library and AI: 12 columns, matching
    // addRow's cells 0 to 11.
    const char *const keys[] = {"#IDS_Type", "#IDS_Data", "#IDS_Length", "PPM", "#IDS_MatchingLevel", "IP", "MAC",
                                "#IDS_SerialNumber"};
    m_listHeaders.clear();
    for (const char *key : keys)
        m_listHeaders << translateText(QString::fromLatin1(key));
    // The quality title follows m_parser.m_bGradeBQ at the time of this call; initUi reads the
    // list only when it builds the model.
    m_listHeaders << translateText(m_parser.m_bGradeBQ ? QStringLiteral("#IDS_EngravingQuality")
                                                       : QStringLiteral("#IDS_BarCode_Quality"));
    m_listHeaders << translateText(QStringLiteral("#IDS_DecodeTime_ms"))
                  << translateText(QStringLiteral("#IDS_ConfigLib")) << QStringLiteral("AI");
}

void ResultOutputNetWidget::initUi()
{
    // A second call does nothing, so createPaneRow never installs a second layout.
    if (m_tableView)
        return;
    QHBoxLayout *row = createPaneRow();
    QWidget *holder = row->parentWidget();

    m_tableView = new QTableView(holder);
    m_tableView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setSortingEnabled(false);
    // Model and delegate are parented to the pane, not to the view.
    m_model = new ResultOutputTableViewModel(this);
    m_model->setHeaders(m_listHeaders);
    m_tableView->setModel(m_model);
    m_delegate = new ResultOutputTableViewDelegate(this);
    m_tableView->setItemDelegate(m_delegate);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);

    QHeaderView *header = m_tableView->horizontalHeader();
    // Every column stays at least 150 px wide, and the user may resize it.
    header->setMinimumSectionSize(150);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStyleSheet(QStringLiteral(
        ".QHeaderView{background:#f0f0f0;}"
        "QHeaderView::section{color:#000000;background:transparent;border:0px solid #d8d8d8;"
        "border-right-width:1px;border-bottom-width:1px;padding:5px;}"));
    // Row numbers are shown and each row is 35 px high.
    m_tableView->verticalHeader()->setVisible(true);
    m_tableView->verticalHeader()->setDefaultSectionSize(35);
    m_tableView->setStyleSheet(QStringLiteral(
        "QTableView {background-color:#ffffff;border:1px solid #d8d8d8;gridline-color:#d8d8d8;"
        "selection-color:#000000;selection-background-color: transparent; }"
        "QTableView::item{font-size:14px; text-align:center; padding-left:5px;}"
        "QTableView::item:hover{background-color:#F5F5F5; color:#000000; border-image:none;}"));
    m_tableView->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kResultThinScrollBar));
    m_tableView->horizontalScrollBar()->setStyleSheet(QString::fromLatin1(kResultThinScrollBar));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setWordWrap(true);
    row->addWidget(m_tableView);
}

QWidget *ResultOutputNetWidget::toolButtons()
{
    // Built once. A later call returns the same strip, or builds a new one when the previous
    // widget was deleted.
    if (m_toolBar)
        return m_toolBar;
    // Assigned before addToolButton, which parents each button to m_toolBar and adds it to its
    // layout.
    m_toolBar = createToolStrip();
    ToolButtonEx *clear = addToolButton(QStringLiteral("clear"), QStringLiteral("clear"),
                                        QStringLiteral("#IDS_ClearImageAndData"));
    // Empties the table and signals the owner, which may clear its own part.
    connect(clear, &QAbstractButton::clicked, this, [this]() {
        if (m_model)
            m_model->clearRows();
        emit btnClearCliked();
    });
    ToolButtonEx *copy = addToolButton(QStringLiteral("copy"), QStringLiteral("copy"), QStringLiteral("#ID_TEXT_COPY"));
    connect(copy, &QAbstractButton::clicked, this, [this]() { QGuiApplication::clipboard()->setText(copyText()); });
    ToolButtonEx *report = addToolButton(QStringLiteral("report"), QStringLiteral("report"),
                                         QStringLiteral("#IDS_GenerateReport"));
    connect(report, &QAbstractButton::clicked, this, &ResultOutputNetWidget::exportResults);
    // m_bDataOnly is read only here, so it must be set before the first toolButtons call; compact
    // mode gets no column chooser, since its columns are fixed.
    if (!m_bDataOnly) {
        ToolButtonEx *custom = addToolButton(QStringLiteral("custom"), QStringLiteral("custom"),
                                             QStringLiteral("#IDS_Custom"));
        connect(custom, &QAbstractButton::clicked, this, &ResultOutputNetWidget::chooseColumns);
    }
    return m_toolBar;
}

void ResultOutputNetWidget::scheduleScroll()
{
    // A burst scrolls once: for example, 50 rows within 20 ms start the timer at the first row,
    // and the later calls find it active.
    if (!m_scrollTimer->isActive())
        m_scrollTimer->start(20);
}

void ResultOutputNetWidget::makeRoomFor(int adding)
{
    // At least one slot is reserved. With 30 000 rows and adding 1, excess is 1 and row 0 goes;
    // with 29 999 rows, nothing is removed. qMin keeps the removal within the rows present.
    const int excess = m_model->rowCount() + qMax(adding, 1) - kMaxRows;
    if (excess > 0)
        m_model->removeRows(0, qMin(excess, m_model->rowCount()));
}

void ResultOutputNetWidget::setCell(int row, int column, const QString &text)
{
    m_model->setData(m_model->index(row, column), text, Qt::EditRole);
}

void ResultOutputNetWidget::addRow(STRUCT_BARCODE_INFO &info)
{
    // Empty data or a pane without a model adds nothing and leaves m_bLastWasRead unchanged.
    // m_model and m_tableView are set together in initUi.
    if (info.byteData.isEmpty() || !m_model)
        return;
    // Set first; it is cleared at the end for a no-read or a foreign row.
    m_bLastWasRead = true;
    // The view's signals and repaints are held while the row is inserted and its 12 cells set. The
    // earlier blocked state is restored afterwards, not simply unblocked.
    const bool blocked = m_tableView->blockSignals(true);
    m_tableView->setUpdatesEnabled(false);
    makeRoomFor(1);
    const int row = m_model->rowCount();
    m_model->insertRows(row, 1);
    // A row is plain unless its symbology is "Unknown" or its owner IP is set and differs from
    // m_parser.m_strOwnIp. Rows that are not plain leave PPM, quality, time, config library and AI
    // empty.
    const bool unknown = info.strSymbology == QLatin1String("Unknown");
    const bool foreign = !info.strOwnerIP.isEmpty() && info.strOwnerIP != m_parser.m_strOwnIp;
    const bool plain = !unknown && !foreign;
    setCell(row, 0, info.strSymbology);
    setCell(row, 1, decodeDeviceBytes(info.byteData, false));
    setCell(row, 2, info.strLength);
    setCell(row, 3, plain ? info.strPPM : QString());
    setCell(row, 4, info.strScore);
    setCell(row, 5, info.strOwnerIP);
    setCell(row, 6, info.strOwnerMAC);
    setCell(row, 7, info.strOwnerSN);
    setCell(row, 8, plain ? info.strQuality : QString());
    setCell(row, 9, plain ? info.strTime : QString());
    setCell(row, 10, plain ? info.strConfigLib : QString());
    setCell(row, 11, plain ? info.strAI : QString());
    scheduleScroll();
    m_tableView->setUpdatesEnabled(true);
    m_tableView->blockSignals(blocked);
    // The no-read check compares the raw bytes, not the decoded cell text.
    if (isNoReadMessage(info.byteData) || foreign)
        m_bLastWasRead = false;
}

// ---- Copy, export and the choice of columns ----

QStringList ResultOutputNetWidget::shownHeaders() const
{
    // Hidden columns are skipped here and in shownCells alike, so exported cells line up with
    // their titles: rows × shown columns cells in row order.
    QStringList headers;
    if (!m_model)
        return headers;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (!m_tableView->isColumnHidden(c))
            headers << m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    return headers;
}

QStringList ResultOutputNetWidget::shownCells() const
{
    QStringList cells;
    if (!m_model)
        return cells;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (!m_tableView->isColumnHidden(c))
                cells << cellText(m_model->cellValue(r, c));
        }
    }
    return cells;
}

// The title line also ends in a tab. Titles A and B with one row x, y give "A\tB\t\r\nx\ty\t\r\n".
QString ResultOutputNetWidget::copyText() const
{
    QString text;
    if (!m_model)
        return text;
    for (const QString &title : shownHeaders())
        text += title + QLatin1Char('\t');
    text += QLatin1String("\r\n");
    for (int r = 0; r < m_model->rowCount(); ++r) {
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (!m_tableView->isColumnHidden(c))
                text += cellText(m_model->cellValue(r, c)) + QLatin1Char('\t');
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

void ResultOutputNetWidget::exportResults()
{
    // The file dialog starts in the stored export folder and offers .xls and .txt.
    const std::optional<QStringList> paths = runModalFor(this, [this] {
        return showFileDialog(QStringLiteral("savefile"), translateText(QStringLiteral("#IDS_ExportExcel")),
                              QStringLiteral("excel (*.xls);;txt (*.txt)"), QString(), this, resultExportFolder());
    });
    // Nothing to export when the pane went while the dialog was open.
    if (!paths || paths->size() != 1)
        return;
    // The waiting dialog covers only the writing, and is closed before the result is shown.
    showWaitingDlg(translateText(QStringLiteral("#IDS_FileSaving")));
    QStringList written;
    const bool ok = exportTo(paths->first(), &written);
    closeWaitingDlg();
    showExportResult(ok, paths->first(), written);
    // The folder is stored even when the export failed.
    storeResultExportFolder(paths->first());
}

bool ResultOutputNetWidget::exportTo(const QString &path, QStringList *written)
{
    // The extension is taken after the last dot, in any case. "report.TXT" writes text, while
    // "/out.v2/report" yields "v2/report" and goes to Excel, as does a path without any dot.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : path.mid(dot + 1);
    if (extension.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
        // The text file holds copyText in UTF-8; only this branch shows the toast.
        if (!writeResultFile(path, copyText().toUtf8()))
            return false;
        ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_ExportExcel_Success")), 3000, 12, -1, -1);
        return true;
    }
    // Excel gets the shown titles and the flat list of shown cells; `written` is filled by the
    // library call.
    return ZDXls::exportExcel(path, shownHeaders(), shownCells(), written);
}

void ResultOutputNetWidget::applyColumnVisibility()
{
    if (!m_tableView || !m_model)
        return;
    const int n = m_model->columnCount();
    // Character i of the mask is column i: '1' shown, '0' hidden.
    QString mask = ZDSettings::instance()->value(QStringLiteral("head"), m_strHeadKey).toString();
    // Compact mode forces only column 1 (data) to show, for example "010000000000" for 12 columns;
    // this mask is not stored.
    if (m_bDataOnly)
        mask = QStringLiteral("01") + QString(qMax(0, n - 2), QLatin1Char('0'));
    // A mask with no '1' shows every column and is saved that way, so the table is never left
    // without columns.
    if (!mask.contains(QLatin1Char('1'))) {
        mask = QString(n, QLatin1Char('1'));
        ZDSettings::instance()->setValue(QStringLiteral("head"), mask, m_strHeadKey);
    }
    for (int i = 0; i < n; ++i)
        m_tableView->setColumnHidden(i, !(i >= mask.size() || mask.at(i) == QLatin1Char('1')));
}

void ResultOutputNetWidget::chooseColumns()
{
    if (!m_model)
        return;
    QStringList names;
    QList<bool> shown;
    // The dialog starts from the current titles and the columns shown now.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        names << m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        shown << !m_tableView->isColumnHidden(c);
    }
    SetResultOutputFieldDlg dialog;
    dialog.initFrame();
    dialog.setupUi();
    dialog.addItems(names, shown);
    // Anything but acceptance leaves the stored mask and the shown columns unchanged.
    if (execModalFor(this, &dialog) != QDialog::Accepted)
        return;
    // The new mask is stored first, because applyColumnVisibility reads it back from the settings.
    ZDSettings::instance()->setValue(QStringLiteral("head"), dialog.mask(), m_strHeadKey);
    applyColumnVisibility();
}
