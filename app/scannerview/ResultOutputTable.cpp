/*
 * Backs the result table with a flat list of rows, each a list of cell values as wide as the
 * header list, and paints its cells. setHeaders has to come first: it fixes the column count and
 * the blank row that insertRows copies, so a row inserted before it has no cells and setData on it
 * stores nothing. Callers add a row by inserting a blank one at the end, then writing each cell
 * through setData with the edit role. data hands those values back for display and edit, and for
 * tooltips in column 1 only. The delegate reads the display text back from the model and draws it
 * itself instead of through the style.
 */
#include "scannerview/ResultOutputTable.h"

#include <QPainter>

ResultOutputTableViewModel::ResultOutputTableViewModel(QObject *parent) : QAbstractTableModel(parent) {}

ResultOutputTableViewModel::~ResultOutputTableViewModel() = default;

void ResultOutputTableViewModel::setHeaders(const QStringList &headers)
{
    // A full reset is used because the column count and the blank template change together.
    // Existing rows keep their old width, and cellValue returns an empty QVariant for any column
    // past a row's end.
    beginResetModel();
    m_listHeaders = headers;
    m_listEmptyRow.clear();
    for (int i = 0; i < headers.size(); ++i)
        m_listEmptyRow.append(QString());
    endResetModel();
}

void ResultOutputTableViewModel::clearRows()
{
    // beginRemoveRows with a last row of -1 is not a valid range, so an empty model returns early
    // and sends no signal.
    if (m_listRows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_listRows.size() - 1);
    m_listRows.clear();
    endRemoveRows();
}

QVariant ResultOutputTableViewModel::cellValue(int row, int column) const
{
    // Any row or column can reach this public accessor, so both are checked; out of range gives an
    // empty QVariant.
    if (row < 0 || row >= m_listRows.size())
        return QVariant();
    const QList<QVariant> &cells = m_listRows.at(row);
    if (column < 0 || column >= cells.size())
        return QVariant();
    return cells.at(column);
}

int ResultOutputTableViewModel::rowCount(const QModelIndex &) const
{
    return m_listRows.size();
}

int ResultOutputTableViewModel::columnCount(const QModelIndex &) const
{
    return m_listHeaders.size();
}

QModelIndex ResultOutputTableViewModel::index(int row, int column, const QModelIndex &) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QVariant ResultOutputTableViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return cellValue(index.row(), index.column());
    // Only column 1 has a tooltip, and it is the same value as the cell's text.
    if (role == Qt::ToolTipRole && index.column() == 1)
        return cellValue(index.row(), index.column());
    return QVariant();
}

QVariant ResultOutputTableViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_listHeaders.size())
        return m_listHeaders.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ResultOutputTableViewModel::flags(const QModelIndex &) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool ResultOutputTableViewModel::insertRows(int row, int count, const QModelIndex &)
{
    if (row < 0 || count <= 0)
        return false;
    // A start past the end becomes an append. With 5 rows, insertRows(9, 2) inserts at 5 and
    // signals rows 5 to 6.
    row = qMin(row, m_listRows.size());
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i)
        m_listRows.insert(row, m_listEmptyRow);
    endInsertRows();
    return true;
}

bool ResultOutputTableViewModel::removeRows(int row, int count, const QModelIndex &)
{
    // Widening to qint64 keeps row + count from overflowing int, so row 10 with count INT_MAX is
    // rejected instead of wrapping.
    if (row < 0 || count <= 0 || qint64(row) + count > m_listRows.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_listRows.erase(m_listRows.begin() + row, m_listRows.begin() + row + count);
    endRemoveRows();
    return true;
}

bool ResultOutputTableViewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // Only existing cells are written; a column past the row's width stores nothing, yet the call
    // still signals and returns true.
    if (index.row() < m_listRows.size()) {
        QList<QVariant> &cells = m_listRows[index.row()];
        if (index.column() < cells.size())
            cells[index.column()] = value;
    }
    emit dataChanged(index, index);
    return true;
}

ResultOutputTableViewDelegate::ResultOutputTableViewDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void ResultOutputTableViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    if (!index.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString text = index.model()->data(index, Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    // save and restore keep this cell's pen from carrying over to later cells drawn with the same
    // painter.
    painter->save();
    painter->fillRect(option.rect, selected ? QColor(12, 52, 132) : QColor(Qt::white));
    painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    const int flags = index.column() == 1 ? 0x2001 : 0x2084;
    painter->drawText(option.rect, flags, text);
    painter->restore();
}
