#pragma once
// The self-learning parameter dialog of the quick settings page. It edits one letter-keyed
// parameter text ("1AA0AD…"): which rows exist and their ranges come from the device's range
// text; Start hands the composed text back (11), Save stores it in the device under ATLPAS (10),
// Initialize shows the device's initial values. GUI thread.

#include "widgets/NDialogEx.h"
#include "widgets/SpinSlider.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QGridLayout;
class QLabel;
class ZDDeviceCommand;

// A spin box that, on leaving it, moves its value back inside its partners' values (the minimum
// field never above the maximum field and the other way round).
class SpinBoxFocusOut : public SpinBoxEx
{
    Q_OBJECT
public:
    explicit SpinBoxFocusOut(QWidget *parent = nullptr);
    QSpinBox *lowerPartner = nullptr;
    QSpinBox *upperPartner = nullptr;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// One parameter of the dialog.
struct SelfLearningRow
{
    bool present = false; // the range text held a valid range for the key
    int maximum = 0;
    int minimum = 0;
    int value = 0;
    bool visible = false;
    QString code;
    QLabel *label = nullptr;
    QWidget *control = nullptr;
    std::function<int(QWidget *)> read;
    std::function<void(QWidget *, int, int)> setRange; // may be empty
    std::function<void(QWidget *, int)> write;
};

class SelfLearningForm : public NDialogEx
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    // A device range offers at most this many values in the exposure combination row.
    static constexpr int kMaxRangeItems = 1024;
    static constexpr int kResultSaved = 10;
    static constexpr int kResultStart = 11;

    SelfLearningForm(QPointer<ZDDeviceCommand> command, const QString &currentValue, const QString &initialValues,
                     const QString &ranges, bool saveAllowed, QWidget *parent = nullptr);
    ~SelfLearningForm() override;

    // The value given, or the composed value after Start or a successful Save.
    QString currentValue() const { return m_currentValue; }
    // Every present row's control value as "<n><code>", codes in ascending order.
    QString composeValue();
    void applyValues(const QString &text);
    void saveToDevice();

    SelfLearningRow *row(const QString &code) const;
    const QList<SelfLearningRow *> &rows() const { return m_rows; }

private:
    void buildForm(const QString &ranges, bool saveAllowed);
    SelfLearningRow *addRow(const QString &code, const QString &labelKey, QWidget *control);
    void applyRange(SelfLearningRow *row, const QString &range);
    void setRowsVisible(const QStringList &codes, bool visible);
    void setMotionRowsVisible(bool visible);
    void setManualExposureRowsVisible(bool visible);
    void updateHeight();

    QList<SelfLearningRow *> m_rows;
    QPointer<ZDDeviceCommand> m_command;
    QGridLayout *m_grid = nullptr;
    QString m_initialValues;
    QString m_currentValue;
    int m_rowHeight = kRowHeight;
};
