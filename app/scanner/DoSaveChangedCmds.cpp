#include "scanner/DoSaveChangedCmds.h"

#include "base/LeaveCheck.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr char kTableStyle[] = "QTableWidget::item{font-size:14px; text-align:left; padding-left:5px;}"
                               "QTableWidget::item:hover{background-color:#F5F5F5; color:#0c3484; border-image:none;}";

// A table that shows only the cell widgets of the rows in view. The item view shows every cell
// widget it holds, in view or not: a list of thousands of changes then spent much of its opening,
// most of its closing and part of its deletion on widgets nobody saw. Out of view they stay
// hidden until a scroll or a resize brings their row in.
class ViewportCellsTable : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;

    // Cells were set: the next pass checks every row, since a new cell is shown wherever it is.
    void cellsChanged() { m_checkedRows = -1; }

protected:
    // Only the rows in view keep their cells shown and placed. A pass touches the rows in view
    // and those shown by the pass before; every row only after rows or cells changed (the
    // view lays itself out many times while a save waits, and 2 000 rows made each pass dear).
    void updateEditorGeometries() override
    {
        const QRect area = viewport()->rect();
        const int rows = rowCount();
        int first = rowAt(area.top());
        int last = rowAt(area.bottom());
        if (first < 0)
            first = 0;
        if (last < 0)
            last = rows - 1;
        if (area.isEmpty()) {
            first = rows;
            last = -1;
        }
        int from = 0;
        int to = rows - 1;
        if (m_checkedRows == rows) {
            from = qMin(first, m_shownFirst);
            to = qMin(rows - 1, qMax(last, m_shownLast));
        }
        m_checkedRows = rows;
        m_shownFirst = first;
        m_shownLast = last;
        QStyleOptionViewItem option = viewOptions();
        for (int r = qMax(0, from); r <= to; ++r) {
            const bool rowInView = r >= first && r <= last;
            for (int c = 0; c < columnCount(); ++c) {
                QWidget *cell = cellWidget(r, c);
                if (!cell)
                    continue;
                const QModelIndex index = model()->index(r, c);
                if (rowInView)
                    option.rect = visualRect(index);
                if (!rowInView || !option.rect.isValid()) {
                    if (!cell->isHidden())
                        cell->hide();
                    continue;
                }
                cell->show();
                itemDelegate(index)->updateEditorGeometry(cell, option, index);
            }
        }
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QTableWidget::scrollContentsBy(dx, dy);
        updateEditorGeometries();
    }

private:
    int m_checkedRows = -1; // row count at the last pass over every row; -1: none since cells changed
    int m_shownFirst = 0;   // rows in view at the last pass
    int m_shownLast = -1;
};

void showReport(const QString &report)
{
    NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")), report,
                             translateText(QStringLiteral("#IDS_MessageBox_OK")), 350, nullptr);
}

} // namespace

// ---- the list

ChangedCmdsListDlg::ChangedCmdsListDlg(QPointer<ZDDeviceCommand> command, bool historyMode, QWidget *parent)
    : NDialogEx(parent)
    , m_command(command)
    , m_historyMode(historyMode)
{
    setObjectName(QStringLiteral("ChangedCmdsListDlg"));
    initFrame();
    initUi();
    loadChangedCmds();
}

ChangedCmdsListDlg::~ChangedCmdsListDlg()
{
    qDebug() << "ChangedCmdsListDlg::~ChangedCmdsListDlg()...";
}

void ChangedCmdsListDlg::initUi()
{
    setTitle(translateText(m_historyMode ? QStringLiteral("#ID_CONFIG_HISTORY") : QStringLiteral("#IDS_SaveChangedCmds_Tips")));
    setFixedSize(500, 400);
    QVBoxLayout *column = nullptr;
    SaveChangesDlg::contentColumn(contentWidget, &column);

    m_table = new ViewportCellsTable(contentWidget);
    m_table->setObjectName(QStringLiteral("tableChangedCmds"));
    m_table->setColumnCount(m_historyMode ? 3 : 2);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(35);
    m_table->setStyleSheet(QString::fromLatin1(kTableStyle));
    if (m_historyMode)
        m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    else
        m_table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(m_table);

    QWidget *bar = SaveChangesDlg::buttonBar(contentWidget);
    if (m_historyMode) {
        if (m_command && !m_command->changedCmds().isEmpty())
            SaveChangesDlg::addResultButton(this, bar, QStringLiteral("#IDS_SettingCode"), GrayButtonStyle, ChangedCmds_Save);
        else
            static_cast<QHBoxLayout *>(bar->layout())->addStretch(2);
        SaveChangesDlg::addResultButton(this, bar, QStringLiteral("#IDS_Cancel"), GrayButtonStyle, ChangedCmds_Cancel);
    } else {
        SaveChangesDlg::addQuestionButtons(this, bar);
    }
    column->addWidget(bar);
}

