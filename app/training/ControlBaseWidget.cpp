/*
 * Builds the three parameter editors and the factory that makes them. Each constructor lays out
 * one horizontal row; init copies a ControlAttr and takes the choices and defaults for the task
 * type that TrainingContext reports. readValue and writeValue then move values between the editor
 * and a JSON object under the What's This key or keys. The model-selector combo box also runs a
 * GetModelList call on its own thread; the queued result replaces the configured choices, and then
 * the call is released.
 */
#include "training/ControlBaseWidget.h"

#include "training/project/TrainingContext.h"
#include "training/service/TrainingServiceCalls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSpacerItem>
#include <QThread>

namespace {

// The attribute id whose combo box asks the service for its models after loading the configured
// choices.
const char *const kModelSelectorId = "ParamSetting_trainModel";

// Names and sizes the form and gives it a margin-free horizontal layout; each caller then adds a
// spacer, its label or check box, its editor and a trailing spacer.
QHBoxLayout *formLayout(QWidget *form, const char *name, const QSize &size)
{
    form->setObjectName(QLatin1String(name));
    form->setWindowTitle(QStringLiteral("Form"));
    form->resize(size);
    auto *layout = new QHBoxLayout(form);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Label height is fixed at 25 px and width is at least 80; each caller picks only the vertical
// policy.
QLabel *formLabel(QWidget *form, QSizePolicy::Policy vertical)
{
    auto *label = new QLabel(QStringLiteral("TextLabel"), form);
    label->setObjectName(QStringLiteral("label"));
    label->setSizePolicy(QSizePolicy::Minimum, vertical);
    label->setMinimumSize(80, 25);
    label->setMaximumSize(QWIDGETSIZE_MAX, 25);
    return label;
}

// Six significant digits with trailing zeros dropped, so 2.50 shows as "2.5" and 0.1 as "0.1".
QString doubleText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

// ---------------------------------------------------------------------------------------------

ComboBoxWidget::ComboBoxWidget(QWidget *parent) : ControlBaseWidget(parent)
{
    QHBoxLayout *layout = formLayout(this, "ComboBoxWidget", QSize(369, 32));
    layout->setSpacing(0);
    layout->addItem(new QSpacerItem(10, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    m_label = formLabel(this, QSizePolicy::Preferred);
    layout->addWidget(m_label);
    m_comboBox = new QComboBox(this);
    m_comboBox->setObjectName(QStringLiteral("comboBox"));
    m_comboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_comboBox->setMinimumSize(150, 30);
    m_comboBox->setMaximumSize(QWIDGETSIZE_MAX, 30);
    layout->addWidget(m_comboBox);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
}

ComboBoxWidget::~ComboBoxWidget()
{
    releaseModelListCall();
}

void ComboBoxWidget::init(ControlAttr attrs)
{
    controlType = attrs.controlType;
    setWhatsThis(attrs.controlName);
    displayText = attrs.display;
    m_label->setText(displayText);
    // Choices and defaults are picked by task type: only the item group and the default entries
    // whose key equals this type are used.
    const QString trainType = TrainingContext::instance()->trainType();
    for (const ItemGroup &group : qAsConst(attrs.itemGroups)) {
        if (group.key != trainType)
            continue;
        m_items = group.items;
        for (const auto &item : qAsConst(m_items))
            m_comboBox->addItem(item.first);
    }
    // A combo default is the index of an entry, not its value: intValue 2 selects the third entry.
    for (const DefaultEntry &entry : qAsConst(attrs.defaults)) {
        if (entry.key == trainType)
            m_comboBox->setCurrentIndex(entry.intValue);
    }
    // Every other combo box keeps only its configured choices.
    if (attrs.id != QLatin1String(kModelSelectorId))
        return;
    // Neither the thread nor the call has a parent; releaseModelListCall is the only place that
    // lets them go. Starting the thread runs doTrain on it.
    m_modelListThread = new QThread;
    m_modelListCall = new GetModelList;
    m_modelListCall->moveToThread(m_modelListThread);
    connect(m_modelListThread, &QThread::started, m_modelListCall, &GetModelList::doTrain);
    // Queued, so the slot runs in the GUI thread where the combo box may be touched.
    connect(m_modelListCall, &GetModelList::getModelListResult, this, &ComboBoxWidget::getModelListResultSlot,
            Qt::QueuedConnection);
    m_modelListThread->start(QThread::InheritPriority);
}

// Ends the model-list thread and deletes it with its call. After a result the thread only idles
// in its event loop and ends at once; when the editor goes first the request may still be under
// way: the abort ends it, and a thread that still takes longer frees itself as it ends.
void ComboBoxWidget::releaseModelListCall()
{
    // The fields are cleared first, so modelListThread() reports null at once and a second release
    // (the destructor after the result slot) finds nothing to do.
    GetModelList *call = m_modelListCall;
    m_modelListThread = nullptr;
    m_modelListCall = nullptr;
    if (!call)
        return;
    // Disconnected before the abort, so no later emission from the call reaches this editor.
    disconnect(call, nullptr, this, nullptr);
    call->abort();
    endCallThread(call, 2000);
}

void ComboBoxWidget::getModelListResultSlot(bool success, QString errMsg)
{
    // On success errMsg carries the reply JSON: {"model_list":[{"name":"a","model_id":3}]} yields
    // the single item ("a", 3). Elements that are not objects are skipped, and a missing name or
    // model_id gives "" or 0. On failure the configured choices stay.
    if (success) {
        const QJsonArray list =
            QJsonDocument::fromJson(errMsg.toUtf8()).object().value(QLatin1String("model_list")).toArray();
        m_items.clear();
        for (const QJsonValue &element : list) {
            if (!element.isObject())
                continue;
            const QJsonObject model = element.toObject();
            m_items.append(qMakePair(model.value(QLatin1String("name")).toString(),
                                     model.value(QLatin1String("model_id")).toInt()));
        }
        m_comboBox->setEnabled(false);
        m_comboBox->clear();
        int current = -1;
        for (int i = 0; i < m_items.size(); ++i) {
            m_comboBox->addItem(m_items.at(i).first);
            // Keeps the model the project had stored: the reply may come after the values were read.
            if (m_hasReadValue && m_items.at(i).second == m_readValue && current < 0)
                current = i;
        }
        m_comboBox->setEnabled(true);
        // With values 5, 7, 9 and a stored 7 the index is 1; with a stored 4, or no stored value,
        // it is 0; an empty list leaves no selection.
        m_comboBox->setCurrentIndex(m_items.isEmpty() ? -1 : qMax(current, 0));
    }
    // Released on failure too, so a failed request leaves the configured choices and no thread.
    releaseModelListCall();
}

QString ComboBoxWidget::labelText()
{
    return m_label->text();
}

void ComboBoxWidget::readValue(QJsonObject values)
{
    const QString key = whatsThis();
    if (!values.contains(key))
        return;
    // The value is remembered before the search, so a model list that arrives later can still
    // select it. A value missing from the list leaves no selection, and writeValue then omits the
    // key.
    const int v = values.value(key).toInt();
    m_hasReadValue = true;
    m_readValue = v;
    int index = -1;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).second == v) {
            index = i;
            break;
        }
    }
    m_comboBox->setCurrentIndex(index);
}

void ComboBoxWidget::writeValue(QJsonObject &values)
{
    // No current entry (an empty list, or a stored value it lacks): the key stays absent.
    const int index = m_comboBox->currentIndex();
    if (index < 0 || index >= m_items.size())
        return;
    // The entry's value is written, not its text or index: the entry ("b", 7) writes 7.
    values.insert(whatsThis(), m_items.at(index).second);
}

// ---------------------------------------------------------------------------------------------

LineEditWidget::LineEditWidget(QWidget *parent) : ControlBaseWidget(parent)
{
    // Same row shape as the combo box, but the label is vertically Fixed.
    QHBoxLayout *layout = formLayout(this, "LineEditWidget", QSize(379, 36));
    layout->setSpacing(0);
    layout->addItem(new QSpacerItem(10, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    m_label = formLabel(this, QSizePolicy::Fixed);
    layout->addWidget(m_label);
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_lineEdit->setMinimumSize(150, 30);
    m_lineEdit->setMaximumSize(QWIDGETSIZE_MAX, 30);
    layout->addWidget(m_lineEdit);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
}

void LineEditWidget::init(ControlAttr attrs)
{
    controlType = attrs.controlType;
    setWhatsThis(attrs.controlName);
    displayText = attrs.display;
    m_label->setText(displayText);
    lineEditType = attrs.lineEditType;
    const QString trainType = TrainingContext::instance()->trainType();
    // The current value starts at the minimum. A default for this task type sets both it and the
    // text; without one the text stays empty. The validator admits only digits, so no sign can be
    // typed.
    if (lineEditType == QLatin1String("int")) {
        maxInt = attrs.maxInt;
        minInt = attrs.minInt;
        currentInt = minInt;
        for (const DefaultEntry &entry : qAsConst(attrs.defaults)) {
            if (entry.key == trainType) {
                currentInt = entry.intValue;
                m_lineEdit->setText(QString::number(entry.intValue));
            }
        }
        m_lineEdit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[0-9]+$")), m_lineEdit));
    } else if (lineEditType == QLatin1String("double")) {
        precision = attrs.precision;
        maxDouble = attrs.maxDouble;
        minDouble = attrs.minDouble;
        currentDouble = minDouble;
        for (const DefaultEntry &entry : qAsConst(attrs.defaults)) {
            if (entry.key == trainType) {
                currentDouble = entry.doubleValue;
                m_lineEdit->setText(doubleText(entry.doubleValue));
            }
        }
        m_lineEdit->setValidator(
            new QRegExpValidator(QRegExp(QStringLiteral("^[0-9]+(\\.[0-9]+)?$")), m_lineEdit));
    }
    // Connected only after the defaults are shown, so writing the defaults does not go through
    // checkText.
    connect(m_lineEdit, &QLineEdit::textChanged, this, &LineEditWidget::textChanged);
}

void LineEditWidget::textChanged(QString text)
{
    // Blocked because checkText may rewrite the text, and setText would otherwise re-enter this
    // slot.
    const bool blocked = m_lineEdit->blockSignals(true);
    checkText(text);
    m_lineEdit->blockSignals(blocked);
}

void LineEditWidget::setEditText(const QString &text)
{
    if (m_lineEdit->text() != text)
        m_lineEdit->setText(text);
}

// Returns whether the text is an in-range value and stores it as current. An out-of-range value
// puts the last good value back: with limits 1..100 and current 10, "250" becomes "10" again, "50"
// makes current 50, and "" resets current to 1 but leaves the field empty. Kinds other than int
// and double always pass.
bool LineEditWidget::checkText(const QString &text)
{
    if (lineEditType == QLatin1String("int")) {
        if (text.isEmpty()) {
            currentInt = minInt;
            setEditText(QString());
            return false;
        }
        const int v = text.toInt(nullptr, 10);
        if (v > maxInt || v < minInt) {
            setEditText(QString::number(currentInt));
            return false;
        }
        currentInt = v;
        return true;
    }
    if (lineEditType == QLatin1String("double")) {
        if (text.isEmpty()) {
            currentDouble = minDouble;
            setEditText(QString());
            return false;
        }
        QString t = text;
        const int points = t.count(QLatin1Char('.'));
        // More than one point, or a leading point (".5", "1.2.3"), puts the last good value back.
        if (points > 1 || (points == 1 && t.indexOf(QLatin1Char('.')) == 0)) {
            setEditText(doubleText(currentDouble));
            return false;
        }
        // Digits after the point are cut to the precision: with precision 2, "1.2345" becomes
        // "1.23"; with precision 0, "1." is kept; a negative precision counts as 0.
        if (points == 1) {
            const int at = t.indexOf(QLatin1Char('.'));
            t = t.left(at) + QLatin1Char('.') + t.mid(at + 1).left(qMax(0, precision));
            setEditText(t);
        }
        bool onlyZeros = true;
        for (const QChar c : qAsConst(t)) {
            if (c != QLatin1Char('0') && c != QLatin1Char('.')) {
                onlyZeros = false;
                break;
            }
        }
        // Text made only of zeros and points ("0", "0.00", "0.") skips the range check and leaves
        // current unchanged. It is valid only when zero lies strictly between the limits, so with
        // limits 0..1, "0.0" is invalid.
        if (onlyZeros)
            return minDouble < 0 && 0 < maxDouble;
        const double d = t.toDouble();
        if (d > maxDouble || d < minDouble) {
            setEditText(doubleText(currentDouble));
            return false;
        }
        currentDouble = d;
        return true;
    }
    return true;
}

// Applies the same checks and rewrites as typing, to the text shown now.
bool LineEditWidget::isValid()
{
    const bool blocked = m_lineEdit->blockSignals(true);
    const bool valid = checkText(m_lineEdit->text());
    m_lineEdit->blockSignals(blocked);
    return valid;
}

QString LineEditWidget::labelText()
{
    return m_label->text();
}

void LineEditWidget::readValue(QJsonObject values)
{
    const QString key = whatsThis();
    if (!values.contains(key))
        return;
    const QJsonValue value = values.value(key);
    // Signals are blocked, so a stored value is shown as is, even outside the limits, without
    // checkText rewriting it.
    const bool blocked = m_lineEdit->blockSignals(true);
    if (lineEditType == QLatin1String("int")) {
        currentInt = value.toInt();
        m_lineEdit->setText(QString::number(currentInt));
    } else if (lineEditType == QLatin1String("double")) {
        currentDouble = value.toDouble();
        m_lineEdit->setText(doubleText(currentDouble));
    }
    m_lineEdit->blockSignals(blocked);
}

void LineEditWidget::writeValue(QJsonObject &values)
{
    // The text is written, not the current value; empty text writes the minimum (with a minimum of
    // 1, "" writes 1). Other kinds write nothing.
    const QString text = m_lineEdit->text();
    if (lineEditType == QLatin1String("int"))
        values.insert(whatsThis(), text.isEmpty() ? minInt : text.toInt(nullptr, 10));
    else if (lineEditType == QLatin1String("double"))
        values.insert(whatsThis(), text.isEmpty() ? minDouble : text.toDouble());
}

// ---------------------------------------------------------------------------------------------

DataAugmentationParamWidget::DataAugmentationParamWidget(QWidget *parent) : ControlBaseWidget(parent)
{
    // The stretch of 2 to 8 splits the space between the check box (index 1) and the line edit
    // (index 2).
    QHBoxLayout *layout = formLayout(this, "DataAugmentationParamWidget", QSize(424, 37));
    layout->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_checkBox = new QCheckBox(QStringLiteral("CheckBox"), this);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    m_checkBox->setMinimumSize(80, 25);
    m_checkBox->setMaximumSize(QWIDGETSIZE_MAX, 25);
    layout->addWidget(m_checkBox);
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_lineEdit->setMinimumSize(150, 25);
    m_lineEdit->setMaximumSize(QWIDGETSIZE_MAX, 25);
    layout->addWidget(m_lineEdit);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->setStretch(1, 2);
    layout->setStretch(2, 8);
}

void DataAugmentationParamWidget::init(ControlAttr attrs)
{
    controlType = attrs.controlType;
    // Keys are kept on the two children, not on this widget: one key for the flag and one for the
    // text.
    m_checkBox->setWhatsThis(attrs.checkBoxName);
    m_lineEdit->setWhatsThis(attrs.lineEditName);
    displayText = attrs.display;
    m_checkBox->setText(displayText);
    m_checkBox->setChecked(attrs.defaultChecked);
    m_lineEdit->setText(attrs.defaultText);
    m_lineEdit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[0-9,.-]+$")), m_lineEdit));
}

bool DataAugmentationParamWidget::isValid()
{
    // Exactly four non-empty comma-separated parts: "1,2,3,4" passes, while "1,2,,4" and "1,2,3"
    // fail. The parts are not parsed, so "-,.,1,2" passes too.
    const QStringList parts = m_lineEdit->text().split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty())
            return false;
    }
    return true;
}

QString DataAugmentationParamWidget::labelText()
{
    return m_checkBox->text();
}

void DataAugmentationParamWidget::readValue(QJsonObject values)
{
    // Matches each member against either key; a key that is absent leaves its child unchanged.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key() == m_checkBox->whatsThis())
            m_checkBox->setChecked(it.value().toBool());
        else if (it.key() == m_lineEdit->whatsThis())
            m_lineEdit->setText(it.value().toString());
    }
}

void DataAugmentationParamWidget::writeValue(QJsonObject &values)
{
    // Both keys are always written, with the text kept as a string.
    values.insert(m_checkBox->whatsThis(), m_checkBox->isChecked());
    values.insert(m_lineEdit->whatsThis(), m_lineEdit->text());
}

// ---------------------------------------------------------------------------------------------

ControlBaseWidget *ControlBaseWidgetFactory::create(const QString &id, QWidget *parent)
{
    // An unknown id yields an empty attribute set, whose empty kind falls to the null branch. The
    // new editor is parented to parent and initialised before it is returned.
    const ControlAttr attrs = ControlsAttrSet::instance()->attr(id);
    ControlBaseWidget *widget = nullptr;
    if (attrs.controlType == QLatin1String("DataAugmentationParamWidget"))
        widget = new DataAugmentationParamWidget(parent);
    else if (attrs.controlType == QLatin1String("LineEdit"))
        widget = new LineEditWidget(parent);
    else if (attrs.controlType == QLatin1String("ComboBox"))
        widget = new ComboBoxWidget(parent);
    else
        return nullptr;
    widget->init(attrs);
    return widget;
}
