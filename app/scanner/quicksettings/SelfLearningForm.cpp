/*
 * Builds a dialog of parameter rows, each keyed by a two-letter code and holding a label, one
 * control (a combo box, spin box or toggle) and function objects that read, write and re-range
 * that control. buildForm creates the rows in a fixed order. It then applies the device's range
 * text to mark which rows are present and to bound their controls, sets visibility, writes the
 * current values and wires the two switch combos that show or hide dependent rows. composeValue
 * reads the present rows back into one text of "<value><code>" pairs. Start returns that text
 * through done(kResultStart), and Save sends it to the device, closing with kResultSaved on an
 * ACK. The row records are heap objects owned by m_rows and deleted in the destructor, while the
 * labels and controls belong to their Qt parents.
 */
#include "scanner/quicksettings/SelfLearningForm.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDSplit.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"
#include "widgets/ToggleButton.h"

#include "ZDDataStreamCodec.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Object name given to every spin-box control in addRow; applyValues tests it to decide which
// controls clamp an incoming value to the row's range.
constexpr char kSpinName[] = "SelfLearningFormspinbox";
// How long saveToDevice lets sendCmd wait for the device's answer, in milliseconds: one minute.
constexpr int kSaveTimeoutMs = 60000;

// Selects the combo entry whose item data equals value; when no entry carries it, findData gives
// -1 and the current selection stays as it was.
void selectByData(QWidget *control, int value)
{
    auto *combo = static_cast<QComboBox *>(control);
    const int i = combo->findData(value);
    if (i >= 0)
        combo->setCurrentIndex(i);
}

// Item data of the current entry as an int; an empty combo has no current data and yields 0.
int comboData(QWidget *control)
{
    return static_cast<QComboBox *>(control)->currentData().toInt();
}

// Entries keep the given order, so index and data agree only until a setRange lambda rebuilds the
// list with fewer entries.
ComboBoxEx *comboWith(QWidget *parent, const QList<QPair<QString, int>> &items)
{
    auto *combo = new ComboBoxEx(parent);
    for (const auto &item : items)
        combo->addItem(item.first, item.second);
    return combo;
}

// A translated label paired with the value stored as its item data.
QPair<QString, int> item(const char *key, int data)
{
    return {translateText(QString::fromLatin1(key)), data};
}

} // namespace

SpinBoxFocusOut::SpinBoxFocusOut(QWidget *parent) : SpinBoxEx(parent)
{
    clampToMaximum = true;
}

// On leaving the field, pulls the value back to its partner: a maximum field below its lower
// partner rises to it, and a minimum field above its upper partner drops to it. Example: with
// minimum 80 and maximum 40, leaving the minimum field sets it to 40. The lower partner is tested
// first, and nothing is corrected while the user is still typing.
void SpinBoxFocusOut::focusOutEvent(QFocusEvent *event)
{
    if (lowerPartner && value() < lowerPartner->value())
        setValue(lowerPartner->value());
    else if (upperPartner && value() > upperPartner->value())
        setValue(upperPartner->value());
    // The base handling still runs after the correction, whatever the partners held.
    SpinBoxEx::focusOutEvent(event);
}

SelfLearningForm::SelfLearningForm(QPointer<ZDDeviceCommand> command, const QString &currentValue,
                                   const QString &initialValues, const QString &ranges, bool saveAllowed,
                                   QWidget *parent)
    : NDialogEx(parent)
    , m_command(command)
    , m_initialValues(initialValues)
    , m_currentValue(currentValue)
{
    initFrame();
    // Without a device command only the frame exists: no rows, no buttons, and currentValue()
    // stays the text passed in.
    if (m_command)
        buildForm(ranges, saveAllowed);
}

SelfLearningForm::~SelfLearningForm()
{
    // Only the row records are deleted here; their labels and controls are children of
    // contentWidget and go with it.
    qDeleteAll(m_rows);
}

// Linear search by code that returns the first match, or null when no row has that code.
SelfLearningRow *SelfLearningForm::row(const QString &code) const
{
    for (SelfLearningRow *r : m_rows)
        if (r->code == code)
            return r;
    return nullptr;
}