QVector<ChangedCmdInfo> ChangedCmdsListDlg::rows() const
{
    QVector<ChangedCmdInfo> out = m_command->changedCmds();
    if (m_historyMode)
        return out;
    QSet<QString> codes;
    for (const ChangedCmdInfo &e : out)
        codes.insert(e.cmd);
    for (const ChangedCmdInfo &e : m_command->importedCmds())
        if (!codes.contains(e.cmd)) {
            codes.insert(e.cmd);
            out << e;
        }
    return out;
}

void ChangedCmdsListDlg::loadChangedCmds()
{
    if (!m_command)
        return;
    const QVector<ChangedCmdInfo> records = rows();
    m_table->setRowCount(records.size());
    const QFont font = m_table->font();
    const QFontMetrics metrics(font);
    int nameWidth = 150;
    if (m_historyMode)
        m_table->setColumnWidth(2, qMax(35, metrics.horizontalAdvance(QStringLiteral("X")) + 20));
    for (int row = 0; row < records.size(); ++row) {
        const ChangedCmdInfo &e = records.at(row);
        const int w = metrics.horizontalAdvance(e.name) + 15;
        bool wrap = false;
        if (w > nameWidth) {
            nameWidth = w;
            if (w > kWrapWidth) {
                nameWidth = kWrapWidth;
                wrap = true;
            }
        }
        auto *name = new QLabel(m_table);
        name->setFont(font);
        if (!e.name.isEmpty()) {
            name->setText(e.name);
            name->setToolTip(e.name + QLatin1Char('(') + e.cmd + QLatin1Char(')'));
        } else {
            name->setText(e.cmd);
            name->setToolTip(e.cmd);
        }
        if (wrap) {
            name->setFixedWidth(kWrapWidth);
            name->setWordWrap(true);
            m_table->setRowHeight(row, int(std::ceil(double(w) / kWrapWidth)) * kWrapLineHeight);
        }
        m_table->setCellWidget(row, 0, name);

        auto *value = new QLabel(m_table);
        value->setFont(font);
        const QString text = e.oldValue.isValid() ? e.oldValue.toString() : e.value.toString();
        value->setText(text);
        value->setToolTip(text);
        m_table->setCellWidget(row, 1, value);

        if (m_historyMode)
            addUndoButton(e.cmd, row, 2);
    }
    m_table->setColumnWidth(0, nameWidth);
    static_cast<ViewportCellsTable *>(m_table)->cellsChanged();
}

void ChangedCmdsListDlg::addUndoButton(const QString &cmd, int row, int column)
{
    if (qobject_cast<QPushButton *>(m_table->cellWidget(row, column)))
        return;
    auto *button = new QPushButton(QStringLiteral("X"), m_table);
    button->setToolTip(translateText(QStringLiteral("#ID_UNDO")));
    button->setFocusPolicy(Qt::NoFocus);
    button->setObjectName(cmd);
    connect(button, &QPushButton::clicked, this, &ChangedCmdsListDlg::onUndoClicked);
    m_table->setCellWidget(row, column, button);
    static_cast<ViewportCellsTable *>(m_table)->cellsChanged();
}

void ChangedCmdsListDlg::onUndoClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    int row = -1;
    for (int r = 0; r < m_table->rowCount() && row < 0; ++r)
        if (m_table->cellWidget(r, 2) == button)
            row = r;
    if (row < 0)
        return;
    const QString cmd = button->objectName();
    QPointer<ChangedCmdsListDlg> self(this);
    QString report;
    const bool ok = m_command && m_command->restoreChangedCmd(cmd, report, false);
    if (!self)
        return;
    // A refused undo leaves the change in the history, where a later save stores it: the row
    // stays, and the user is told.
    if (!ok) {
        showReport(report.isEmpty() ? translateText(QStringLiteral("#IDS_RestoreChangedCmds_Failed")) : report);
        return;
    }
    m_table->removeRow(row);
    if (m_table->rowCount() == 0)
        done(ChangedCmds_Cancel);
}

