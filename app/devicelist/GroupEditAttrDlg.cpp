/*
 * Builds and runs the group attribute form: labels beside two option boxes and two spin boxes, a
 * red message line and a Save button. setDevice keeps two copies of the record, fills the option
 * boxes from language texts with their change signals blocked, sets the spin boxes and then runs
 * the mode handler by hand. The change handlers compare the form with the first copy, mark changed
 * labels, hide the mode-0 rows in mode 1 and keep Save off while the minimum is above the maximum.
 * Save writes the form into the second copy and emits comfirm.
 */
#include "GroupEditAttrDlg.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyText.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Translation keys of the four labels, kept so markLabel can rebuild a label's text with or
// without the star.
const char kModeText[] = "#IDS_NetworkingMode";
const char kPriorityText[] = "#IDS_NetworkingPriority";
const char kMinText[] = "#IDS_NetworkingBarcode_Min";
const char kMaxText[] = "#IDS_NetworkingBarcode_Max";

// Converts a field the record holds as text: "12" gives 12, while "" and "12a" give 0.
int number(const QString &text)
{
    return text.toInt();   // 0 when it is no number
}

// The option value a combo box shows, or `fallback` when it offers none.
int currentValue(const QComboBox *box, int fallback)
{
    return box->currentIndex() >= 0 ? box->currentData().toInt() : fallback;
}

// One form row, the label taking three tenths of the width and the field seven.
QHBoxLayout *row(const char *name, QWidget *left, QWidget *right)
{
    auto *layout = new QHBoxLayout;
    layout->setObjectName(QLatin1String(name));
    layout->addWidget(left, 3);
    layout->addWidget(right, 7);
    return layout;
}

} // namespace

