#pragma once
// The decode-area kit of the barcode image scene: it keeps the decode areas of the picture
// (shapes of BCodeROIShapes.h, in image pixels), lets the user draw, move, turn, remove and
// order them, builds grids of areas, and converts between its areas and the scanner's values:
// a rectangle in percent (mode "1"), the decode-area text "nS0I…L…T…R…B…" (mode "3") and a
// rectangle in pixels (modes "5", "6"). It also carries the picture's context menu. GUI thread.

#include "widgets/NDialogEx.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QStringList>
#include <QVariant>

class BCodeROIBase;
class QGraphicsItem;
class QGraphicsSceneContextMenuEvent;
class QGraphicsSceneHoverEvent;
class QGraphicsSceneMouseEvent;
class QLabel;
class QPainter;
class QSpinBox;

class BCodeROIKit : public QObject
{
    Q_OBJECT
public:
    BCodeROIKit(QGraphicsItem *item, QObject *parent = nullptr);
    ~BCodeROIKit() override;

    // Editing from {"toolId", "roiShape", "maxCount", "enable"}; false (editing off) when the
    // mode or the shape is missing. The areas stay.
    bool editROI(const QVariant &settings);
    // Replaces every area from a mode-"3" decode-area text; an invalid value clears them.
    bool setROIs(const QVariant &text);
    QVariant roiData() const;
    void clearROIs();
    BCodeROIBase *createROI(const QString &itemText, const QString &role);

    void paint(QPainter *painter);
    bool mousePress(QGraphicsSceneMouseEvent *event);
    bool mouseMove(QGraphicsSceneMouseEvent *event);
    bool mouseRelease(QGraphicsSceneMouseEvent *event);
    bool mouseDoubleClick(QGraphicsSceneMouseEvent *event);
    bool hoverMove(QGraphicsSceneHoverEvent *event);
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event);

    // Replaces every area by a grid of cells over the image (settings of AddROISettingDlg).
    void buildGrid(const QSize &imageSize, const QVariantMap &settings);

    // The decode-area text's item texts ("i#rect#l,t|r,b"); empty when it is not usable.
    static QStringList parseAreaText(const QString &text);

    QList<BCodeROIBase *> areas() const { return m_areas; }
    QString toolId() const { return m_toolId; }
    int maxCount() const { return m_maxCount; }
    bool isEditing() const;
    bool isOrderMode() const { return m_orderMode; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    BCodeROIBase *hovered() const { return m_hovered; }

signals:
    void roiChanged(QString toolId, QVariant infos);
    void contextMenuClicked(QString actioinId);
    void decodeImage(QStringList fileList);

public slots:
    void OnMenuActionTriggered(bool checked = false);

private:
    QRectF imageRect() const;
    QPointF clamped(const QPointF &p) const;
    bool addROI(BCodeROIBase *area);
    void discardCurrent();
    void deleteAll();
    bool isFullImageFirst(BCodeROIBase *area) const;
    void removeFullImageFirst(BCodeROIBase *edited);
    void addDefaultArea();
    void setCursorFor(int hitCode);
    void repaint();
    void emitChanged();
    QString writeAreaText() const;
    bool orderPress(QGraphicsSceneMouseEvent *event);

    QString m_toolId;
    QString m_roiShape;
    int m_maxCount = 0;
    bool m_enable = false;
    bool m_orderMode = false;
    int m_orderIndex = 0;
    bool m_pressed = false;
    QPointF m_pressPos;
    int m_hitCode = -100;
    int m_newShapeCode = 0;
    BCodeROIBase *m_current = nullptr;
    BCodeROIBase *m_menuTarget = nullptr;
    BCodeROIBase *m_hovered = nullptr;
    QList<BCodeROIBase *> m_areas;
    QGraphicsItem *m_item = nullptr;
    bool m_visible = true;
    bool m_decodeMenu = false;
};

// The grid dialog: counts and spacings of a grid of decode areas. OK emits settingChanged when
// the grid fits (else a toast) and keeps the dialog open, so several grids can be tried.
class AddROISettingDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit AddROISettingDlg(QWidget *parent = nullptr);
    ~AddROISettingDlg() override;

    // {"resolution": QSize, "maxcount": int}; false when either is missing.
    bool setData(const QVariantMap &settings);
    bool onConfirm() override;

    QSpinBox *xCount() const { return m_xCount; }
    QSpinBox *yCount() const { return m_yCount; }
    QSpinBox *xSpacing() const { return m_xSpacing; }
    QSpinBox *ySpacing() const { return m_ySpacing; }
    QSpinBox *topSpacing() const { return m_top; }
    QSpinBox *bottomSpacing() const { return m_bottom; }
    QSpinBox *leftSpacing() const { return m_left; }
    QSpinBox *rightSpacing() const { return m_right; }

signals:
    void settingChanged(QVariantMap settings);

private:
    QSize m_resolution;
    int m_maxCount = 0;
    QLabel *m_resolutionLabel = nullptr;
    QLabel *m_maxCountLabel = nullptr;
    QSpinBox *m_xCount = nullptr;
    QSpinBox *m_yCount = nullptr;
    QSpinBox *m_xSpacing = nullptr;
    QSpinBox *m_ySpacing = nullptr;
    QSpinBox *m_top = nullptr;
    QSpinBox *m_bottom = nullptr;
    QSpinBox *m_left = nullptr;
    QSpinBox *m_right = nullptr;
};
