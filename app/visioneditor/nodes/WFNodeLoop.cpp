/*
 * Implements the loop node and the dialog that edits its setting. The node keeps a LoopSetting:
 * onSetPropertyValues reads it from the stored conditions JSON, and toXml writes it back as
 * {"conditions":{...}} before building the node's element. loopData offers the condition nodes in
 * the body as candidates, LoopEditDlg::setData turns their operations into combo entries, and
 * result reads the three fields back out. Counter and timer values that are missing, fractional or
 * outside int's range are read as 0.
 */
#include "visioneditor/nodes/WFNodeLoop.h"

#include "base/ZDI18nUtil.h"
#include "widgets/ComboBoxEx.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// A whole JSON number within int's range, else 0.
int wholeNumber(const QJsonValue &v)
{
    // Missing values, strings and null are also treated as 0.
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // 7.0 gives 7, while 2.5, NaN or 3e10 give 0. Checking the range first keeps the int cast
    // defined.
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}

} // namespace

WFNodeLoop::WFNodeLoop(QListWidget *list) : WFNode(list)
{
    m_title = new QLabel(m_content);
    m_title->setObjectName(QStringLiteral("labTitle"));
    buildContainerContent(m_title);
}

void WFNodeLoop::loopData(QList<ConditionSet> &candidates, LoopSetting &setting) const
{
    for (WFNode *child : m_children) {
        // Only direct children of kind 1 are taken and cast to WFNodeCondition. Condition nodes
        // nested deeper in the body are not searched.
        if (child->nodeKind() != 1)
            continue;
        const ConditionSet set = static_cast<WFNodeCondition *>(child)->conditionSet();
        // A condition node with neither compare nor logic operations would add nothing to choose
        // from, so it is left out.
        if (!set.compares.isEmpty() || !set.logics.isEmpty())
            candidates << set;
    }
    setting = m_setting;
}

void WFNodeLoop::setLoopSetting(const LoopSetting &setting)
{
    m_setting = setting;
    // Redraws the title, which is built from displayText and so reflects the new setting.
    refresh();
}

QString WFNodeLoop::toLoopJson(const LoopSetting &setting)
{
    // QJsonObject keeps its keys sorted and Compact adds no spaces. Counter 3, timer 0 and an
    // empty condition give {"conditions":{"condition":"","counter":3,"timer":0}}.
    const QJsonObject inner{{QStringLiteral("condition"), setting.condition},
                            {QStringLiteral("counter"), setting.counter},
                            {QStringLiteral("timer"), setting.timer}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("conditions"), inner}}).toJson(QJsonDocument::Compact));
}

bool WFNodeLoop::fromLoopJson(const QString &text, LoopSetting &setting)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject top = doc.object();
    // A valid object without "conditions" still returns true and leaves the setting as it was.
    // When the key is present, all three fields are overwritten: a missing counter or timer
    // becomes 0 and a missing condition becomes empty.
    if (top.contains(QStringLiteral("conditions"))) {
        const QJsonObject o = top.value(QStringLiteral("conditions")).toObject();
        setting.counter = wholeNumber(o.value(QStringLiteral("counter")));
        setting.timer = wholeNumber(o.value(QStringLiteral("timer")));
        setting.condition = o.value(QStringLiteral("condition")).toString();
    }
    return true;
}

void WFNodeLoop::refresh()
{
    m_title->setText(displayText(true));
    update();
}

QDomElement WFNodeLoop::toXml(QDomDocument &doc, int &index, const ZDNodeData &stopAt, bool &stopped)
{
    QDomElement element = createNodeElement(doc, index, QStringLiteral("Node"));
    // The current setting goes into the conditions parameter before the node's own properties are
    // appended to the element.
    storeConditionsJson(toLoopJson(m_setting));
    appendOwnProperties(element);
    // The body's "Nodes" element is attached only when it has children, so an empty loop writes no
    // empty element. stopAt and stopped pass through to the rows inside the body.
    const QDomElement body = createNodesElement(doc, index, QStringLiteral("Nodes"), stopAt, stopped);
    if (body.hasChildNodes())
        element.appendChild(body);
    return element;
}

