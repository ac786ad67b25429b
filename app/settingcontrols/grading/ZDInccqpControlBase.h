#pragma once
// "ZDBQ": which print-quality verification projects the scanner runs and the grade each must
// reach. One row per project the value range offers before "N" (0 ISO/IEC 15416, 1 ISO/IEC 15415,
// 2 ISO/IEC TR 29158), once however often the range names it, each an on/off box and a threshold
// list (disabled, A … D as 4 … 1). The value is "<n>N<on>E<threshold>T" per row, joined by "|",
// e.g. 0N1E4T|1N0E0T. GUI thread.

#include "controls/ZDControlBase.h"

class QGridLayout;

class ZDInccqpControlBase : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    bool wantsWholeRow() const override { return true; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    QVariant saveValue() override;
    // False, and no widget, when the range offers no project.
    bool createWidget(QWidget *parent) override;

    void composeValue();
    void applyProject(const QString &n, const QString &e, const QString &t);
    QGridLayout *grid() const { return m_grid; }

private:
    QWidget *m_widget = nullptr;
    QGridLayout *m_grid = nullptr;
    QString m_value;
};
