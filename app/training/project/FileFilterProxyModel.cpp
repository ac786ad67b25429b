#include "FileFilterProxyModel.h"

#include <QRegExp>
#include <QRegularExpression>

bool FileFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!sourceParent.isValid())
        return true;
    // Each setter fills one of the two expressions and leaves the other empty. The newer one
    // is read first: it is shared on reading, while reading the old one copies it.
    QString text = filterRegularExpression().pattern();
    if (text.isEmpty())
        text = filterRegExp().pattern();
    if (text.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return index.data(Qt::DisplayRole).toString().contains(text, Qt::CaseSensitive);
}