// Creates the record and its label, fixes both heights to m_rowHeight and picks read/write access
// by the control's type. Toggles map to 1 and 0, spin boxes also get a setRange, and anything else
// is treated as a combo box whose setRange, if any, the caller supplies.
SelfLearningRow *SelfLearningForm::addRow(const QString &code, const QString &labelKey, QWidget *control)
{
    auto *r = new SelfLearningRow;
    r->code = code;
    r->label = new QLabel(translateText(labelKey), contentWidget);
    r->label->setFixedHeight(m_rowHeight);
    r->control = control;
    control->setFixedHeight(m_rowHeight);
    if (auto *toggle = qobject_cast<ToggleButton *>(control)) {
        ToggleButton::applyDefaultStyle(toggle);
        toggle->setFixedWidth(72);
        toggle->setMaximumHeight(m_rowHeight);
        r->read = [](QWidget *c) { return static_cast<ToggleButton *>(c)->isChecked() ? 1 : 0; };
        r->write = [](QWidget *c, int v) { static_cast<ToggleButton *>(c)->setChecked(v != 0); };
    } else if (auto *spin = qobject_cast<SpinBoxEx *>(control)) {
        control->setFixedWidth(160);
        spin->setObjectName(QString::fromLatin1(kSpinName));
        spin->clampToMaximum = true;
        r->read = [](QWidget *c) { return static_cast<QSpinBox *>(c)->value(); };
        r->write = [](QWidget *c, int v) { static_cast<QSpinBox *>(c)->setValue(v); };
        r->setRange = [](QWidget *c, int min, int max) { static_cast<QSpinBox *>(c)->setRange(min, max); };
    } else {
        control->setFixedWidth(160);
        r->read = comboData;
        r->write = selectByData;
    }
    m_rows.append(r);
    // The grid row is the count after appending, so the first row lands in grid row 1 and row 0
    // stays empty.
    const int gridRow = m_rows.size();
    m_grid->addWidget(r->label, gridRow, 0);
    m_grid->addWidget(control, gridRow, 1, Qt::AlignRight);
    return r;
}

