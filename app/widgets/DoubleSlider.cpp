/*
 * Drives the range slider's geometry, input and painting. Values map linearly onto a handle's
 * leading edge across the travel length. The groove, handle and band rects are rebuilt from
 * m_first and m_second on every paint. A press stores what was hit in m_selection, moves drag the
 * handle rects by the pointer delta, and drag converts the rects back to values and emits them.
 * Each element's painted brush, `current`, is swapped among its normal, hover and pressed brushes
 * as the pointer moves, presses and leaves.
 */
#include "widgets/DoubleSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

DoubleSlider::DoubleSlider(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    // Tracking gives move events without a pressed button, which is how hover highlighting
    // arrives.
    setAttribute(Qt::WA_MouseTracking);
    // The parent becomes an event filter of this slider, so it sees the slider's events first.
    if (parent)
        installEventFilter(parent);
    const QBrush white(QColor(255, 255, 255));
    const QBrush accent(QColor(26, 71, 159));
    // The order follows Element: light handles, grey groove, accent band and handle outlines.
    // Groove and band outlines have no brush, so drawElement gives them no pen.
    const QBrush initial[ElementCount] = {white, white, QBrush(QColor(224, 224, 224)), accent,
                                          accent, accent, QBrush(Qt::NoBrush), QBrush(Qt::NoBrush)};
    for (int e = 0; e < ElementCount; ++e)
        m_brushes[e] = {initial[e], initial[e], initial[e], initial[e]};
    layoutGroove();
    layoutHandles();
    layoutBand();
}

DoubleSlider::~DoubleSlider() = default;

void DoubleSlider::setRange(double minimum, double maximum)
{
    // Equal ends would map every value to position 0 and leave positionToValue nothing to divide
    // by.
    if (minimum == maximum)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    m_first = minimum;
    m_second = maximum;
    layoutHandles();
    layoutBand();
    update();
    emit UpdateFirstSeconded(m_first, m_second);
}

void DoubleSlider::setValue(double first, double second)
{
    m_first = first;
    m_second = second;
    layoutHandles();
    layoutBand();
    update();
    // Emitted even when the values did not change.
    emit UpdateFirstSeconded(m_first, m_second);
}

void DoubleSlider::getValue(double *first, double *second) const
{
    if (first)
        *first = m_first;
    if (second)
        *second = m_second;
}

void DoubleSlider::setSlideOrientationState(OrientationState state)
{
    m_orientation = state;
    emit SlideOrientationStateChanged(state);
    layoutGroove();
    layoutHandles();
    layoutBand();
    update();
}

void DoubleSlider::setSliderStyle(SliderStyles style)
{
    m_sliderStyle = style;
    emit SliderStyleChanged(style);
    update();
}

void DoubleSlider::setSliderDataType(SliderDataTypes type)
{
    m_dataType = type;
    // No repaint, because painting never reads the data type.
    emit SliderDataTypeChanged(type);
}

void DoubleSlider::setNormalBrush(Element element, const QBrush &brush)
{
    m_brushes[element].normal = brush;
    // Also replacing `current` makes the new brush show at once, even over a hover or pressed
    // look, until the next state change.
    m_brushes[element].current = brush;
    update();
}

void DoubleSlider::setHoverBrush(Element element, const QBrush &brush)
{
    // Takes effect at the next highlight that picks the hover brush.
    m_brushes[element].hover = brush;
    update();
}

void DoubleSlider::setPressedBrush(Element element, const QBrush &brush)
{
    m_brushes[element].pressed = brush;
    update();
}

void DoubleSlider::setBackgroundRadius(int value) { store(m_backgroundRadius, value); }
void DoubleSlider::setSlideRadius(int value) { store(m_slideRadius, value); }

void DoubleSlider::setSlideWidth(double value)
{
    store(m_slideWidth, value);
    emit SlideWidthChanged(value);
}

void DoubleSlider::setSlideHeight(double value)
{
    store(m_slideHeight, value);
    emit SlideHeightChanged(value);
}

void DoubleSlider::setBackgroundHeight(double value) { store(m_backgroundHeight, value); }
void DoubleSlider::setBackgroundSlideHeight(double value) { store(m_backgroundSlideHeight, value); }
void DoubleSlider::setSlideLeftBorderWidth(double value) { store(m_slideLeftBorderWidth, value); }
void DoubleSlider::setSlideRightBorderWidth(double value) { store(m_slideRightBorderWidth, value); }
void DoubleSlider::setBackgroundRectBorderWidth(double value) { store(m_backgroundRectBorderWidth, value); }
void DoubleSlider::setBackgroundSlideRectBorderWidth(double value) { store(m_backgroundSlideRectBorderWidth, value); }

