#pragma once
// The image tree's filter: top-level rows (the folders) always stay; every row below is shown
// when its column-0 text contains the filter text as a plain, case-sensitive substring. The text
// is taken as it was set, whether through setFilterFixedString, setFilterRegExp or
// setFilterRegularExpression; it is never used as a pattern.

#include <QSortFilterProxyModel>

class FileFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