// Order matters here. Rows exist before ranges are applied, and ranges come before values so spin
// boxes clamp to the device's bounds and combos already hold their entries. The switch combos are
// connected only after the first values are written.
void SelfLearningForm::buildForm(const QString &ranges, bool saveAllowed)
{
    setTitle(translateText(QStringLiteral("#IDS_SelfLearning")));
    setMinimumSize(100, 40);
    auto *main = new QVBoxLayout(contentWidget);
    main->setContentsMargins(10, 0, 10, 10);
    auto *gridWidget = new QWidget(contentWidget);
    m_grid = new QGridLayout(gridWidget);
    m_grid->setSpacing(8);
    main->addWidget(gridWidget);
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QWidget *host = contentWidget;
    auto *mode = comboWith(host, {item("#IDS_FastAndIndepth", 0), item("#IDS_Fast", 1), item("#IDS_Indepth", 2)});
    SelfLearningRow *modeRow = addRow(QStringLiteral("AN"), QStringLiteral("#IDS_SelfLearning_Mode"), mode);
    // Rebuilds the mode entries, keeping only the indices inside the device range, with data equal
    // to the index. A range of 1-2 leaves Fast (1) and Indepth (2); a range wholly outside 0-2
    // leaves the combo empty.
    modeRow->setRange = [](QWidget *c, int min, int max) {
        auto *combo = static_cast<QComboBox *>(c);
        combo->clear();
        const char *keys[] = {"#IDS_FastAndIndepth", "#IDS_Fast", "#IDS_Indepth"};
        for (int i = 0; i < 3; ++i)
            if (i >= min && i <= max)
                combo->addItem(translateText(QString::fromLatin1(keys[i])), i);
    };
    // Form (AA) switches the motion rows AB and AC: data 1 shows them, 0 hides them.
    auto *form = comboWith(host, {item("#IDS_Static", 0), item("#IDS_Dynamic", 1)});
    addRow(QStringLiteral("AA"), QStringLiteral("#IDS_BarcodeForm"), form);
    addRow(QStringLiteral("AB"), QStringLiteral("#IDS_CodeSystemWidth_mil"), new SpinBoxEx(host));
    addRow(QStringLiteral("AC"), QStringLiteral("#IDS_MovingSpeed_mmps"), new SpinBoxEx(host));
    addRow(QStringLiteral("AD"), QStringLiteral("#IDS_BarcodeType"),
           comboWith(host, {item("#IDS_All", 0), {QStringLiteral("1D"), 1}, {QStringLiteral("2D"), 2}}));
    // Brightness (AE) switches the exposure and gain rows AF to AI the same way: a nonzero value
    // (Manual) shows them.
    auto *brightness = comboWith(host, {item("#IDS_Auto", 0), item("#IDS_Manual", 1)});
    addRow(QStringLiteral("AE"), QStringLiteral("#IDS_OptimizeBrightness"), brightness);
    // Each min/max pair is cross-linked so that focus-out keeps the minimum at or below the
    // maximum.
    auto *minExposure = new SpinBoxFocusOut(host);
    auto *maxExposure = new SpinBoxFocusOut(host);
    minExposure->upperPartner = maxExposure;
    maxExposure->lowerPartner = minExposure;
    addRow(QStringLiteral("AF"), QStringLiteral("#IDS_MinExposureTime_ms"), minExposure);
    addRow(QStringLiteral("AG"), QStringLiteral("#IDS_MaxExposureTime_ms"), maxExposure);
    auto *minGain = new SpinBoxFocusOut(host);
    auto *maxGain = new SpinBoxFocusOut(host);
    minGain->upperPartner = maxGain;
    maxGain->lowerPartner = minGain;
    addRow(QStringLiteral("AH"), QStringLiteral("#IDS_MinGain"), minGain);
    addRow(QStringLiteral("AI"), QStringLiteral("#IDS_MaxGain"), maxGain);
    addRow(QStringLiteral("AJ"), QStringLiteral("#IDS_CircularLight"), new ToggleButton(host));
    addRow(QStringLiteral("AK"), QStringLiteral("#IDS_Prepro"), new ToggleButton(host));
    addRow(QStringLiteral("AL"), QStringLiteral("#IDS_ImageCompress"), new ToggleButton(host));
    addRow(QStringLiteral("AO"), QStringLiteral("#IDS_Complexity"),
           comboWith(host, {item("#IDS_Low", 0), item("#IDS_Middle", 1), item("#IDS_Hight", 2)}));
    addRow(QStringLiteral("AP"), QStringLiteral("#IDS_Denoise"), new ToggleButton(host));
    addRow(QStringLiteral("AQ"), QStringLiteral("#IDS_RemoveDarkCorners"), new ToggleButton(host));
    // Device support for configuration libraries decides the AM row's label, how its combo is
    // filled and, in applyRange, whether the row is shown at all.
    const bool libraries = m_command->isConfigLibSupported();
    SelfLearningRow *libRow = addRow(QStringLiteral("AM"),
                                     libraries ? QStringLiteral("#IDS_SelectConfigLib")
                                               : QStringLiteral("#IDS_ExposureCombSettings"),
                                     new ComboBoxEx(host));
    // A guarded copy for the lambda: it may run after the device object is gone, and then it
    // leaves the combo empty.
    QPointer<ZDDeviceCommand> command = m_command;
    if (libraries) {
        // The device's min and max are ignored. The entries come from the library names at the
        // time the range is applied, with an optional current-library entry carrying data 0 placed
        // first.
        libRow->setRange = [command](QWidget *c, int, int) {
            auto *combo = static_cast<QComboBox *>(c);
            combo->clear();
            if (!command)
                return;
            if (command->hasCurrentConfigLib())
                combo->addItem(translateText(QStringLiteral("#IDS_CurrentConfigLib")), 0);
            // The page names a library by its index + 1, whatever gaps the indices have.
            const QMap<int, QString> names = command->configLibNames();
            for (auto it = names.cbegin(); it != names.cend(); ++it)
                combo->addItem(QString::number(it.key()), it.key() + 1);
        };
    } else {
        // Fills one numbered entry per value from min to max, each value also serving as its data.
        libRow->setRange = [](QWidget *c, int min, int max) {
            auto *combo = static_cast<QComboBox *>(c);
            combo->clear();
            // The range comes from the device: counted in 64 bits and cut to a list one can use.
            const qint64 count = qint64(max) - qint64(min) + 1;
            // Example: range 5-7 gives count 3 and entries 5, 6 and 7. Range 0-2147483647 gives
            // count 2147483648, which int arithmetic could not hold, so 1024 entries are shown and
            // a warning is logged. A max below min gives no entries.
            const qint64 shown = std::min<qint64>(count, kMaxRangeItems);
            if (count > shown)
                qWarning() << "SelfLearningForm... AM range" << min << "-" << max << "offers only its first"
                           << shown << "values";
            for (qint64 i = 0; i < shown; ++i)
                combo->addItem(QString::number(qint64(min) + i), int(qint64(min) + i));
        };
    }

    auto *buttons = new QWidget(contentWidget);
    buttons->setFixedHeight(m_rowHeight);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    QPushButton *save = nullptr;
    // Save exists only when allowed; otherwise save stays null and its click is never connected.
    if (saveAllowed) {
        save = new QPushButton(translateText(QStringLiteral("#IDS_Save")), buttons);
        save->setObjectName(QStringLiteral("btnSave"));
        buttonRow->addWidget(save);
    }
    auto *init = new QPushButton(translateText(QStringLiteral("#IDS_Initialize")), buttons);
    init->setObjectName(QStringLiteral("btnInitialize"));
    buttonRow->addWidget(init);
    auto *start = new QPushButton(translateText(QStringLiteral("#IDS_Start")), buttons);
    start->setObjectName(QStringLiteral("btnStart"));
    buttonRow->addWidget(start);
    main->addWidget(buttons);

    const ZDSplit rangeSplit(ranges, 0);
    // A row whose code has no valid min-max entry in the range text stays not present and hidden,
    // and applyValues and composeValue skip it.
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        SelfLearningRow *r = m_rows.at(i);
        const QString range = rangeSplit.value(r->code);
        if (!range.isEmpty())
            applyRange(r, range);
    }
    // Visibility comes from the flag applyRange set: rows with a range are shown, except AM when
    // libraries are supported.
    for (SelfLearningRow *r : qAsConst(m_rows)) {
        r->label->setVisible(r->visible);
        r->control->setVisible(r->visible);
    }
    applyValues(m_currentValue);
    // Both rows are added unconditionally above, so these lookups never return null.
    SelfLearningRow *aa = row(QStringLiteral("AA"));
    SelfLearningRow *ae = row(QStringLiteral("AE"));
    // A switch row without a range leaves its dependent rows as applyRange left them.
    if (ae->present)
        setManualExposureRowsVisible(ae->value != 0);
    if (aa->present)
        setMotionRowsVisible(aa->value != 0);

    // Connected after applyValues, so the first write does not reach these slots. Later changes,
    // Initialize included, store the new value in the row, then show or hide the dependent rows
    // and resize.
    connect(form, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, aa, form](int) {
        aa->value = form->currentData().toInt();
        setMotionRowsVisible(aa->value != 0);
        updateHeight();
    });
    connect(brightness, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, ae, brightness](int) {
        ae->value = brightness->currentData().toInt();
        setManualExposureRowsVisible(ae->value != 0);
        updateHeight();
    });
    // Initialize writes the device's initial values into the controls without closing; codes
    // missing from that text keep what the controls show.
    connect(init, &QPushButton::clicked, this, [this] { applyValues(m_initialValues); });
    // Start closes the dialog and keeps the composed text for currentValue(); nothing is sent to
    // the device here.
    connect(start, &QPushButton::clicked, this, [this] {
        m_currentValue = composeValue();
        done(kResultStart);
    });
    if (save)
        connect(save, &QPushButton::clicked, this, &SelfLearningForm::saveToDevice);
    updateHeight();
}

