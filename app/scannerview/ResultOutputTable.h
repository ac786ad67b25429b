#pragma once
// The result table's model (rows of display texts, at most what the pane keeps) and its cell
// painter. GUI thread.
#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVariant>

class ResultOutputTableViewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ResultOutputTableViewModel(QObject *parent = nullptr);
    ~ResultOutputTableViewModel() override;

    void setHeaders(const QStringList &headers);
    void clearRows();
    QVariant cellValue(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    QList<QList<QVariant>> m_listRows;
    QList<QVariant> m_listEmptyRow;
    QStringList m_listHeaders;
};

// Selected cells in the accent colour with white text, others white with black text; the data
// column left and top, the others centred; every cell wraps anywhere.
class ResultOutputTableViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ResultOutputTableViewDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
