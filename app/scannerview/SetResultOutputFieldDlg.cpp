/*
 * Builds the result table's column-choice dialog. setupUi() makes a frameless list and, when the
 * OK button sits in a horizontal layout, puts a "select all" box at the front of that row.
 * addItems() then adds one check box per column as the widget of a list row. A click on a row box
 * runs keepOneChecked() and syncSelectAll(); unchecking "select all" runs keepOneChecked(). mask()
 * reads the boxes back in row order. setupUi() must run before addItems(), because addItem() does
 * nothing while the list does not exist.
 */
#include "scannerview/SetResultOutputFieldDlg.h"

#include "base/ZDI18nUtil.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
const char *const kFieldDlgStyle = "QWidget{font-size:14px; color:#000000;}";
}

SetResultOutputFieldDlg::SetResultOutputFieldDlg(QWidget *parent) : NDialogEx(parent) {}

SetResultOutputFieldDlg::~SetResultOutputFieldDlg()
{
    qDebug() << "SetResultOutputFieldDlg::~SetResultOutputFieldDlg()...";
}

void SetResultOutputFieldDlg::setupUi()
{
    setFixedSize(300, 400);
    setTitle(translateText(QStringLiteral("#IDS_SetResultOutputField")));
    setButtonBox(true, true);
    QWidget *content = contentWidget;
    content->setStyleSheet(QString::fromLatin1(kFieldDlgStyle));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(6);
    column->setContentsMargins(6, 12, 6, 6);
    m_listFields = new QListWidget(content);
    m_listFields->setSelectionMode(QAbstractItemView::NoSelection);
    m_listFields->setContentsMargins(5, 2, 5, 2);
    m_listFields->setSpacing(2);
    m_listFields->setResizeMode(QListView::Adjust);
    m_listFields->setMovement(QListView::Static);
    m_listFields->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_listFields);

    QAbstractButton *ok = okButton();
    // The select-all box is made only when the OK button sits in a horizontal layout. With no OK
    // button or any other layout it is not made, and syncSelectAll() then returns at once.
    auto *row = ok && ok->parentWidget() ? qobject_cast<QHBoxLayout *>(ok->parentWidget()->layout()) : nullptr;
    if (row) {
        m_chkSelectAll = new QCheckBox(translateText(QStringLiteral("#IDS_SelectAll")), ok->parentWidget());
        m_chkSelectAll->setObjectName(QStringLiteral("selectAll"));
        m_chkSelectAll->setFixedHeight(30);
        m_chkSelectAll->setStyleSheet(QString::fromLatin1(kFieldDlgStyle));
        row->insertWidget(0, m_chkSelectAll);
        // setChecked() emits no clicked(), so anyChecked() does not run for each row here.
        // Unchecking "select all" clears every row, then keepOneChecked() checks the first row
        // again.
        connect(m_chkSelectAll, &QCheckBox::clicked, this, [this](bool checked) {
            for (int i = 0; i < m_listFields->count(); ++i) {
                if (QCheckBox *box = rowCheckBox(i))
                    box->setChecked(checked);
            }
            if (!checked)
                keepOneChecked();
        });
    }
}

QCheckBox *SetResultOutputFieldDlg::rowCheckBox(int row) const
{
    if (!m_listFields)
        return nullptr;
    QListWidgetItem *item = m_listFields->item(row);
    return item ? qobject_cast<QCheckBox *>(m_listFields->itemWidget(item)) : nullptr;
}

void SetResultOutputFieldDlg::addItems(const QStringList &names, const QList<bool> &shown)
{
    // Lists of different lengths add nothing, and the one-checked rule is not applied either.
    if (names.size() != shown.size())
        return;
    for (int i = 0; i < names.size(); ++i)
        addItem(names.at(i), shown.at(i));
    // Example: three columns given all false come out with only the first row checked, and mask()
    // returns "100".
    keepOneChecked();
    syncSelectAll();
}

void SetResultOutputFieldDlg::addItem(QString strDes, bool bCheck)
{
    if (!m_listFields)
        return;
    auto *item = new QListWidgetItem(m_listFields);
    item->setSizeHint(QSize(0, 28));
    auto *box = new QCheckBox(strDes, m_listFields);
    box->setChecked(bCheck);
    connect(box, &QCheckBox::clicked, this, &SetResultOutputFieldDlg::anyChecked);
    m_listFields->setItemWidget(item, box);
}

void SetResultOutputFieldDlg::anyChecked()
{
    keepOneChecked();
    syncSelectAll();
}

void SetResultOutputFieldDlg::keepOneChecked()
{
    if (!m_listFields || m_listFields->count() == 0)
        return;
    for (int i = 0; i < m_listFields->count(); ++i) {
        QCheckBox *box = rowCheckBox(i);
        if (box && box->isChecked())
            return;
    }
    if (QCheckBox *first = rowCheckBox(0)) {
        // Blocking stops the forced check from emitting toggled or stateChanged. The earlier
        // blocking state is put back afterwards rather than simply unblocking.
        const bool blocked = first->blockSignals(true);
        first->setChecked(true);
        first->blockSignals(blocked);
    }
}

void SetResultOutputFieldDlg::syncSelectAll()
{
    if (!m_chkSelectAll || !m_listFields)
        return;
    bool all = true;
    for (int i = 0; i < m_listFields->count(); ++i) {
        QCheckBox *box = rowCheckBox(i);
        // A row with no check box counts as unchecked, so the select-all box stays clear.
        if (!box || !box->isChecked()) {
            all = false;
            break;
        }
    }
    m_chkSelectAll->setChecked(all);
}

QString SetResultOutputFieldDlg::mask() const
{
    QString text;
    // Without a list the result is an empty string. A row without a check box contributes '0', so
    // the mask always has one character per row.
    for (int i = 0; m_listFields && i < m_listFields->count(); ++i) {
        QCheckBox *box = rowCheckBox(i);
        text += box && box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return text;
}