// Expects "min-max": "0-255" gives minimum 0 and maximum 255. Any other part count, such as a text
// without a dash or a negative bound like "-5-10", marks the row not present, and a part that is
// no number reads as 0. A present row becomes visible unless it is AM on a library-capable device,
// and its setRange, when there is one, rebuilds or bounds the control.
void SelfLearningForm::applyRange(SelfLearningRow *r, const QString &range)
{
    const QStringList parts = range.split(QLatin1Char('-'));
    if (parts.size() != 2) {
        r->present = false;
        return;
    }
    r->maximum = parts.at(1).toInt();
    r->minimum = parts.at(0).toInt();
    r->present = true;
    r->visible = !(r->code == QLatin1String("AM") && m_command && m_command->isConfigLibSupported());
    if (r->setRange)
        r->setRange(r->control, r->minimum, r->maximum);
}

// For each present row with an entry in text, stores the number and writes it to the control. Spin
// boxes get it clamped: with range 10-100, "250AB" shows 100 while the row keeps 250. A combo
// value with no matching entry leaves the selection unchanged.
void SelfLearningForm::applyValues(const QString &text)
{
    const ZDSplit split(text, 0);
    for (SelfLearningRow *r : qAsConst(m_rows)) {
        if (!r->present)
            continue;
        const QString v = split.value(r->code);
        if (v.isEmpty())
            continue;
        r->value = v.toInt();
        int shown = r->value;
        if (r->control->objectName() == QLatin1String(kSpinName))
            shown = qBound(r->minimum, shown, r->maximum);
        r->write(r->control, shown);
    }
}

