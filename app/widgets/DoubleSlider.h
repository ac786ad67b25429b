/*
 * Declares the range slider's value API, its style properties and the state that carries a drag.
 * Each brush property reads or writes one slot (normal, hover or pressed) of one Element in
 * m_brushes, so the many brush accessors funnel into three private helpers. Size and radius
 * setters go through store, which assigns and repaints. The handle, groove and band rects are
 * derived and rebuilt from m_first and m_second on every paint. m_selection, m_lastPos and m_span
 * live from press to release, while m_lastSelected persists and decides stacking and
 * coinciding-handle picks.
 */
#pragma once
// A two-handle range slider that selects [first, second] inside [minimum, maximum]. It draws
// itself (groove, the band between the handles, two rounded handles); the user drags either
// handle, or the band to move both. Every look is a Qt property so screens can restyle it, each
// element with a normal, a hover and a pressed brush. The wheel and keys never change the values.
// GUI thread only.

#include <QBrush>
#include <QRectF>
#include <QWidget>

class DoubleSlider : public QWidget
{
    Q_OBJECT
public:
    // Anything other than SliderHorizontal is laid out and dragged along the y axis.
    enum OrientationState { SliderHorizontal = 0, SliderVertical = 1 };
    Q_ENUM(OrientationState)
    enum SliderStyles { SliderRect = 0, SliderRound = 1 };
    Q_ENUM(SliderStyles)
    enum SelectStyle { LeftOrTopSelect = 0, RightOrBottomSelect = 1, BackgroundSlideSelect = 2, NotSelect = 3 };
    Q_ENUM(SelectStyle)
    enum SliderDataTypes { QREALTYPE = 0, QDATETIMETYPE = 1 };
    Q_ENUM(SliderDataTypes)

