#pragma once
// The print-quality grade panel: the overall grade of the standard in force as a large coloured
// letter, and one table row per graded parameter. ISO/IEC 15416 records put it in 1D mode; other
// records show the 2D standard chosen in its selector (ISO/IEC 15415 or TR 29158). GUI thread.

#include "scannerview/ZDBQRecord.h"

#include <QColor>
#include <QWidget>

class ComboBoxEx;
class QLabel;
class QTableWidget;

class ZDBQWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZDBQWidget(QWidget *parent = nullptr);
    ~ZDBQWidget() override;

    void setBQ(const STRUCT_BQ &bq);

    // 240, 240, 240 below 0; 0, 255, 0 for 4; 255, 255, 0 otherwise.
    static QColor gradeColor(int grade);

    ComboBoxEx *selector1D() const { return m_cbx1D; }
    ComboBoxEx *selector2D() const { return m_cbx2D; }
    QLabel *gradeLabel() const { return m_labelGrade; }
    QTableWidget *table() const { return m_table; }
    bool is1DMode() const { return m_b1D; }

signals:
    void onSignalShowBQ29158(bool bBQ29158);

private:
    void refresh();
    void showTable(const int *grades, const char *const *labels, int rows);
    void writeRow(int row, const QString &label, int grade);
    void setGradeLabel(int grade);

    ComboBoxEx *m_cbx1D = nullptr;
    ComboBoxEx *m_cbx2D = nullptr;
    QLabel *m_labelGrade = nullptr;
    QTableWidget *m_table = nullptr;
    bool m_b1D = true;
    STRUCT_BQ m_bq;
};