// --- geometry ---------------------------------------------------------------------------------

double DoubleSlider::travel() const
{
    // The room for a handle's leading edge. For example, width 112 with 12-wide handles gives
    // travel 100.
    return horizontal() ? width() - m_slideWidth : height() - m_slideHeight;
}

double DoubleSlider::valueToPosition(double value) const
{
    if (m_maximum == m_minimum)
        return 0;
    // With range 0..100 and travel 100, the value 30 lands at position 30. A descending range runs
    // the scale backwards.
    return (value - m_minimum) / (m_maximum - m_minimum) * travel();
}

double DoubleSlider::positionToValue(double position) const
{
    // Callers must make sure travel() is not zero; drag checks this before it gets here.
    return m_minimum + (m_maximum - m_minimum) * (position / travel());
}

void DoubleSlider::layoutGroove()
{
    const double w = width(), h = height();
    if (horizontal())
        m_groove = QRectF(m_slideWidth / 2, (h - m_backgroundHeight) / 2, w - m_slideWidth, m_backgroundHeight);
    else
        m_groove = QRectF((w - m_backgroundHeight) / 2, m_slideHeight / 2, m_backgroundHeight, h - m_slideHeight);
}

void DoubleSlider::layoutHandles()
{
    const double w = width(), h = height();
    if (horizontal()) {
        const double y = (h - m_slideHeight) / 2;
        m_firstHandle = QRectF(valueToPosition(m_first), y, m_slideWidth, m_slideHeight);
        m_secondHandle = QRectF(valueToPosition(m_second), y, m_slideWidth, m_slideHeight);
    } else {
        const double x = (w - m_slideWidth) / 2;
        m_firstHandle = QRectF(x, valueToPosition(m_first), m_slideWidth, m_slideHeight);
        m_secondHandle = QRectF(x, valueToPosition(m_second), m_slideWidth, m_slideHeight);
    }
}

void DoubleSlider::layoutBand()
{
    // The band runs from the centre of the first handle to the centre of the second.
    if (horizontal())
        m_band = QRectF(m_firstHandle.x() + m_slideWidth / 2, (height() - m_backgroundHeight) / 2,
                        m_secondHandle.x() - m_firstHandle.x(), m_backgroundSlideHeight);
    else
        m_band = QRectF((width() - m_backgroundHeight) / 2, m_firstHandle.y() + m_slideHeight / 2,
                        m_backgroundHeight, m_secondHandle.y() - m_firstHandle.y());
}

bool DoubleSlider::onHandle(const QRectF &handle, const QPointF &pos) const
{
    QPainterPath path;
    // Rounded-corner hit test: a click in a cut-off corner of the handle misses it.
    path.addRoundedRect(handle, m_slideRadius, m_slideRadius);
    return path.contains(pos);
}

bool DoubleSlider::onBand(const QPointF &pos) const
{
    QPainterPath path;
    path.addRoundedRect(m_band, m_backgroundRadius, m_backgroundRadius);
    return path.contains(pos);
}

bool DoubleSlider::handlesCoincide() const
{
    // Exact rect equality, which holds when both values map to the same position.
    return m_firstHandle == m_secondHandle;
}

// --- brushes ----------------------------------------------------------------------------------

void DoubleSlider::allBrushesNormal()
{
    for (auto &brushes : m_brushes)
        brushes.current = brushes.normal;
}

// One element (fill and outline) takes its hover or pressed brushes, the others their normal ones.
void DoubleSlider::highlight(Element fill, Element outline, bool pressed)
{
    // Resetting everything first means only one element is highlighted at a time.
    allBrushesNormal();
    m_brushes[fill].current = pressed ? m_brushes[fill].pressed : m_brushes[fill].hover;
    m_brushes[outline].current = pressed ? m_brushes[outline].pressed : m_brushes[outline].hover;
}

// --- mouse ------------------------------------------------------------------------------------