    Q_PROPERTY(OrientationState SlideOrientationState READ slideOrientationState WRITE setSlideOrientationState
                   NOTIFY SlideOrientationStateChanged)
    Q_PROPERTY(SliderStyles SliderStyle READ sliderStyle WRITE setSliderStyle NOTIFY SliderStyleChanged)
    Q_PROPERTY(SliderDataTypes SliderDataType READ sliderDataType WRITE setSliderDataType NOTIFY SliderDataTypeChanged)
Q_PROPERTY(QBrush SlideLeftColor READ slideLeftColor WRITE setSlideLeftColor NOTIFY SlideLeftColorChanged)
    Q_PROPERTY(QBrush SlideRightColor READ slideRightColor WRITE setSlideRightColor NOTIFY SlideRightColorChanged)
    Q_PROPERTY(QBrush BackgroundRectColor READ backgroundRectColor WRITE setBackgroundRectColor NOTIFY BackgroundRectColorChanged)
    Q_PROPERTY(QBrush BackgroundSlideRectColor READ backgroundSlideRectColor WRITE setBackgroundSlideRectColor NOTIFY BackgroundSlideRectColorChanged)
    Q_PROPERTY(QBrush SlideLeftBorderColor READ slideLeftBorderColor WRITE setSlideLeftBorderColor NOTIFY SlideLeftBorderColorChanged)
    Q_PROPERTY(QBrush SlideRightBorderColor READ slideRightBorderColor WRITE setSlideRightBorderColor NOTIFY SlideRightBorderColorChanged)
    Q_PROPERTY(QBrush BackgroundRectBorderColor READ backgroundRectBorderColor WRITE setBackgroundRectBorderColor NOTIFY BackgroundRectBorderColorChanged)
    Q_PROPERTY(QBrush BackgroundSlideRectBorderColor READ backgroundSlideRectBorderColor WRITE setBackgroundSlideRectBorderColor NOTIFY BackgroundSlideRectBorderColorChanged)
    Q_PROPERTY(QBrush HoverSlideLeftColor READ hoverSlideLeftColor WRITE setHoverSlideLeftColor NOTIFY HoverSlideLeftColorChanged)
    Q_PROPERTY(QBrush HoverSlideRightColor READ hoverSlideRightColor WRITE setHoverSlideRightColor NOTIFY HoverSlideRightColorChanged)
    Q_PROPERTY(QBrush HoverBackgroundRectColor READ hoverBackgroundRectColor WRITE setHoverBackgroundRectColor NOTIFY HoverBackgroundRectColorChanged)
    Q_PROPERTY(QBrush HoverBackgroundSlideRectColor READ hoverBackgroundSlideRectColor WRITE setHoverBackgroundSlideRectColor NOTIFY HoverBackgroundSlideRectColorChanged)
    Q_PROPERTY(QBrush HoverSlideLeftBorderColor READ hoverSlideLeftBorderColor WRITE setHoverSlideLeftBorderColor NOTIFY HoverSlideLeftBorderColorChanged)
    Q_PROPERTY(QBrush HoverSlideRightBorderColor READ hoverSlideRightBorderColor WRITE setHoverSlideRightBorderColor NOTIFY HoverSlideRightBorderColorChanged)
    Q_PROPERTY(QBrush HoverBackgroundRectBorderColor READ hoverBackgroundRectBorderColor WRITE setHoverBackgroundRectBorderColor NOTIFY HoverBackgroundRectBorderColorChanged)
    Q_PROPERTY(QBrush HoverBackgroundSlideRectBorderColor READ hoverBackgroundSlideRectBorderColor WRITE setHoverBackgroundSlideRectBorderColor NOTIFY HoverBackgroundSlideRectBorderColorChanged)
    Q_PROPERTY(QBrush PressSlideLeftColor READ pressSlideLeftColor WRITE setPressSlideLeftColor NOTIFY PressSlideLeftColorChanged)
    Q_PROPERTY(QBrush PressSlideRightColor READ pressSlideRightColor WRITE setPressSlideRightColor NOTIFY PressSlideRightColorChanged)
    Q_PROPERTY(QBrush PressBackgroundRectColor READ pressBackgroundRectColor WRITE setPressBackgroundRectColor NOTIFY PressBackgroundRectColorChanged)
    Q_PROPERTY(QBrush PressBackgroundSlideRectColor READ pressBackgroundSlideRectColor WRITE setPressBackgroundSlideRectColor NOTIFY PressBackgroundSlideRectColorChanged)
    Q_PROPERTY(QBrush PressSlideLeftBorderColor READ pressSlideLeftBorderColor WRITE setPressSlideLeftBorderColor NOTIFY PressSlideLeftBorderColorChanged)
    Q_PROPERTY(QBrush PressSlideRightBorderColor READ pressSlideRightBorderColor WRITE setPressSlideRightBorderColor NOTIFY PressSlideRightBorderColorChanged)
    Q_PROPERTY(QBrush PressBackgroundRectBorderColor READ pressBackgroundRectBorderColor WRITE setPressBackgroundRectBorderColor NOTIFY PressBackgroundRectBorderColorChanged)
    Q_PROPERTY(QBrush PressBackgroundSlideRectBorderColor READ pressBackgroundSlideRectBorderColor WRITE setPressBackgroundSlideRectBorderColor NOTIFY PressBackgroundSlideRectBorderColorChanged)
    Q_PROPERTY(int BackgroundRadius READ backgroundRadius WRITE setBackgroundRadius NOTIFY BackgroundRadiusChanged)
    Q_PROPERTY(int SlideRadius READ slideRadius WRITE setSlideRadius NOTIFY SlideRadiusChanged)
    Q_PROPERTY(double SlideWidth READ slideWidth WRITE setSlideWidth NOTIFY SlideWidthChanged)
    Q_PROPERTY(double SlideHeight READ slideHeight WRITE setSlideHeight NOTIFY SlideHeightChanged)
    Q_PROPERTY(double BackgroundHeight READ backgroundHeight WRITE setBackgroundHeight NOTIFY BackgroundHeightChanged)
    Q_PROPERTY(double BackgroundSlideHeight READ backgroundSlideHeight WRITE setBackgroundSlideHeight NOTIFY BackgroundSlideHeightChanged)
    Q_PROPERTY(double SlideLeftBorderWidth READ slideLeftBorderWidth WRITE setSlideLeftBorderWidth NOTIFY SlideLeftBorderWidthChanged)
    Q_PROPERTY(double SlideRightBorderWidth READ slideRightBorderWidth WRITE setSlideRightBorderWidth NOTIFY SlideRightBorderWidthChanged)
    Q_PROPERTY(double BackgroundRectBorderWidth READ backgroundRectBorderWidth WRITE setBackgroundRectBorderWidth NOTIFY BackgroundRectBorderWidthChanged)
    Q_PROPERTY(double BackgroundSlideRectBorderWidth READ backgroundSlideRectBorderWidth WRITE setBackgroundSlideRectBorderWidth NOTIFY BackgroundSlideRectBorderWidthChanged)

public:
    // Starts with range 0..100 and handles at 10 and 30. A non-null parent is installed as this
    // slider's event filter.
    explicit DoubleSlider(QWidget *parent = nullptr);
    ~DoubleSlider() override;