// Reads each present row's control into its value, keeps the first row per code, sorts by code and
// appends value then code. Example: AA 1, AB 12 and AD 0 give "1AA12AB0AD". Rows hidden by a
// switch still count, since only the present flag matters.
QString SelfLearningForm::composeValue()
{
    QList<SelfLearningRow *> present;
    for (SelfLearningRow *r : qAsConst(m_rows)) {
        if (!r->present)
            continue;
        r->value = r->read(r->control);
        // Keeps only the first row of a code; the codes buildForm adds are all distinct, so none
        // is dropped there.
        bool seen = false;
        for (SelfLearningRow *p : qAsConst(present))
            seen = seen || p->code == r->code;
        if (!seen)
            present << r;
    }
    // Stable sort on the code text, so the order follows QString comparison: "AA" before "AB"
    // before "AN".
    std::stable_sort(present.begin(), present.end(),
                     [](const SelfLearningRow *a, const SelfLearningRow *b) { return a->code < b->code; });
    QString out;
    for (const SelfLearningRow *r : qAsConst(present))
        out += QStringLiteral("%1%2").arg(r->value).arg(r->code);
    return out;
}

// Rows that are missing or not present are skipped, so a switch never shows a row the device gave
// no range for; the stored flag feeds updateHeight.
void SelfLearningForm::setRowsVisible(const QStringList &codes, bool visible)
{
    for (const QString &code : codes) {
        SelfLearningRow *r = row(code);
        if (!r || !r->present)
            continue;
        r->label->setVisible(visible);
        r->control->setVisible(visible);
        r->visible = visible;
    }
}

void SelfLearningForm::setMotionRowsVisible(bool visible)
{
    setRowsVisible({QStringLiteral("AB"), QStringLiteral("AC")}, visible);
}

void SelfLearningForm::setManualExposureRowsVisible(bool visible)
{
    setRowsVisible({QStringLiteral("AF"), QStringLiteral("AG"), QStringLiteral("AH"), QStringLiteral("AI")}, visible);
}

void SelfLearningForm::updateHeight()
{
    // Starts with one row height of headroom, adds row height plus 10 per visible row, then 60,
    // with a floor of 160 and a fixed width of 460. With 28-pixel rows and 10 visible: 28 + 10 ×
    // 38 + 60 = 468; with none: 88, raised to 160.
    int height = m_rowHeight;
    for (const SelfLearningRow *r : qAsConst(m_rows))
        if (r->visible)
            height += m_rowHeight + 10;
    resize(460, std::max(height + 60, 160));
}

// Sends the composed text to the device in one call that returns the device's result. On ACK it
// refreshes the command's cached value, clears its changed mark and closes with kResultSaved.
void SelfLearningForm::saveToDevice()
{
    if (!m_command)
        return;
    const QString value = composeValue();
    QByteArray reply;
    int error = 0;
    // Both guards are checked after sendCmd returns, as the dialog or the device object may be
    // deleted before that.
    QPointer<SelfLearningForm> self(this);
    QPointer<ZDDeviceCommand> command = m_command;
    const EDataResult result =
        command->sendCmd(Protocol_7E01, QStringLiteral("@ATLPAS"), reply, value.toLatin1(), &error, kSaveTimeoutMs);
    if (!self)
        return; // closed while the device answered
    // A non-ACK answer or a vanished device leaves the dialog open with a toast over it.
    if (result != DataResult_ACK || !command) {
        ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_Save_Failed")), 3000, 12);
        return;
    }
    // The form closes right after, and its opener deletes it: the success is told over the main
    // window, where it stays to be seen (a failure stays over the form, which stays open).
    showToast(translateText(QStringLiteral("#IDS_Save_Success")), 3000, 12);
    // Recomposed so that currentValue() returns the text just saved.
    m_currentValue = composeValue();
    // The cached ATLPAS value becomes the reply with a '\x06' byte appended; only when that update
    // succeeds is the command's changed mark removed.
    if (command->updateCurrentValue(QStringLiteral("ATLPAS"), reply + '\x06'))
        command->removeChangedCmd(QStringLiteral("ATLPAS"));
    done(kResultSaved);
}