GroupEditAttrWidget::GroupEditAttrWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GroupEditAttrWidget"));
    resize(317, 231);
    auto make = [this](const char *name, const char *key) {
        auto *label = new QLabel(translateText(QLatin1String(key)), this);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    grModeLabel = make("grModeLabel", kModeText);
    grSyncModeLabel = make("grSyncModeLabel", kPriorityText);
    grSyncModeMinLabel = make("grSyncModeMinLabel", kMinText);
    grSyncModeMaxLabel = make("grSyncModeMaxLabel", kMaxText);
    grModeComboBox = new ComboBoxEx(this);
    grModeComboBox->setObjectName(QStringLiteral("grModeComboBox"));
    grSyncModeComboBox = new ComboBoxEx(this);
    grSyncModeComboBox->setObjectName(QStringLiteral("grSyncModeComboBox"));
    grSyncModeMinSpinBox = new QSpinBox(this);
    grSyncModeMinSpinBox->setObjectName(QStringLiteral("grSyncModeMinSpinBox"));
    grSyncModeMaxSpinBox = new QSpinBox(this);
    grSyncModeMaxSpinBox->setObjectName(QStringLiteral("grSyncModeMaxSpinBox"));
    msgLabel = new QLabel(this);
    msgLabel->setObjectName(QStringLiteral("msgLabel"));
    msgLabel->setStyleSheet(QStringLiteral("color: red;"));
    msgLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pushButton = new QPushButton(translateText(QStringLiteral("#IDS_Save")), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setMinimumWidth(75);
    pushButton->setStyleSheet(PrimaryButtonStyle);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->addLayout(row("horizontalLayout", grModeLabel, grModeComboBox));
    layout->addLayout(row("horizontalLayout_2", grSyncModeLabel, grSyncModeComboBox));
    layout->addLayout(row("horizontalLayout_3", grSyncModeMinLabel, grSyncModeMinSpinBox));
    layout->addLayout(row("horizontalLayout_4", grSyncModeMaxLabel, grSyncModeMaxSpinBox));
    auto *message = new QHBoxLayout;
    message->setObjectName(QStringLiteral("horizontalLayout_5"));
    message->addStretch();
    message->addWidget(msgLabel);
    layout->addLayout(message);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_6"));
    buttons->addStretch();
    buttons->addWidget(pushButton);
    layout->addLayout(buttons);

    connect(pushButton, &QPushButton::clicked, this, &GroupEditAttrWidget::on_buttonBox_accepted);
    connect(grModeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &GroupEditAttrWidget::on_grMode_change);
    connect(grSyncModeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &GroupEditAttrWidget::on_grSyncMode_change);
    // The spin boxes are connected but never blocked in setDevice, so these handlers can run while
    // it sets ranges and values.
    connect(grSyncModeMinSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &GroupEditAttrWidget::on_spinBoxMin_change);
    connect(grSyncModeMaxSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &GroupEditAttrWidget::on_spinBoxMax_change);
}

bool GroupEditAttrWidget::fillOptions(ComboBoxEx *box, const QString &textKey, const QString &lowText,
                                      const QString &highText, const QString &currentText)
{
    // Filling is not the user choosing: the change handlers run once, for the final choice.
    const QSignalBlocker quiet(box);
    box->clear();
    const int low = number(lowText);
    const int high = number(highText);
    // A current value outside low..high falls back to low: low "0", high "1", current "5" gives 0.
    int current = number(currentText);
    if (current < low || current > high)
        current = low;
    QVariantList raw;
    parseFeatureList(translateText(textKey), raw);
    // The options inside the range, by value; never a walk over the range itself.
    QVector<QPair<int, QString>> options;
    for (const QVariant &v : qAsConst(raw)) {
        const ZDFeatureInfo option = v.value<ZDFeatureInfo>();
        bool ok = false;
        const int value = option.key.toInt(&ok);
        // Only keys written as plain decimal numbers count, so "01" or " 1" is dropped, as is any
        // value outside the range.
        if (ok && option.key == QString::number(value) && value >= low && value <= high)
            options.append({value, option.value.toString()});
    }
    // Stable, so options with the same value keep the order the text gave them.
    std::stable_sort(options.begin(), options.end(),
                     [](const QPair<int, QString> &a, const QPair<int, QString> &b) { return a.first < b.first; });
    for (const auto &option : qAsConst(options))
        box->addItem(option.second, option.first);
    // The first option added to the emptied box became current, so when no option has the current
    // value the lowest offered value stays selected.
    const int at = box->findData(current);
    if (at >= 0)
        box->setCurrentIndex(at);
    // True whenever the text had entries, even if none fell in the range and the box stays empty.
    return !raw.isEmpty();
}

void GroupEditAttrWidget::setDevice(const NetGroupDeviceInfo &record)
{
    // editedDevice collects the form on Save; initialDevice is what every changed-mark compares
    // with.
    editedDevice = record;
    initialDevice = record;
    // The priority list is filled only when the mode text had entries; if either text has none,
    // the spin boxes, tooltips and labels keep what they had.
    if (fillOptions(grModeComboBox, QStringLiteral("#ID_TEXT_EGPMDE_SETTINGS"), record.getGrModeLow(),
                    record.getGrModeHigh(), record.getGrMode())
        && fillOptions(grSyncModeComboBox, QStringLiteral("#ID_TEXT_EGPSMD_SETTINGS"), record.getGrSyncModeLow(),
                       record.getGrSyncModeHigh(), record.getGrSyncMode())) {
        // setRange can clamp the old value and setValue is not blocked, so the min and max
        // handlers may run here and set the message line and Save from the new values.
        grSyncModeMinSpinBox->setRange(number(record.getGrSyncMinLow()), number(record.getGrSyncMinHigh()));
        grSyncModeMinSpinBox->setValue(number(record.getGrSyncMin()));
        grSyncModeMinLabel->setToolTip(record.getGrSyncMinLow() + QLatin1Char('~') + record.getGrSyncMinHigh());
        grSyncModeMaxSpinBox->setRange(number(record.getGrSyncMaxLow()), number(record.getGrSyncMaxHigh()));
        grSyncModeMaxSpinBox->setValue(number(record.getGrSyncMax()));
        grSyncModeMaxLabel->setToolTip(record.getGrSyncMaxLow() + QLatin1Char('~') + record.getGrSyncMaxHigh());
        // Run by hand because filling blocked the box's signal; it sets Save and the row
        // visibility for the chosen mode.
        on_grMode_change(grModeComboBox->currentIndex());
        // Reset after the handlers ran: a mode clamped to low differs from the record and would be
        // starred, though the user has changed nothing yet.
        markLabel(grModeLabel, QLatin1String(kModeText), false);
        markLabel(grSyncModeLabel, QLatin1String(kPriorityText), false);
        markLabel(grSyncModeMinLabel, QLatin1String(kMinText), false);
        markLabel(grSyncModeMaxLabel, QLatin1String(kMaxText), false);
        showRowsForMode(currentValue(grModeComboBox, number(record.getGrMode())));
    }
}

void GroupEditAttrWidget::markLabel(QLabel *label, const QString &textKey, bool changed)
{
    const QString text = translateText(textKey);
    // A changed field shows as "*Text" in red, an unchanged one as plain black text.
    label->setText(changed ? QLatin1Char('*') + text : text);
    label->setStyleSheet(changed ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
}

void GroupEditAttrWidget::showRowsForMode(int mode)
{
    // Only modes 0 and 1 touch the rows; any other value leaves them as they were.
    if (mode != 0 && mode != 1)
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{grSyncModeLabel, grSyncModeComboBox, grSyncModeMinLabel,
                                                       grSyncModeMinSpinBox, grSyncModeMaxLabel,
                                                       grSyncModeMaxSpinBox, msgLabel})
        w->setVisible(mode == 0);
}

void GroupEditAttrWidget::on_grMode_change(int index)
{
    qDebug() << "GroupEditAttrWidget::on_grMode_change...value=" << index;
    // The option's own value decides, not its place in the list.
    const int mode = currentValue(grModeComboBox, number(initialDevice.getGrMode()));
    markLabel(grModeLabel, QLatin1String(kModeText), mode != number(initialDevice.getGrMode()));
    // Mode 1 saves neither priority nor limits, so Save is enabled whatever the limit check said,
    // and its earlier state is kept to restore on return to mode 0; other modes leave Save alone.
    if (mode == 1) {
        saveWasEnabled = pushButton->isEnabled();
        pushButton->setEnabled(true);
    } else if (mode == 0) {
        pushButton->setEnabled(saveWasEnabled);
    }
    showRowsForMode(mode);
}

void GroupEditAttrWidget::on_grSyncMode_change(int)
{
    const int priority = currentValue(grSyncModeComboBox, number(initialDevice.getGrSyncMode()));
    markLabel(grSyncModeLabel, QLatin1String(kPriorityText), priority != number(initialDevice.getGrSyncMode()));
}

void GroupEditAttrWidget::on_spinBoxMin_change(int value)
{
    // Equal limits pass; a minimum of 10 against a maximum of 5 shows the message and disables
    // Save.
    const bool fails = grSyncModeMaxSpinBox->value() < value;
    msgLabel->setText(fails ? translateText(QStringLiteral("#IDS_NewworkingBarcode_Min_Fail")) : QString());
    pushButton->setEnabled(!fails);
    markLabel(grSyncModeMinLabel, QLatin1String(kMinText), value != number(initialDevice.getGrSyncMin()));
}

void GroupEditAttrWidget::on_spinBoxMax_change(int value)
{
    // Mirrors the minimum check from the other side, so whichever box changed last sets the
    // message and Save.
    const bool fails = value < grSyncModeMinSpinBox->value();
    msgLabel->setText(fails ? translateText(QStringLiteral("#IDS_NewworkingBarcode_Max_Fail")) : QString());
    pushButton->setEnabled(!fails);
    markLabel(grSyncModeMaxLabel, QLatin1String(kMaxText), value != number(initialDevice.getGrSyncMax()));
}

void GroupEditAttrWidget::on_buttonBox_accepted()
{
    // An empty list leaves its field as the record had it: nobody chose a value there.
    if (grModeComboBox->currentIndex() >= 0)
        editedDevice.setGrMode(QString::number(grModeComboBox->currentData().toInt()));
    // The mode just written, or the record's own when the box was empty, decides whether the
    // mode-0 fields are saved; otherwise they keep the record's values.
    if (number(editedDevice.getGrMode()) == 0) {
        if (grSyncModeComboBox->currentIndex() >= 0)
            editedDevice.setGrSyncMode(QString::number(grSyncModeComboBox->currentData().toInt()));
        // The limits are stored as the spin boxes' displayed text.
        editedDevice.setGrSyncMin(grSyncModeMinSpinBox->text());
        editedDevice.setGrSyncMax(grSyncModeMaxSpinBox->text());
    }
    // Marked changed on every Save, even when the form equals the record.
    editedDevice.setChanged(true);
    emit comfirm();
}

GroupEditAttrDlg::GroupEditAttrDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setTitle(translateText(QStringLiteral("#IDS_EditProperty")));
    setFixedSize(500, 400);
    contentWidget->setStyleSheet(QStringLiteral("QWidget{font-size:14px; color:#000000;}"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(0);
    page = new GroupEditAttrWidget(contentWidget);
    layout->addWidget(page);
    // comfirmSlot accepts, so a caller reads widget()->device() once the dialog was accepted.
    connect(page, &GroupEditAttrWidget::comfirm, this, &GroupEditAttrDlg::comfirmSlot);
}