    // Ignored when the ends are equal; otherwise both handles go to the ends. A descending
    // range (minimum above maximum) is allowed.
    void setRange(double minimum, double maximum);
    // Stored as given: no clamping to the range and no ordering check.
    void setValue(double first, double second);
    // A null pointer skips that value, so a caller can ask for just one of the two.
    void getValue(double *first, double *second) const;
    // Kept for the owner, which formats the values; the slider never reads it.
    void setDecimals(int decimals) { m_decimals = decimals; }
    int decimals() const { return m_decimals; }

    OrientationState slideOrientationState() const { return m_orientation; }
    SliderStyles sliderStyle() const { return m_sliderStyle; }
    SliderDataTypes sliderDataType() const { return m_dataType; }
    // Brush getters return the stored slot, not the brush now painted, which may be a hover or
    // pressed one.
    QBrush slideLeftColor() const { return m_brushes[LeftFill].normal; }
    QBrush slideRightColor() const { return m_brushes[RightFill].normal; }
    QBrush backgroundRectColor() const { return m_brushes[GrooveFill].normal; }
    QBrush backgroundSlideRectColor() const { return m_brushes[BandFill].normal; }
    QBrush slideLeftBorderColor() const { return m_brushes[LeftOutline].normal; }
    QBrush slideRightBorderColor() const { return m_brushes[RightOutline].normal; }
    QBrush backgroundRectBorderColor() const { return m_brushes[GrooveOutline].normal; }
    QBrush backgroundSlideRectBorderColor() const { return m_brushes[BandOutline].normal; }
    // Hover brushes are painted while the pointer is over that element and nothing is grabbed.
    QBrush hoverSlideLeftColor() const { return m_brushes[LeftFill].hover; }
    QBrush hoverSlideRightColor() const { return m_brushes[RightFill].hover; }
    QBrush hoverBackgroundRectColor() const { return m_brushes[GrooveFill].hover; }
    QBrush hoverBackgroundSlideRectColor() const { return m_brushes[BandFill].hover; }
    QBrush hoverSlideLeftBorderColor() const { return m_brushes[LeftOutline].hover; }
    QBrush hoverSlideRightBorderColor() const { return m_brushes[RightOutline].hover; }
    QBrush hoverBackgroundRectBorderColor() const { return m_brushes[GrooveOutline].hover; }
    QBrush hoverBackgroundSlideRectBorderColor() const { return m_brushes[BandOutline].hover; }
    // Pressed brushes are painted while that element is grabbed.
    QBrush pressSlideLeftColor() const { return m_brushes[LeftFill].pressed; }
    QBrush pressSlideRightColor() const { return m_brushes[RightFill].pressed; }
    QBrush pressBackgroundRectColor() const { return m_brushes[GrooveFill].pressed; }
    QBrush pressBackgroundSlideRectColor() const { return m_brushes[BandFill].pressed; }
    QBrush pressSlideLeftBorderColor() const { return m_brushes[LeftOutline].pressed; }
    QBrush pressSlideRightBorderColor() const { return m_brushes[RightOutline].pressed; }
    QBrush pressBackgroundRectBorderColor() const { return m_brushes[GrooveOutline].pressed; }
    QBrush pressBackgroundSlideRectBorderColor() const { return m_brushes[BandOutline].pressed; }
    // Also the corner radius used to hit-test the band.
    int backgroundRadius() const { return m_backgroundRadius; }
    int slideRadius() const { return m_slideRadius; }
    // Always the handle's x extent: its length along a horizontal slider and its thickness across
    // a vertical one.
    double slideWidth() const { return m_slideWidth; }
    // Always the handle's y extent, so for a vertical slider it sets travel and the groove's
    // inset.
    double slideHeight() const { return m_slideHeight; }
    double backgroundHeight() const { return m_backgroundHeight; }
    // Used only by the horizontal layout as the band's thickness.
    double backgroundSlideHeight() const { return m_backgroundSlideHeight; }
    double slideLeftBorderWidth() const { return m_slideLeftBorderWidth; }
    double slideRightBorderWidth() const { return m_slideRightBorderWidth; }
    double backgroundRectBorderWidth() const { return m_backgroundRectBorderWidth; }
    double backgroundSlideRectBorderWidth() const { return m_backgroundSlideRectBorderWidth; }

public slots:
    // Triggers a full relayout, since every rect depends on the axis.
    void setSlideOrientationState(OrientationState state);
    void setSliderStyle(SliderStyles style);
    void setSliderDataType(SliderDataTypes type);
    // Normal-brush setters also replace the painted brush, so the change shows at once.
    void setSlideLeftColor(const QBrush &brush) { setNormalBrush(LeftFill, brush); }
    void setSlideRightColor(const QBrush &brush) { setNormalBrush(RightFill, brush); }
    void setBackgroundRectColor(const QBrush &brush) { setNormalBrush(GrooveFill, brush); }
    void setBackgroundSlideRectColor(const QBrush &brush) { setNormalBrush(BandFill, brush); }
    void setSlideLeftBorderColor(const QBrush &brush) { setNormalBrush(LeftOutline, brush); }
    void setSlideRightBorderColor(const QBrush &brush) { setNormalBrush(RightOutline, brush); }
    void setBackgroundRectBorderColor(const QBrush &brush) { setNormalBrush(GrooveOutline, brush); }
    void setBackgroundSlideRectBorderColor(const QBrush &brush) { setNormalBrush(BandOutline, brush); }
    // Hover-brush setters only store the brush; it shows at the next hover.
    void setHoverSlideLeftColor(const QBrush &brush) { setHoverBrush(LeftFill, brush); }
    void setHoverSlideRightColor(const QBrush &brush) { setHoverBrush(RightFill, brush); }
    void setHoverBackgroundRectColor(const QBrush &brush) { setHoverBrush(GrooveFill, brush); }
    void setHoverBackgroundSlideRectColor(const QBrush &brush) { setHoverBrush(BandFill, brush); }
    void setHoverSlideLeftBorderColor(const QBrush &brush) { setHoverBrush(LeftOutline, brush); }
    void setHoverSlideRightBorderColor(const QBrush &brush) { setHoverBrush(RightOutline, brush); }
    void setHoverBackgroundRectBorderColor(const QBrush &brush) { setHoverBrush(GrooveOutline, brush); }
    void setHoverBackgroundSlideRectBorderColor(const QBrush &brush) { setHoverBrush(BandOutline, brush); }
    // Pressed-brush setters only store the brush; it shows at the next press on that element.
    void setPressSlideLeftColor(const QBrush &brush) { setPressedBrush(LeftFill, brush); }
    void setPressSlideRightColor(const QBrush &brush) { setPressedBrush(RightFill, brush); }
    void setPressBackgroundRectColor(const QBrush &brush) { setPressedBrush(GrooveFill, brush); }
    void setPressBackgroundSlideRectColor(const QBrush &brush) { setPressedBrush(BandFill, brush); }
    void setPressSlideLeftBorderColor(const QBrush &brush) { setPressedBrush(LeftOutline, brush); }
    void setPressSlideRightBorderColor(const QBrush &brush) { setPressedBrush(RightOutline, brush); }
    void setPressBackgroundRectBorderColor(const QBrush &brush) { setPressedBrush(GrooveOutline, brush); }
    void setPressBackgroundSlideRectBorderColor(const QBrush &brush) { setPressedBrush(BandOutline, brush); }
    // Corner radius of the groove and band, and of the band's hit area.
    void setBackgroundRadius(int value);
    // Corner radius of each handle and of its hit area, so a large radius shrinks what a click can
    // grab.
    void setSlideRadius(int value);
    // Changes travel and the groove's inset, so the same values land at new positions.
    void setSlideWidth(double value);
    void setSlideHeight(double value);
    // The groove's thickness and the band's centring. In vertical layout it is also the band's
    // thickness.
    void setBackgroundHeight(double value);
    void setBackgroundSlideHeight(double value);
    // The larger of the two border widths is how far a handle moves inward at the widget's edges.
    void setSlideLeftBorderWidth(double value);
    void setSlideRightBorderWidth(double value);
    // Pen width of the groove outline, drawn only if its outline brush is set.
    void setBackgroundRectBorderWidth(double value);
    void setBackgroundSlideRectBorderWidth(double value);

signals:
    // Emitted by setRange and setValue every time, and by a drag only when a value changes.
    void UpdateFirstSeconded(double first, double second);
    // Emitted on every press, including one that grabs nothing.
    void SliderPress();
    void SliderRelease();
    // Of the property change signals, the slider itself emits only those for orientation, style,
    // data type, slide width and slide height.
    void SlideOrientationStateChanged(OrientationState state);
    void SliderStyleChanged(SliderStyles style);
    void SliderDataTypeChanged(SliderDataTypes type);
    void SlideLeftColorChanged(const QBrush &brush);
    void SlideRightColorChanged(const QBrush &brush);
    void BackgroundRectColorChanged(const QBrush &brush);
    void BackgroundSlideRectColorChanged(const QBrush &brush);
    void SlideLeftBorderColorChanged(const QBrush &brush);
    void SlideRightBorderColorChanged(const QBrush &brush);
    void BackgroundRectBorderColorChanged(const QBrush &brush);
    void BackgroundSlideRectBorderColorChanged(const QBrush &brush);
    void HoverSlideLeftColorChanged(const QBrush &brush);
    void HoverSlideRightColorChanged(const QBrush &brush);
    void HoverBackgroundRectColorChanged(const QBrush &brush);
    void HoverBackgroundSlideRectColorChanged(const QBrush &brush);
    void HoverSlideLeftBorderColorChanged(const QBrush &brush);
    void HoverSlideRightBorderColorChanged(const QBrush &brush);
    void HoverBackgroundRectBorderColorChanged(const QBrush &brush);
    void HoverBackgroundSlideRectBorderColorChanged(const QBrush &brush);
    void PressSlideLeftColorChanged(const QBrush &brush);
    void PressSlideRightColorChanged(const QBrush &brush);
    void PressBackgroundRectColorChanged(const QBrush &brush);
    void PressBackgroundSlideRectColorChanged(const QBrush &brush);
    void PressSlideLeftBorderColorChanged(const QBrush &brush);
    void PressSlideRightBorderColorChanged(const QBrush &brush);
    void PressBackgroundRectBorderColorChanged(const QBrush &brush);
    void PressBackgroundSlideRectBorderColorChanged(const QBrush &brush);
    void BackgroundRadiusChanged(int value);
    void SlideRadiusChanged(int value);
    void SlideWidthChanged(double value);
    void SlideHeightChanged(double value);
    void BackgroundHeightChanged(double value);
    void BackgroundSlideHeightChanged(double value);
    void SlideLeftBorderWidthChanged(double value);
    void SlideRightBorderWidthChanged(double value);
    void BackgroundRectBorderWidthChanged(double value);
    void BackgroundSlideRectBorderWidthChanged(double value);

protected:
    // Chooses the selection and its pressed brushes, and fixes m_span for a band drag.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Hover and drag in one handler, because mouse tracking delivers moves without a button too.
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    // Drops every highlight, because no move event follows once the pointer is outside.
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The eight drawn elements; an outline brush is the brush of that outline's pen.
    enum Element { LeftFill, RightFill, GrooveFill, BandFill, LeftOutline, RightOutline, GrooveOutline, BandOutline, ElementCount };
    // `current` is what drawElement paints, always a copy of one of the other three slots.
    struct ElementBrushes
    {
        QBrush current, normal, hover, pressed;
    };

