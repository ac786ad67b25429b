/*
 * Shows each device message as a line of decoded text in a plain-text pane, with clear, copy and
 * export buttons acting on it. initUi builds the text edit once, capped at kMaxLines blocks so the
 * oldest lines drop off, and the constructor runs it before appendData or clearResults can use the
 * editor. The tool strip is also built once, when first asked for, and all its buttons act on that
 * same text edit.
 */
#include "scannerview/ResultOutputWidget.h"

#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LazyPlainTextEdit.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ModalGuard.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTextCursor>
#include <QVBoxLayout>

ResultOutputWidget::ResultOutputWidget(QWidget *parent) : ResultOutputBaseWidget(parent)
{
    initUi();
}

ResultOutputWidget::~ResultOutputWidget()
{
    qDebug() << "ResultOutputWidget::~ResultOutputWidget()...";
}

void ResultOutputWidget::initUi()
{
    // A second call returns here instead of creating another editor.
    if (m_textEdit)
        return;
    QHBoxLayout *row = createPaneRow();
    QWidget *holder = row->parentWidget();
    m_textEdit = new LazyPlainTextEdit(holder);
    m_textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_textEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_textEdit->setFrameShape(QFrame::NoFrame);
    // Past the cap, Qt removes blocks from the top, so memory stays bounded however long the
    // device sends.
    m_textEdit->setMaximumBlockCount(kMaxLines);
    // With undo off, appended text is not kept in an undo history.
    m_textEdit->setUndoRedoEnabled(false);
    m_textEdit->setStyleSheet(QStringLiteral(
        "LazyPlainTextEdit{background:#FFFFFF; border-radius:0px; margin: 0px 0px 0px 0px; "
        "border:0px solid rgb(217, 217, 217);}"
        "QScrollBar:vertical{background:#FFFFFF; border-radius:0px; width:6px; margin:0px;}"));
    row->addWidget(m_textEdit);
}

void ResultOutputWidget::appendData(const QByteArray &message, bool flag)
{
    Q_UNUSED(flag)
    const QString line = decodeDeviceBytes(message, false);
    // Moving to the end before and after appending keeps the cursor, and with it the view, on the
    // newest line, even after the user clicked elsewhere.
    m_textEdit->moveCursor(QTextCursor::End);
    m_textEdit->appendLine(line, 0);
    m_textEdit->moveCursor(QTextCursor::End);
    // Set on every message, so it always reflects the most recent one.
    m_bLastWasRead = !isNoReadMessage(message);
}

void ResultOutputWidget::clearResults()
{
    m_textEdit->clearAll();
}

QWidget *ResultOutputWidget::toolButtons()
{
    // Repeat calls return the same strip, so its buttons are never added twice.
    if (m_toolBar)
        return m_toolBar;
    m_toolBar = createToolStrip();
    ToolButtonEx *clear = addToolButton(QStringLiteral("clear"), QStringLiteral("clear"),
                                        QStringLiteral("#IDS_ClearImageAndBarcodeData"));
    connect(clear, &QAbstractButton::clicked, this, [this]() {
        m_textEdit->clearAll();
        emit btnClearCliked();
    });
    ToolButtonEx *copy = addToolButton(QStringLiteral("copy"), QStringLiteral("copy"), QStringLiteral("#ID_TEXT_COPY"));
    connect(copy, &QAbstractButton::clicked, this, &ResultOutputWidget::copyText);
    ToolButtonEx *report = addToolButton(QStringLiteral("report"), QStringLiteral("report"),
                                         QStringLiteral("#IDS_GenerateReport"));
    connect(report, &QAbstractButton::clicked, this, &ResultOutputWidget::exportResults);
    return m_toolBar;
}

void ResultOutputWidget::copyText()
{
    QGuiApplication::clipboard()->setText(m_textEdit->allText());
}

bool ResultOutputWidget::exportTo(const QString &path)
{
    return writeResultFile(path, m_textEdit->allText().toUtf8());
}

void ResultOutputWidget::exportResults()
{
    const std::optional<QStringList> paths = runModalFor(this, [this] {
        return showFileDialog(QStringLiteral("savefile"), translateText(QStringLiteral("#IDS_ExportExcel")),
                              QStringLiteral("txt (*.txt)"), QString(), this, resultExportFolder());
    });
    // Nothing to export when the pane went while the dialog was open.
    if (!paths || paths->size() != 1)
        return;
    // The waiting dialog stays up only for the write.
    showWaitingDlg(translateText(QStringLiteral("#IDS_FileSaving")));
    const bool ok = exportTo(paths->first());
    closeWaitingDlg();
    showExportResult(ok, paths->first());
    // The folder is stored even when the write failed, so the next dialog opens there.
    storeResultExportFolder(paths->first());
}
