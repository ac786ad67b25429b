/*
 * Shows a barcode quality grading result: an overall grade in a coloured label, and a three-column
 * table of parameter name, grade text and grade number. setBQ stores a STRUCT_BQ, and refresh
 * picks the standard. It shows the 1D table when the 1D overall grade is set, and otherwise the 2D
 * standard chosen in the second combo box. Each grade array holds the overall grade at index 0 and
 * one grade per label from index 1, which showTable relies on. Changing the 2D standard redraws
 * the table and emits onSignalShowBQ29158.
 */
#include "scanner/grading/ZDBQWidget.h"

#include "scannerview/BarcodeParse.h"
#include "widgets/ComboBoxEx.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Row labels in display order. Row r shows grade r + 1 of its array, so each grade array needs one
// more entry than its label list. QT_TRANSLATE_NOOP only marks the texts under the ZDBQWidget
// context; tr() in showTable translates them when they are shown.
const char *const kLabels29158[] = {
    QT_TRANSLATE_NOOP("ZDBQWidget", "Decode"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Cell Contrast"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Cell Modulation"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Reflectance Margin"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Fixed Pattern Damage"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Format Info Damage"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Version Info Damage"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Axial Nonuniformity"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Grid Nonuniformity"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Unused Err Correction"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Print Growth Horizontal"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Print Growth Vertical"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Minimum Reflectance"),
};

const char *const kLabels15416[] = {
    QT_TRANSLATE_NOOP("ZDBQWidget", "Decode"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Edge Determination"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Symbol Contrast"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Minimum Reflectance"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Minimum Edge Contrast"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Modulation"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Quiet Zone"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Decodability"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Defects"),
};

const char *const kLabels15415[] = {
    QT_TRANSLATE_NOOP("ZDBQWidget", "Decode"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Symbol Contrast"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Modulation"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Reflectance Margin"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Fixed Pattern Damage"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Format Info Damage"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Version Info Damage"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Axial Nonuniformity"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Grid Nonuniformity"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Unused Err Correction"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Print Growth Horizontal"),
    QT_TRANSLATE_NOOP("ZDBQWidget", "Print Growth Vertical"),
};

constexpr char kGradeTableStyle[] =
    "QTableWidget {background-color: #F0F0F0;gridline-color: #CCCCCC;border: 1px solid #CCCCCC;border-radius: 4px;}"
    "QHeaderView::section {background-color: #E3E3E3;color: #8d8d8d;padding: 4px;border: 1px solid #CCCCCC;"
    "min-height: 25px;}";

// Returns the item at the given row and column, creating a centred one the first time, so later
// refreshes rewrite rows in place.
QTableWidgetItem *cell(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, item);
    }
    return item;
}

} // namespace

