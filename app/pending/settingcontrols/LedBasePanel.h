#pragma once
// Stand-in for the LED picture panels until the setting controls build them: one check box per
// allowed LED, the value being the sum of the checked LEDs' keys. `createLedPanel` picks the
// panel (always this one here) and says whether a select-all box belongs to it. GUI thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

class QCheckBox;

class LedBasePanel : public QWidget
{
    Q_OBJECT
public:
    explicit LedBasePanel(QWidget *parent = nullptr);

    // Keeps the options whose key is among allowedIds (each key a power-of-two LED bit).
    void setLedOptions(const QVariantList &options, const QStringList &allowedIds);
    void initPanel();
    int displayHeight() const;
    int scaleValue(int length) const { return length; }
    void setValue(int value);
    int value() const;
    bool isAllOn() const;
    void setAllOn(bool on);
    // The LED keys shown, in option order.
    QStringList ledKeys() const;
    QList<QCheckBox *> ledBoxes() const { return m_boxes; }

signals:
    void signal_change(int value);

private:
    QList<QPair<QString, QString>> m_options; // key, text
    QList<QCheckBox *> m_boxes;
};

LedBasePanel *createLedPanel(int panelType, const QString &model, bool *showSelectAll);