    // Assigns and repaints but emits no signal; setters that need one emit it themselves.
    template <typename T>
    void store(T &member, T value)
    {
        member = value;
        update();
    }
    void setNormalBrush(Element element, const QBrush &brush);
    void setHoverBrush(Element element, const QBrush &brush);
    void setPressedBrush(Element element, const QBrush &brush);
    // Used on leave, release and empty presses, so no element keeps a stale highlight.
    void allBrushesNormal();
    void highlight(Element fill, Element outline, bool pressed);
    void updateHover(const QPointF &pos);
    void drag(const QPointF &pos);

    bool horizontal() const { return m_orientation == SliderHorizontal; }
    // Zero or negative when the widget is no longer than a handle; drag refuses to move then.
    double travel() const;
    double valueToPosition(double value) const;
    double positionToValue(double position) const;
    // Call in this order: layoutBand reads the handle rects that layoutHandles builds.
    void layoutGroove();
    void layoutHandles();
    void layoutBand();
    bool onHandle(const QRectF &handle, const QPointF &pos) const;
    bool onBand(const QPointF &pos) const;
    // True when both handles sit at the same spot; press and hover then pick the one used last.
    bool handlesCoincide() const;
    void drawHandle(QPainter &painter, const QRectF &rect, Element fill, Element outline, double outlineWidth);
    void drawElement(QPainter &painter, const QRectF &rect, Element fill, Element outline, double outlineWidth,
                     int radius);