ZDBQWidget::ZDBQWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZDBQWidget"));
    setStyleSheet(QStringLiteral("QWidget{font-size:14px; color:#000000;}"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    m_labelGrade = new QLabel(this);
    m_labelGrade->setObjectName(QStringLiteral("labelGrade"));
    m_labelGrade->setMinimumSize(40, 40);
    // Each combo box stores its standard as item data: 0 for the first entry, and 1 for TR 29158
    // in the 2D box. refresh reads that value, not the text.
    m_cbx1D = new ComboBoxEx(this);
    m_cbx1D->setObjectName(QStringLiteral("cbx1D"));
    m_cbx1D->addItem(QStringLiteral("ISO/IEC 15416"), 0);
    m_cbx2D = new ComboBoxEx(this);
    m_cbx2D->setObjectName(QStringLiteral("cbx2D"));
    m_cbx2D->addItem(QStringLiteral("ISO/IEC 15415"), 0);
    m_cbx2D->addItem(QStringLiteral("ISO/IEC TR 29158(AIM DPM-1-2006)"), 1);
    m_cbx1D->setCurrentIndex(0);
    m_cbx2D->setCurrentIndex(0);
    header->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    header->addWidget(m_labelGrade);
    header->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    header->addWidget(m_cbx1D);
    header->addWidget(m_cbx2D);
    column->addLayout(header);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableGrades"));
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setSortingEnabled(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setColumnCount(3);
    m_table->horizontalHeader()->setVisible(false);
    m_table->horizontalHeader()->setMinimumWidth(80);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setMinimumWidth(100);
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setStyleSheet(QString::fromLatin1(kGradeTableStyle));
    column->addWidget(m_table);

    // Only the combo box for the current symbol kind is visible; refresh repeats this after
    // deciding the kind.
    m_cbx1D->setVisible(m_b1D);
    m_cbx2D->setVisible(!m_b1D);
    // Only the 2D box is connected, since the 1D box offers a single standard. The signal carries
    // true when TR 29158 is chosen.
    connect(m_cbx2D, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        refresh();
        emit onSignalShowBQ29158(m_cbx2D->currentData().toInt() != 0);
    });
    // Fills the table with the 1D layout from the initial m_bq.
    showTable(m_bq.nBQ15416, kLabels15416, 9);
}

ZDBQWidget::~ZDBQWidget() = default;

QColor ZDBQWidget::gradeColor(int grade)
{
    // A negative grade means no grade, and its colour matches the table's #F0F0F0 background.
    // Grade 4 is green; every other grade is yellow.
    if (grade < 0)
        return QColor(240, 240, 240);
    if (grade == 4)
        return QColor(0, 255, 0);
    return QColor(255, 255, 0);
}

void ZDBQWidget::setBQ(const STRUCT_BQ &bq)
{
    m_bq = bq;
    refresh();
}

void ZDBQWidget::refresh()
{
    // An overall grade of -1 marks that standard's array as absent.
    if (m_bq.nBQ15416[0] != -1) {
        m_b1D = true;
        showTable(m_bq.nBQ15416, kLabels15416, 9);
    } else {
        m_b1D = false;
        const int standard = m_cbx2D->currentData().toInt();
        // If the chosen 2D standard has no grade, the table and grade label keep their previous
        // content; only the combo box visibility changes.
        if (standard == 1 && m_bq.nBQ29158[0] != -1)
            showTable(m_bq.nBQ29158, kLabels29158, 13);
        else if (standard == 0 && m_bq.nBQ15415[0] != -1)
            showTable(m_bq.nBQ15415, kLabels15415, 12);
    }
    m_cbx1D->setVisible(m_b1D);
    m_cbx2D->setVisible(!m_b1D);
}

void ZDBQWidget::showTable(const int *grades, const char *const *labels, int rows)
{
    // setRowCount drops rows beyond the new count, so switching from 13 rows to 9 leaves no stale
    // rows.
    m_table->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        writeRow(r, tr(labels[r]), grades[r + 1]);
    setGradeLabel(grades[0]);
}

void ZDBQWidget::writeRow(int row, const QString &label, int grade)
{
    QTableWidgetItem *name = cell(m_table, row, 0);
    name->setText(label);
    name->setForeground(Qt::black);
    name->setBackground(QColor(227, 227, 227));
    const QColor colour = gradeColor(grade);
    // A negative grade shows "-" in both grade cells instead of gradeToText and a number.
    const QString letter = grade < 0 ? QStringLiteral("-") : gradeToText(grade);
    const QString number = grade < 0 ? QStringLiteral("-") : QString::number(grade);
    QTableWidgetItem *a = cell(m_table, row, 1);
    a->setText(letter);
    a->setForeground(Qt::black);
    a->setBackground(colour);
    QTableWidgetItem *b = cell(m_table, row, 2);
    b->setText(number);
    b->setForeground(Qt::black);
    b->setBackground(colour);
}

void ZDBQWidget::setGradeLabel(int grade)
{
    m_labelGrade->setText(QStringLiteral("<b>%1</b>").arg(gradeToText(grade)));
    m_labelGrade->setAlignment(Qt::AlignCenter);
    const QColor c = gradeColor(grade);
    // Builds a #RRGGBB string from the grade colour: grade 4 gives #00FF00, and a negative grade
    // gives #F0F0F0.
    const QString hex = QStringLiteral("#%1%2%3")
                            .arg(c.red(), 2, 16, QLatin1Char('0'))
                            .arg(c.green(), 2, 16, QLatin1Char('0'))
                            .arg(c.blue(), 2, 16, QLatin1Char('0'))
                            .toUpper();
    // A font size needs its unit: the style sheet ignores a bare number.
    m_labelGrade->setStyleSheet(QStringLiteral("QLabel { background-color: %1; font-size:30px;}").arg(hex));
}
