#include "widgets/ComboBoxEx.h"

#include <QStyledItemDelegate>
#include <QWheelEvent>

ComboBoxEx::ComboBoxEx(QWidget *parent)
    : QComboBox(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The styled delegate lets the style sheet's item rules reach the popup rows.
    setItemDelegate(new QStyledItemDelegate(this));
}

ComboBoxEx::~ComboBoxEx() = default;

void ComboBoxEx::wheelEvent(QWheelEvent *event)
{
    // Accepted and dropped, so an enclosing scroll area does not get it either.
    event->accept();
}
