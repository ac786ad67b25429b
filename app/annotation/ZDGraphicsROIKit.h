#pragma once
// The region kit of the annotation canvas: holds the regions drawn on the one image the canvas
// shows and edits them. The image item hands it every mouse, hover and context-menu event before
// using the event itself; the kit creates regions of the chosen shape, moves and resizes one
// region or a selected group, deletes and duplicates, keeps the undo history (at most 51 states,
// exchanged with the region store per image), relabels regions and offers the region menu with
// the OCR template action. Everything it changes it announces by signals, which the pages use
// to keep their label lists in step.
//
// The kit owns the regions shown (it is their QObject parent) and every history state owns its
// own copies. GUI thread only.

#include "annotation/ROIGraphicsStore.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QGraphicsItem;
class QGraphicsSceneContextMenuEvent;
class QGraphicsSceneHoverEvent;
class QGraphicsSceneMouseEvent;
class QPainter;

class ZDGraphicsROIKit : public QObject
{
    Q_OBJECT
public:
    // Undo reaches back this many states from the newest.
    static constexpr int kMaxUndoSteps = 50;

    ZDGraphicsROIKit(QGraphicsItem *item, QObject *parent = nullptr);
    ~ZDGraphicsROIKit() override;

    // The creation parameters of the page: "changedId", "roiType", "roiShape", "roiText",
    // "maxCount", "roiMutex" and the inherited regions "roiInherit", "inheritVisible",
    // "roiSelected". False, with nothing to create, without a role or a shape.
    bool setROIParams(const QVariant &params);
    bool setTaskType(const QString &type);
    void setFileName(const QString &name) { fileName = name; }
    void setPixmap(const QPixmap &image) { pixmap = image; }
    void setMultiSelect(bool on) { multiSelect = on; }

    void clearROIs();
    void removeROI(const QString &id);
    void selectROI(const QString &id);
    void loadROIs(const QString &name);
    void saveROIs(const QString &name);
    void deleteSelectedROIs();
    void duplicateSelectedROIs();

    bool contextMenu(QGraphicsSceneContextMenuEvent *event);
    bool mousePress(QGraphicsSceneMouseEvent *event);
    bool mouseMove(QGraphicsSceneMouseEvent *event);
    bool mouseRelease(QGraphicsSceneMouseEvent *event);
    bool mouseDoubleClick(QGraphicsSceneMouseEvent *event);
    bool hoverMove(QGraphicsSceneHoverEvent *event);
    void paint(QPainter *painter);

    int creationShape() const { return m_creationShape; }
    void resetPenWidths();
    void scalePenWidths(double factor);

    // The code of a shape name; 0 for a name without one.
    static int shapeCode(const QString &name);

    // What the canvas and its tests read back.
    QString taskType() const { return nodeId; }
    QString currentFileName() const { return fileName; }
    QList<ZDGraphicsROIBase *> currentList() const;
    const ROIGraphicsMap &regionMap() const { return regions; }
    int roiCount() const;
    int historySize() const { return history.size(); }
    int historyIndex() const { return m_historyIndex; }
    const QList<ROIGraphicsMap> &historyStates() const { return history; }
    int lastCount() const { return m_lastCount; }
    ZDGraphicsROIBase *activeROI() const { return activeRegion; }
    bool isPressed() const { return pressed; }
    bool isMultiSelect() const { return multiSelect; }
    int currentHitCode() const { return hitCode; }
    QString shapeName() const { return roiShape; }

public slots:
    void forwardOper();
    void backwardOper();
    void cleanAllROI();
    void setROIGraphicsText(const QString &uuid, const QString &text);

signals:
    void roiChanged(QString nodeId, QString changedId);
    void showMarkIcon(bool isShow);
    void addImageROILabel(QString uuid);
    void addImageROILabels(QStringList roiTextList, QStringList uuidList);
    void removeImageROILabel(QString uuid);
    void removeImageROILabels(QStringList uuidList);
    void forwardROILabel();
    void backwardROILabel();
    void cleanAllROILabel();
    void scrollToROILabel(QString uuid);
    void scrollToROILabels(QStringList uuidList);
    void showOCRTemplet(QString uuid);

protected slots:
    void OnMenuActionTriggered(bool checked = false);
    void OnMenuAddActionTriggered(bool checked = false);

private:
    ZDGraphicsROIBase *createROI(int code);
    bool addROI(ZDGraphicsROIBase *region);
    void recordState();
    void restoreState();
    QPointF clampToImage(const QPointF &point) const;
    void updateCursor(int hit);
    void resetCreation();
    void repaint();
    void setCurrentList(const QList<ZDGraphicsROIBase *> &list);
    QList<ZDGraphicsROIBase *> selectedRegions() const;
    // The regions of an edit that completed, announced and recorded.
    void finishRegion(ZDGraphicsROIBase *region);
    // Drops a region from the pointers that name it and deletes it.
    void destroyRegion(ZDGraphicsROIBase *region);
    void deleteHistory();
    bool inTable(const ZDGraphicsROIBase *region) const;
    // Deletes activeRegion when it is a region being drawn; clears it in any case.
    void dropDrawnRegion();
    void appendEmptyState();

    QString nodeId;
    QString changedId;
    QString roiType;
    QString roiShape;
    QString roiText;
    int maxCount = 0;
    bool roiMutex = true;
    QVariantMap roiInherit;
    QStringList roiSelected;
    bool inheritVisible = false;
    bool pressed = false;
    // The current press only toggled a selection (Ctrl held): its moves and release edit nothing.
    bool togglePress = false;
    QPointF pressPos;
    int hitCode = -100;
    int m_creationShape = 0;
    ZDGraphicsROIBase *activeRegion = nullptr;
    ZDGraphicsROIBase *menuRegion = nullptr;
    ROIGraphicsMap regions;
    QList<ROIGraphicsMap> history;
    int m_historyIndex = -1;
    int m_lastCount = 0;
    bool multiSelect = false;
    QPointF currPos;
    QPointF lastPos;
    QGraphicsItem *item = nullptr;
    QPixmap pixmap;
    QString fileName;
};