// ---- the short prompt

SaveChangedCmdsTipDlg::SaveChangedCmdsTipDlg(QWidget *parent)
    : SaveChangesDlg(translateText(QStringLiteral("#IDS_ChangeAfterSaveChanged_Tips")), parent)
{
    setObjectName(QStringLiteral("SaveChangedCmdsTipDlg"));
}

SaveChangedCmdsTipDlg::~SaveChangedCmdsTipDlg()
{
    qDebug() << "SaveChangedCmdsTipDlg::~SaveChangedCmdsTipDlg()...";
}

// ---- the flow

bool DoSaveChangedCmds::hasPendingChanges(const ZDDeviceCommand *command)
{
    return command && (!command->changedCmds().isEmpty() || !command->importedCmds().isEmpty());
}

bool DoSaveChangedCmds::leaveFrame(QWidget *frame, QPointer<ZDDeviceConnector> connector, bool *guard)
{
    return runLeaveCheck(frame, guard, [connector] { return Step(connector, true, true); });
}

bool DoSaveChangedCmds::Step(QPointer<ZDDeviceConnector> connector, bool showList, bool noEmit)
{
    if (!connector)
        return false;
    qDebug() << "DoSaveChangedCmds::Step...start..." << showList << noEmit;
    QPointer<ZDDeviceCommand> command = connector->deviceCommand();
    // Settings an import applied only temporarily count as pending as much as the history.
    if (!command || !hasPendingChanges(command) || command->isOfflineDevice()) {
        if (command)
            command->sendPendingATLSLP();
        return true;
    }

    bool retry = false;
    do {
        int result = ChangedCmds_Cancel;
        if (showList) {
            // A list of thousands of rows takes tens of milliseconds to delete: that waits for the
            // next turn of the event loop instead of delaying the save the user asked for.
            auto *dialog = new ChangedCmdsListDlg(command, false, nullptr);
            result = dialog->exec();
            dialog->hide();
            dialog->deleteLater();
        } else {
            SaveChangedCmdsTipDlg dialog(nullptr);
            result = dialog.exec();
        }
        if (result == ChangedCmds_Cancel)
            return false;
        qDebug() << "DoSaveChangedCmds::Step...1..." << result;
        // The command model may go while the dialog was open (the device was logged out).
        if (!command)
            return true;

        QString report;
        QString closing;
        bool ok = false;
        if (result == ChangedCmds_Save) {
            showWaitingDlg(translateText(QStringLiteral("#IDS_SaveChangedCmds_ing")));
            ok = command->saveChangedCmds(report, noEmit);
            if (!report.isEmpty())
                showReport(report);
            closing = translateText(ok ? QStringLiteral("#IDS_SaveChangedCmds_Success") : QStringLiteral("#IDS_SaveChangedCmds_Failed"));
        } else {
            showWaitingDlg(translateText(QStringLiteral("#IDS_RestoreChangedCmds_ing")));
            ok = command && command->restoreChangedCmds(report, noEmit);
            if (command)
                command->sendPendingATLSLP();
            if (!report.isEmpty())
                showReport(report);
            if (!ok)
                closing = translateText(QStringLiteral("#IDS_RestoreChangedCmds_Failed"));
        }
        closeWaitingDlg();
        qDebug() << "ZDSaveChangedCmds::Step...2..." << ok << closing;
        retry = false;
        if (ok) {
            if (!closing.isEmpty())
                showToast(closing, 3000, 12);
        } else {
            const QString buttons = translateText(showList ? QStringLiteral("#IDS_Restry|Back") : QStringLiteral("#IDS_OK|Cancel"));
            retry = NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")), closing, buttons, 350, nullptr) == 1;
        }
        qDebug() << "ZDSaveChangedCmds::Step...3..." << retry;
        // A retry needs something still pending and a live model to show it.
        retry = retry && command && hasPendingChanges(command);
    } while (retry);
    qDebug() << "ZDSaveChangedCmds::Step...end...";
    return true;
}
