#pragma once
// The modal dialog in which the user cuts OCR templates out of a smart camera's sample images:
// the samples by group on the left, the selected sample on the canvas page in the middle and the
// templates as editable rows on the right. Its caller fills the two OCR lists, sets the task type
// "OCR_ANNOTATION", has the region store load the samples' shapes, runs the dialog and then reads
// isSaved and templatesJson. GUI thread only.
#include "widgets/NDialogEx.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

class OCROperWidget;
class OCRItemWidget;
class OCRTempletItem;
class QAction;
class QListWidget;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

class ZDOCRAnnotationDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDOCRAnnotationDlg(QWidget *parent = nullptr);

    // True when the user answered OK to the close prompt.
    bool isSaved() const { return m_isSaved; }
    // The template document taken at the close prompt; empty when there was none.
    QByteArray templatesJson() const { return m_templatesJson; }

    bool onClose() override;

    // The resize zone of a point of a dialog of the given size: column (1 left, 2 middle, 3 right)
    // plus row (10 top, 20 middle, 30 bottom); 22 is the interior.
    static int resizeZone(const QPoint &pos, const QSize &size, int border = 2);

    QTreeWidget *sampleTree() const { return m_tree; }
    QListWidget *templateList() const { return m_list; }
    OCROperWidget *canvasPage() const { return m_page; }
    QMenu *templateMenu() const { return m_menu; }
    QAction *selectAllAction() const { return m_selectAll; }
    QAction *unselectAllAction() const { return m_unselectAll; }
    QAction *deleteAction() const { return m_delete; }
    QVBoxLayout *leftColumn() const { return m_leftLayout; }
    QVBoxLayout *rightColumn() const { return m_rightLayout; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private slots:
    void itemClickedSlot(QTreeWidgetItem *item, int column);
    void showOCRTempletSlot(QString uuid);
    void prevImageSlot();
    void nextImageSlot();
    void showContextMenu(QPoint pos);
    void aboutToShowMenu();

private:
    void fillSampleTree();
    void fillTemplateList();
    OCRItemWidget *appendTemplateRow(const OCRTempletItem &item);
    void step(bool next);
    void deleteTicked();
    void toggleAll();
    bool allTicked() const;
    OCRItemWidget *rowWidget(int row) const;

    QTreeWidget *m_tree = nullptr;
    QListWidget *m_list = nullptr;
    OCROperWidget *m_page = nullptr;
    QVBoxLayout *m_leftLayout = nullptr;
    QVBoxLayout *m_rightLayout = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_selectAll = nullptr;
    QAction *m_unselectAll = nullptr;
    bool m_resizing = false;
    int m_zone = 22;
    const int m_border = 2;
    QRect m_pressGeometry;
    QPoint m_pressPos;
    QByteArray m_templatesJson;
    bool m_isSaved = false;
};