int WFNodeLoop::operations() const
{
    // A loop can always be deleted, on top of whatever the base allows.
    return WFNode::operations() | WFNodeOpDelete;
}

void WFNodeLoop::onSetPropertyValues()
{
    QString text;
    // If no conditions JSON is stored, or it is not a JSON object, m_setting keeps its previous
    // value.
    if (conditionsJson(text))
        fromLoopJson(text, m_setting);
}

// ---------------------------------------------------------------------------------------------
// LoopEditDlg

LoopEditDlg::LoopEditDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setFixedSize(450, 210);
    setTitle(translateText(QStringLiteral("#IDS_Loop_Editor")));
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px; color:#000000;"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(10);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setAlignment(Qt::AlignTop);
    auto *heading = new QLabel(translateText(QStringLiteral("#IDS_SetStopLoopCondition")), contentWidget);
    heading->setStyleSheet(QStringLiteral("font-weight:bold;"));
    layout->addWidget(heading);
    auto addRow = [&](const QString &key, QWidget *field) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(translateText(key), contentWidget));
        row->addWidget(field);
        layout->addLayout(row);
    };
    auto makeSpin = [&](const char *name, int max) {
        auto *box = new QSpinBox(contentWidget);
        box->setObjectName(QLatin1String(name));
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setFixedSize(90, 30);
        box->setRange(0, max);
        return box;
    };
    // Counter is limited to 0..1000 and timer to 0..3600. In setData, QSpinBox clamps out-of-range
    // values, so a stored counter of 5000 shows as 1000.
    m_counter = makeSpin("spinCounter", 1000);
    m_timer = makeSpin("spinTimer", 3600);
    m_condition = new ComboBoxEx(contentWidget);
    m_condition->setObjectName(QStringLiteral("cbxCondition"));
    m_condition->setFixedHeight(30);
    addRow(QStringLiteral("#IDS_LoopCount_Morethan"), m_counter);
    addRow(QStringLiteral("#IDS_LoopTime_Morethan"), m_timer);
    addRow(QStringLiteral("#IDS_Condition_Hold"), m_condition);
}

LoopEditDlg::~LoopEditDlg()
{
    qDebug() << "LoopEditDlg::~LoopEditDlg()...";
}

void LoopEditDlg::setData(const QList<ConditionSet> &candidates, const LoopSetting &setting)
{
    m_counter->setValue(setting.counter);
    m_timer->setValue(setting.timer);
    m_condition->clear();
    // The first entry has empty text and the data "NULL", which stands for no stop condition.
    m_condition->addItem(QString(), QStringLiteral("NULL"));
    for (const ConditionSet &set : candidates) {
        for (const CompareOp &c : set.compares)
            m_condition->addItem(c.name, QStringLiteral("%1#%2").arg(set.ownerUuid, c.id));
        for (const LogicOp &l : set.logics)
            m_condition->addItem(l.name, QStringLiteral("%1#%2").arg(set.ownerUuid, l.id));
    }
    // Selects the entry whose data equals the stored condition. An empty or unknown condition
    // matches nothing and falls to index 0, so after result it reads back as "NULL".
    for (int i = 0; i < m_condition->count(); ++i) {
        if (m_condition->itemData(i).toString() == setting.condition) {
            m_condition->setCurrentIndex(i);
            return;
        }
    }
    m_condition->setCurrentIndex(0);
}

bool LoopEditDlg::result(LoopSetting &setting) const
{
    setting.counter = m_counter->value();
    setting.timer = m_timer->value();
    // An empty combo has no current index and gives an empty condition.
    setting.condition = m_condition->currentIndex() >= 0 ? m_condition->currentData().toString() : QString();
    return true;
}

void LoopEditDlg::closeEvent(QCloseEvent *event)
{
    qDebug() << "LoopEditDlg::closeEvent...";
    NDialogEx::closeEvent(event);
}
