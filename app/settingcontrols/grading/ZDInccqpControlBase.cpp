/*
 * Builds the ZDBQ control's grid with one row per verification project the item's range offers,
 * and keeps the value as text in m_value. createWidget reads the range's "N" field as bounds, then
 * adds a header row and, for each project, a check box and a threshold list. Every click or
 * threshold change rebuilds m_value from the grid through composeValue and reports it.
 * setWidgetValue goes the other way: it splits the value on "|" and passes each part's N, E and T
 * fields to applyProject, which sets the matching row with its signals blocked so that loading a
 * value reports no change.
 */
#include "settingcontrols/grading/ZDInccqpControlBase.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDSplit.h"
#include "widgets/ComboBoxEx.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>
#include <iterator>

namespace {

// Indexed by project number; its size caps the numbers a range can offer.
const char *const kVerifyProjects[] = {
    QT_TRANSLATE_NOOP("ZDInccqpControlBase", "ISO/IEC 15416"),
    QT_TRANSLATE_NOOP("ZDInccqpControlBase", "ISO/IEC 15415"),
    QT_TRANSLATE_NOOP("ZDInccqpControlBase", "ISO/IEC TR 29158(AIM DPM-1-2006)"),
};

} // namespace

bool ZDInccqpControlBase::createWidget(QWidget *parent)
{
    // The range is the device's: it may name a project thousands of times ("0|0|…|0N") or in
    // ranges far beyond the known ones. Read as bounds, never value by value, it gives one row
    // per known project, in the order first named.
    const int known = int(std::size(kVerifyProjects));
    QList<int> offered;
    const auto take = [&offered, known](qint64 low, qint64 high) {
        // Each bound pair is clamped to the known projects, so a range of 0 to 1000 adds only 0, 1
        // and 2; bounds given as 2 and then 0 to 1 produce rows in the order 2, 0, 1.
        for (qint64 n = low; n <= std::min<qint64>(high, known - 1); ++n)
            if (!offered.contains(int(n)))
                offered << int(n);
    };
    // A range the codec refuses offers nothing; so do projects this program does not know.
    if (!forEachRangeBound(ZDSplit(m_item->limit).value(QStringLiteral("N")), take) || offered.isEmpty())
        return false;
    m_widget = new QWidget(parent);
    m_grid = new QGridLayout(m_widget);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(10);
    const QString labelStyle = QStringLiteral("QLabel {font-size:14px;}");
    auto *project = new QLabel(translateText(QStringLiteral("#IDS_VerifyProject")), m_widget);
    project->setStyleSheet(labelStyle);
    auto *threshold = new QLabel(translateText(QStringLiteral("#IDS_EvaluationThreshold")), m_widget);
    threshold->setStyleSheet(labelStyle);
    m_grid->addWidget(project, 0, 0);
    m_grid->addWidget(threshold, 0, 1);

    int row = 1;
    for (int n : qAsConst(offered)) {
        auto *box = new QCheckBox(tr(kVerifyProjects[n]), m_widget);
        // The project number is stored on the check box as property "N", which composeValue writes
        // out and applyProject matches against.
        box->setProperty("N", QString::number(n));
        auto *list = new ComboBoxEx(m_widget);
        // Each entry's data is the threshold written before "T": 0 for disabled, then 4 for A down
        // to 1 for D.
        list->addItem(translateText(QStringLiteral("#IDS_Disable")), 0);
        list->addItem(QStringLiteral("A"), 4);
        list->addItem(QStringLiteral("B"), 3);
        list->addItem(QStringLiteral("C"), 2);
        list->addItem(QStringLiteral("D"), 1);
        m_grid->addWidget(box, row, 0);
        m_grid->addWidget(list, row, 1);
        ++row;
        // Both widgets of a row share this handler, which rebuilds the whole value before
        // reporting it.
        auto changed = [this]() {
            composeValue();
            notifyValueChanged(true);
        };
        connect(box, &QCheckBox::clicked, this, changed);
        connect(list, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
    }
    // Until the first edit or setWidgetValue call, the value is the item's stored text, unchanged.
    m_value = m_item->value.toString();
    return ZDControlBase::createWidget(parent);
}

void ZDInccqpControlBase::composeValue()
{
    if (!m_grid)
        return;
    QString text;
    // Row 0 holds the two labels and fails the casts, so only project rows are written, in grid
    // order; project 2 checked at C, for example, gives 2N1E2T.
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        QLayoutItem *first = m_grid->itemAtPosition(row, 0);
        QLayoutItem *second = m_grid->itemAtPosition(row, 1);
        auto *box = first ? qobject_cast<QCheckBox *>(first->widget()) : nullptr;
        auto *list = second ? qobject_cast<ComboBoxEx *>(second->widget()) : nullptr;
        if (!box || !list)
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('|');
        text += QStringLiteral("%1N%2E%3T")
                    .arg(box->property("N").toString())
                    .arg(box->isChecked() ? 1 : 0)
                    .arg(list->currentData().toInt());
    }
    m_value = text;
}

void ZDInccqpControlBase::applyProject(const QString &n, const QString &e, const QString &t)
{
    if (!m_grid)
        return;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        QLayoutItem *first = m_grid->itemAtPosition(row, 0);
        QLayoutItem *second = m_grid->itemAtPosition(row, 1);
        auto *box = first ? qobject_cast<QCheckBox *>(first->widget()) : nullptr;
        auto *list = second ? qobject_cast<ComboBoxEx *>(second->widget()) : nullptr;
        // A part naming a project that has no row changes nothing.
        if (!box || !list || box->property("N").toString() != n)
            continue;
        {
            const QSignalBlocker block(box);
            // Only an E field of exactly "1" checks the box; any other text clears it.
            box->setChecked(e == QLatin1String("1"));
        }
        bool ok = false;
        const int threshold = t.toInt(&ok);
        // A threshold that is not a number, or not among the list's data, leaves the row's
        // selection as it was.
        const int index = ok ? list->findData(threshold, Qt::UserRole) : -1;
        if (index >= 0) {
            const QSignalBlocker block(list);
            list->setCurrentIndex(index);
        }
    }
}

void ZDInccqpControlBase::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // m_value keeps the given text as is, even parts no row shows, until the next edit rebuilds it
    // from the grid.
    m_value = v.toString();
    for (const QString &part : m_value.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const ZDSplit fields(part);
        applyProject(fields.value(QStringLiteral("N")), fields.value(QStringLiteral("E")),
                     fields.value(QStringLiteral("T")));
    }
}

QVariant ZDInccqpControlBase::value()
{
    return m_value;
}

QVariant ZDInccqpControlBase::saveValue()
{
    return value();
}

ZD_REGISTER_CONTROL("ZDBQ", ZDInccqpControlBase, "");