    // The ends the handles map to; never equal, because setRange refuses equal ends.
    double m_minimum = 0;
    double m_maximum = 100;
    // The handle values, not clamped to the range or ordered when set by setValue.
    double m_first = 10;
    double m_second = 30;
    // Read back through decimals() only; no slider code uses it.
    int m_decimals = 2;
    OrientationState m_orientation = SliderHorizontal;
    SliderStyles m_sliderStyle = SliderRect;
    SliderDataTypes m_dataType = QREALTYPE;
    // Corner radius shared by the groove and the band.
    int m_backgroundRadius = 1;
    int m_slideRadius = 8;
    // Handle size in pixels along x and y.
    double m_slideWidth = 12;
    double m_slideHeight = 12;
    double m_backgroundHeight = 6;
    double m_backgroundSlideHeight = 6;
    double m_slideLeftBorderWidth = 2;
    double m_slideRightBorderWidth = 2;
    double m_backgroundRectBorderWidth = 1;
    double m_backgroundSlideRectBorderWidth = 1;

    // Derived rects, overwritten by the layout functions and moved directly during a drag.
    QRectF m_firstHandle, m_secondHandle, m_groove, m_band;
    // Set by a press and reset to NotSelect by a release. drag acts only while it is set.
    SelectStyle m_selection = NotSelect;
    // The handle last grabbed directly. It is painted on top and wins a press on coinciding
    // handles. It is never reset.
    SelectStyle m_lastSelected = NotSelect;
    // Pointer position at the previous press or move; each drag step moves by the difference.
    QPointF m_lastPos;
    // Fixed at press, so a band drag keeps the handles this far apart even when clamped at an
    // edge.
    double m_span = 0;
    // True between press and release, so hovering off every element does not clear the pressed
    // look.
    bool m_pressed = false;
    // Indexed by Element, with one set of four brushes per drawn part.
    ElementBrushes m_brushes[ElementCount];
};
