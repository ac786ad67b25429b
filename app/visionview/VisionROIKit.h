#pragma once
// The editor of a workflow's regions of interest on the vision image. The kit files the region
// shapes by role ("ROI", "SOI", "TOI"; "-" is no role) and, within a role, by the uuid of the
// workflow node that owns them (insertion order, oldest first). On a region edit request
// (editROI, a RegionEditRequest map) it lets the user draw and edit one shape kind for the current
// node, applies the count limit and the one-kind rule, removes shapes through a context menu, and
// paints the current node's shapes and the inherited shapes of other nodes into the item's
// overlay. It reads and writes the region document ("ROIs" → role → "Node").
//
// The graphics item creates the kit, forwards its mouse, hover, menu and paint calls and relays
// its signals. Every shape is a QObject child of the kit. GUI thread only.

#include <QList>
#include <QMap>
#include <QPoint>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QGraphicsSceneContextMenuEvent;
class QGraphicsSceneHoverEvent;
class QGraphicsSceneMouseEvent;
class QMenu;
class QPainter;
class VisionGraphicsItem;
class VisionROIBase;

// Region document as read: role → node uuid → shape id → item text.
using VisionRoiDocMap = QMap<QString, QMap<QString, QMap<QString, QString>>>;

class VisionROIKit : public QObject
{
    Q_OBJECT
public:
    using ShapeList = QList<VisionROIBase *>;
    using NodeMap = QMap<QString, ShapeList>;

    VisionROIKit(VisionGraphicsItem *item, QObject *parent = nullptr);
    ~VisionROIKit() override;

    // The shape code of a shape name (0 when nothing can be drawn), and a new shape of a code with
    // the given parent (null for a code without a class).
    static int shapeCodeOf(const QString &name);
    static VisionROIBase *newShape(int code, QObject *parent);
    // "node#id".
    static QString inheritKey(const QString &nodeUuid, const QString &shapeId);

    bool setNodeROIs(const QString &workflowUuid, const QVariant &document);
    void resetROIs();
    bool setNode(const QString &nodeUuid);
    bool restoreNodeState(const QString &nodeUuid);
    void cancelROIEdit();
    bool editROI(const QVariant &request);
    void clearAll();
    bool removeNodeROIs(const QString &nodeUuid, const QString &role);
    QString toXml() const;
    // The ids of the node's "ROI" shapes, each with its geometry text.
    bool nodeROIIds(const QString &nodeUuid, QMap<QString, QString> &out) const;

    static bool fromXml(const QString &text, VisionRoiDocMap &out);
    bool loadXml(const QString &text);

    void paint(QPainter *painter);
    bool mousePress(QGraphicsSceneMouseEvent *event);
    bool mouseMove(QGraphicsSceneMouseEvent *event);
    bool mouseRelease(QGraphicsSceneMouseEvent *event);
    bool mouseDoubleClick(QGraphicsSceneMouseEvent *event);
    bool hoverMove(QGraphicsSceneHoverEvent *event);
    bool contextMenu(QGraphicsSceneContextMenuEvent *event);

    // Position-based forms of the handlers (the event forms call them; tests and benchmarks may
    // too).
    bool pressAt(Qt::MouseButton button, const QPointF &pos);
    bool moveTo(const QPointF &pos);
    bool releaseAt(Qt::MouseButton button, const QPointF &pos);
    bool doubleClickAt(Qt::MouseButton button, const QPointF &pos);
    bool hoverAt(const QPointF &pos);
    bool menuAt(const QPointF &pos, const QPoint &screenPos);

    // Items text of a node in a role ("id#name#geometry" of its complete shapes, ";"-joined).
    QString itemsText(const QString &role, const QString &nodeUuid) const;

    // Read access for the image item, tests and benchmarks.
    const QMap<QString, NodeMap> &roles() const { return roleMap; }
    QString workflow() const { return workflowId; }
    QString node() const { return nodeId; }
    QString role() const { return roiType; }
    QString shape() const { return roiShape; }
    QString labelRule() const { return roiText; }
    int limit() const { return maxCount; }
    bool mutexOn() const { return roiMutex; }
    QVariantMap attrs() const { return roiAttrs; }
    QVariantMap inherited() const { return roiInherit; }
    QStringList selected() const { return roiSelected; }
    bool inheritShown() const { return inheritVisible; }
    int currentShapeCode() const { return shapeCode; }
    VisionROIBase *active() const { return activeShape; }
    VisionROIBase *hovered() const { return hoveredShape; }
    QMap<QString, QString> savedNodeState() const { return savedState; }

    // How the context menu is run; tests put in a runner that picks an action instead.
    std::function<void(QMenu *menu, const QPoint &screenPos)> runMenu;

signals:
    void roiChanged(const QString &nodeId, const QString &changedId);
    void msgNotified(int code, const QVariant &value);

public slots:
    void OnMenuActionTriggered(bool checked = false);

private:
    ShapeList nodeList();
    void storeNodeList(const ShapeList &list);
    void dropActiveShape();
    void deleteShape(VisionROIBase *shape);
    void releaseShapes(const ShapeList &list);
    bool commitShape(VisionROIBase *shape);
    void updateCursor(int hit);
    QPointF clampToImage(const QPointF &pos) const;
    bool editing() const;
    void saveNodeState();
    bool loadNodeItems(const QString &nodeUuid, const QString &items, const QString &role);
    VisionROIBase *createShape(const QString &role, const QString &itemText);
    void applyRoleState(VisionROIBase *shape, const QString &role) const;
    void refreshItem();

    QString workflowId;
    QString nodeId;
    QMap<QString, QString> savedState;
    QString changedId;
    QString roiType;
    QString roiShape;
    QString roiText;
    int maxCount = 0;
    bool roiMutex = true;
    QVariantMap roiAttrs;
    QVariantMap roiInherit;
    QStringList roiSelected;
    bool inheritVisible = false;
    bool pressed = false;
    QPointF pressPos;
    int hitCode = -100;
    int shapeCode = 0;
    VisionROIBase *activeShape = nullptr;
    VisionROIBase *hoveredShape = nullptr;
    VisionROIBase *menuShape = nullptr;
    QMap<QString, NodeMap> roleMap;
    VisionGraphicsItem *item = nullptr;
};
