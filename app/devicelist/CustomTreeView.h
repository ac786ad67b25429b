#pragma once
// The network-group editor's tree view: reports the row under the mouse while the left button
// is held (press, every row entered while dragging, release), so that dragging over the rows
// selects each row it enters. GUI thread only.

#include <QModelIndex>
#include <QPoint>
#include <QTreeView>

class CustomTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CustomTreeView(QWidget *parent = nullptr);

signals:
    void selectItem(QModelIndex index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool pressed = false;
    QPoint pressPos;
    QModelIndex current;
};