void DoubleSlider::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->localPos();
    m_pressed = true;
    m_lastPos = pos;
    // From the first handle's leading edge to the second's trailing edge, e.g. handles at 10 and
    // 40 with width 12 give 42. A band drag keeps this fixed.
    m_span = horizontal() ? m_secondHandle.right() - m_firstHandle.left()
                          : m_secondHandle.bottom() - m_firstHandle.top();
    if (handlesCoincide() && onHandle(m_secondHandle, pos)) {
        // Handles on top of each other: take the one used last, so they can always be pulled apart.
        m_selection = m_lastSelected == NotSelect ? RightOrBottomSelect : m_lastSelected;
    } else if (onHandle(m_secondHandle, pos)) {
        m_selection = m_lastSelected = RightOrBottomSelect;
    } else if (onHandle(m_firstHandle, pos)) {
        m_selection = m_lastSelected = LeftOrTopSelect;
    } else if (onBand(pos)) {
        m_selection = BackgroundSlideSelect;
    }
    auto press = [this](Element fill, Element outline) {
        m_brushes[fill].current = m_brushes[fill].pressed;
        m_brushes[outline].current = m_brushes[outline].pressed;
    };
    switch (m_selection) {
    case LeftOrTopSelect: press(LeftFill, LeftOutline); break;
    case RightOrBottomSelect: press(RightFill, RightOutline); break;
    case BackgroundSlideSelect: press(BandFill, BandOutline); break;
    case NotSelect: allBrushesNormal(); break;
    }
    emit SliderPress();
    update();
}

void DoubleSlider::updateHover(const QPointF &pos)
{
    // Coinciding handles highlight the one used last, the one painted on top. With no handle used
    // yet, the brushes stay as they are.
    if (handlesCoincide() && onHandle(m_firstHandle, pos)) {
        if (m_lastSelected == LeftOrTopSelect)
            highlight(LeftFill, LeftOutline, false);
        else if (m_lastSelected == RightOrBottomSelect)
            highlight(RightFill, RightOutline, false);
    } else if (onHandle(m_firstHandle, pos)) {
        highlight(LeftFill, LeftOutline, false);
    } else if (onHandle(m_secondHandle, pos)) {
        highlight(RightFill, RightOutline, false);
    } else if (onBand(pos)) {
        highlight(BandFill, BandOutline, false);
    } else if (!m_pressed) {
        allBrushesNormal();
    }
}

void DoubleSlider::drag(const QPointF &pos)
{
    // With no travel (the slider exactly as long as a handle) a position has no value: dividing
    // by it would hand NaN to the owner, so nothing moves.
    if (m_minimum == m_maximum || travel() <= 0 || m_selection == NotSelect)
        return;
    const bool hor = horizontal();
    // Delta since the previous press or move event, along the slider's axis only.
    const double d = hor ? pos.x() - m_lastPos.x() : pos.y() - m_lastPos.y();
    const double extent = hor ? width() : height();
    // Work on the handles' leading coordinate and length along the slider's axis.
    auto lead = [hor](const QRectF &r) { return hor ? r.left() : r.top(); };
    auto trail = [hor](const QRectF &r) { return hor ? r.right() : r.bottom(); };
    auto length = [hor](const QRectF &r) { return hor ? r.width() : r.height(); };
    auto moveTo = [hor](QRectF &r, double at) {
        if (hor)
            r.moveLeft(at);
        else
            r.moveTop(at);
    };
    QRectF &first = m_firstHandle;
    QRectF &second = m_secondHandle;
    switch (m_selection) {
    case LeftOrTopSelect: {
        const double candidate = lead(first) + d;
        // The first handle may move up to, but not past, the second. For example, first at 30,
        // second at 40, width 12 and d=+15 give 57, which is not below 52, so the first handle
        // snaps to 40.
        if (candidate < 0)
            moveTo(first, 0);
        else if (trail(first) + d < trail(second))
            moveTo(first, candidate);
        else
            moveTo(first, trail(second) - length(first)); // stops covering the second handle
        first.setSize(QSizeF(m_slideWidth, m_slideHeight));
        break;
    }
    case RightOrBottomSelect:
        // The second handle stays inside the widget and never goes before the first handle.
        if (trail(second) + d > extent)
            moveTo(second, extent - length(second));
        else if (lead(second) + d > lead(first))
            moveTo(second, lead(second) + d);
        else
            moveTo(second, lead(first));
        second.setSize(QSizeF(int(m_slideWidth), int(m_slideHeight)));
        break;
    case BackgroundSlideSelect:
        // Moving back, the first handle clamps at 0 and the second follows at the stored span. For
        // example, span 42, first at 10, d=-15: first goes to 0 and second to 30.
        if (d < 0) {
            moveTo(first, qMax(0.0, lead(first) + d));
            moveTo(second, lead(first) + m_span - length(second));
        } else if (d > 0) {
            // Moving forward, the second handle clamps at the far edge and the first follows at
            // span behind it.
            if (trail(second) + d > extent)
                moveTo(second, extent - length(second));
            else
                moveTo(second, lead(second) + d);
            moveTo(first, trail(second) - m_span);
        }
        break;
    case NotSelect:
        break;
    }
    layoutBand();
    // Values come from the leading edges. paintEvent then relays the handles from these values,
    // which gives the same positions back.
    const double firstValue = positionToValue(lead(first));
    const double secondValue = positionToValue(lead(second));
    // Emitted only on a real change, so a clamped drag that does not move anything stays quiet.
    if (firstValue != m_first || secondValue != m_second) {
        m_first = firstValue;
        m_second = secondValue;
        emit UpdateFirstSeconded(m_first, m_second);
    }
}

