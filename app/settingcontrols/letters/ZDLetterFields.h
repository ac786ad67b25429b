#pragma once
// Two controls that choose, from a fixed table of fields named by one upper-case letter, which
// fields a device includes and in which order: "TDSFNSControl" (fields A to G) and
// "BARCODEOUTPUTSORT" (the output order of barcode result fields, A to L). The value is the
// chosen letters in the order of the user's clicks; a preview shows their labels one per line.
// The item's Limit says which letters the device offers. Both classes share LetterFieldSet and
// differ only in their table; neither sends a command. GUI thread.

#include "controls/ZDControlBase.h"

#include <QMap>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;

struct LetterField
{
    QString letter;
    QString label;
    QCheckBox *checkBox = nullptr;
    bool available = false;
};

// The members and behaviour both controls share.
class LetterFieldSet
{
public:
    void clear() { m_fields.clear(); }
    // Inserts (or overwrites) a field without check box, not available; "#" labels are
    // translated here, once.
    void addField(const QString &letter, const QString &label);
    // Builds the container; `clicked` gets each box's clicked(bool) with the box as sender.
    QWidget *createWidget(QWidget *parent, const QString &limit, QObject *receiver,
                          const std::function<void(QCheckBox *, bool)> &clicked);
    // A user click on the box of `letter`.
    void fieldClicked(const QString &letter, bool checked);
    void setValue(const QString &text);
    void updatePreview();

    QString value;
    QWidget *container = nullptr;
    QLabel *preview = nullptr;
    const QMap<QString, LetterField> &fields() const { return m_fields; }

private:
    QMap<QString, LetterField> m_fields;
};

class ZDTDSFNSControlBase : public ZDControlBase
{
    Q_OBJECT
public:
    explicit ZDTDSFNSControlBase(QObject *parent = nullptr);
    QWidget *widget() override { return m_set.container; }
    bool wantsWholeRow() const override { return true; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override { return m_set.value; }
    bool createWidget(QWidget *parent) override;

    void initFields();
    void addField(const QString &letter, const QString &label) { m_set.addField(letter, label); }
    const LetterFieldSet &fieldSet() const { return m_set; }

private:
    void onFieldClicked(QCheckBox *box, bool checked);
    void updatePreview() { m_set.updatePreview(); }

    LetterFieldSet m_set;
};

class ZDDciintControlBase : public ZDControlBase
{
    Q_OBJECT
public:
    explicit ZDDciintControlBase(QObject *parent = nullptr);
    QWidget *widget() override { return m_set.container; }
    bool wantsWholeRow() const override { return true; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override { return m_set.value; }
    bool createWidget(QWidget *parent) override;

    void initFields();
    void addField(const QString &letter, const QString &label) { m_set.addField(letter, label); }
    const LetterFieldSet &fieldSet() const { return m_set; }

private:
    void onFieldClicked(QCheckBox *box, bool checked);
    void updatePreview() { m_set.updatePreview(); }

    LetterFieldSet m_set;
};
