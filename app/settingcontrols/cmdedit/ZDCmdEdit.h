#pragma once
// "CmdEdit": a command whose value packs fields, each its value followed by a key letter, in
// records joined with "|" (the IO control "IOCSET": "0N1A500B|1N0A0B", every record headed by
// its index and "N"). One small property page per record of the device's current value, built
// from the device's page description "CmdEdit Settings", one setting control per field; the
// pages compose the value back. Pages are made for the first 64 records when built; a value put
// in or restored later is the device's whole value: its records beyond the pages are kept as
// they came and written back unchanged, and pages beyond its records are hidden and not
// composed. GUI thread.

#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyWidget.h"

#include <QList>
#include <QPair>
#include <QStringList>

using CmdPairs = QList<QPair<QString, QString>>;

class CmdPropertyWidget : public ZDPropertyWidget
{
    Q_OBJECT
public:
    using ZDPropertyWidget::ZDPropertyWidget;
    void onPageCreated(const QString &pageId) override;
    // Puts each pair's value into the control of the item of that Id; when restoring, the value
    // also becomes the item's stored value and the control restores it with a notification.
    void applyPairs(const CmdPairs &pairs, bool restoring);
    // The record's fields as last given to the page (built from the device's record, then
    // applied): the value a field keeps while its control shows none, such as a duration the
    // device holds that is none of a list's options, or a field without a control.
    CmdPairs givenPairs() const { return m_given; }
    void rememberPairs(const CmdPairs &pairs);

protected:
    void showEvent(QShowEvent *event) override;

private:
    CmdPairs m_given;
};

class CmdEditWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Builds the pages from the edited device's values of `cmd`; stays empty when anything is
    // missing.
    void init(const QString &cmd, const QString &split, const QString &format);
    // The keys of `split` found in `range` in order, each searched behind the one before.
    bool parseKeys(const QString &range, const QString &split, const QString &format);
    // (key, value) in key-list order; a missing key is skipped.
    CmdPairs splitByKeys(const QString &text) const;
    // Cuts the description to the fields of the range and fills its items from the pieces.
    bool preparePage(_tagZDPropertyInfo *info, ZDParamTree &tree, const CmdPairs &range, const CmdPairs &defaults,
                     const CmdPairs &current) const;
    // One record's page (index `index`, its label for the IO control's first two), showing
    // `info` (taken over) prepared from the pairs.
    void addRecordPage(int index, _tagZDPropertyInfo *info, const CmdPairs &range, const CmdPairs &defaults,
                       const CmdPairs &current);
    CmdPairs pairsOf(CmdPropertyWidget *page) const;
    QString value() const;
    void setValue(const QVariant &value, bool restoring);

    QStringList keys() const { return m_keys; }
    QStringList formatKeys() const { return m_format; }
    QList<CmdPropertyWidget *> pages() const { return m_pages; }
    // The device's records beyond the pages, as their texts.
    QStringList unshownRecords() const { return m_unshownRecords; }

signals:
    void valueChanged();

public slots:
    void OnPropertyValueChanged(const QString &controlId);

private:
    bool isIoControl() const { return objectName() == QLatin1String("IOCSET"); }
    // Shows the pages (and their labels) of the records the value holds, hides the others.
    void showHeldPages();

    QList<CmdPropertyWidget *> m_pages;
    int m_pagedRecords = 0; // records of the device's value the pages were made for
    int m_records = 0;      // records of the device's value last given
    QStringList m_unshownRecords;
    QStringList m_keys;
    QStringList m_format;
};

class ZDCmdEdit : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    bool wantsWholeRow() const override { return true; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    void restoreValue(bool notify) override;
    bool createWidget(QWidget *parent) override;

    CmdEditWidget *editWidget() const { return m_edit; }

private:
    void onEditValueChanged();

    QWidget *m_widget = nullptr;
    CmdEditWidget *m_edit = nullptr;
};