void DoubleSlider::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->localPos();
    // Hover changes only while nothing is grabbed, so a drag keeps its pressed look.
    if (m_selection == NotSelect)
        updateHover(pos);
    drag(pos);
    // Updated after the drag, so each event moves by its own delta only.
    m_lastPos = pos;
    update();
}

void DoubleSlider::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    // Cleared before the call below, so that call only updates hover and its drag returns at once.
    // m_lastSelected is kept.
    m_selection = NotSelect;
    allBrushesNormal();
    mouseMoveEvent(event); // brings back the hover highlight under the pointer
    emit SliderRelease();
    update();
}

void DoubleSlider::enterEvent(QEvent *)
{
}

void DoubleSlider::leaveEvent(QEvent *)
{
    allBrushesNormal();
    update();
}

void DoubleSlider::resizeEvent(QResizeEvent *)
{
    // Layout needs no work here, because paintEvent rebuilds every rect.
    update();
}

// --- painting ---------------------------------------------------------------------------------

void DoubleSlider::drawHandle(QPainter &painter, const QRectF &rect, Element fill, Element outline,
                              double outlineWidth)
{
    // Moved inward so that the outline stays visible at the widget's edges.
    const double b = qMax(m_slideLeftBorderWidth, m_slideRightBorderWidth);
    QRectF r = rect;
    // Shifts the handle by the wider border when it lies within that distance of an edge. For
    // example, b=2 and left 0 move it to 2.
    if (b >= r.left())
        r.translate(b, 0);
    if (r.right() + b >= width() - 1)
        r.translate(-b, 0);
    if (b >= r.top())
        r.translate(0, b);
    if (r.bottom() + b >= height() - 1)
        r.translate(0, -b);
    drawElement(painter, r, fill, outline, outlineWidth, m_slideRadius);
}

// One rounded element: filled with its current brush, outlined with a pen of its outline brush.
void DoubleSlider::drawElement(QPainter &painter, const QRectF &rect, Element fill, Element outline,
                               double outlineWidth, int radius)
{
    // Save and restore keep this element's pen and brush from reaching the next element.
    painter.save();
    QPen pen = painter.pen();
    pen.setWidthF(outlineWidth);
    pen.setBrush(m_brushes[outline].current);
    painter.setPen(m_brushes[outline].current.style() == Qt::NoBrush ? QPen(Qt::NoPen) : pen);
    painter.setBrush(m_brushes[fill].current);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void DoubleSlider::paintEvent(QPaintEvent *)
{
    // Rebuilding the rects from the values each time picks up resizes and value or size changes.
    layoutGroove();
    layoutHandles();
    layoutBand();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawElement(painter, m_groove, GrooveFill, GrooveOutline, m_backgroundRectBorderWidth, m_backgroundRadius);
    drawElement(painter, m_band, BandFill, BandOutline, m_backgroundSlideRectBorderWidth, m_backgroundRadius);
    // The handle used last lies on top.
    if (m_lastSelected == LeftOrTopSelect) {
        drawHandle(painter, m_secondHandle, RightFill, RightOutline, m_slideRightBorderWidth);
        drawHandle(painter, m_firstHandle, LeftFill, LeftOutline, m_slideLeftBorderWidth);
    } else {
        drawHandle(painter, m_firstHandle, LeftFill, LeftOutline, m_slideLeftBorderWidth);
        drawHandle(painter, m_secondHandle, RightFill, RightOutline, m_slideRightBorderWidth);
    }
}
