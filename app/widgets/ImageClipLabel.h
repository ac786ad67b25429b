#pragma once
// Shows one image (given as encoded bytes) scaled to fit and centred, draws a clip rectangle over
// it that the user can drag inside the image, and can pick one image point with the mouse (pick
// mode). A floating widget (a tool strip) can be kept centred near the label's bottom.
// GUI thread only.

#include <QLabel>
#include <QPen>
#include <QPixmap>
#include <QPointer>

class ImageClipLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ImageClipLabel(QWidget *parent = nullptr);
    ~ImageClipLabel() override;

    // `clipRect` in image pixels; an empty rectangle for none. Bytes that do not decode leave
    // no image: nothing is shown and the mouse does nothing.
    void setImage(const QByteArray &imageData, const QRect &clipRect);
    // While on, the image is outlined and the next press inside it picks a point.
    void setClickMode(bool on);
    bool clickMode() const { return m_pickMode; }
    void setFloatingWidget(QWidget *widget);
    void setOutlineVisible(bool visible);
    void setPen(const QPen &pen);
    void setEditable(bool editable) { m_editable = editable; }

    // For the owners' own drawing and tests: where the image and the clip lie in the label.
    QRect imageRect() const { return m_imageRect; }
    QRect clipRect() const { return m_clipRect; }
    double scale() const { return m_scale; }

    QByteArray imageData;
    QPixmap sourcePixmap;

signals:
    void clipImageChanged();
    void mouseClick(const QPoint &pt);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum Zone { Outside, Inside, RightMiddle, BottomRight, BottomMiddle, BottomLeft, LeftMiddle, TopLeft,
                TopMiddle, TopRight };
    void layoutImage();
    void placeFloatingWidget();
    Zone hitTest(const QPoint &p) const;

    QPixmap m_scaled;
    bool m_outlineVisible = true;
    QPen m_pen{Qt::green, 2};
    bool m_editable = true;
    QRect m_imageRect;
    QRect m_clipRect;
    QRect m_clipInImage;
    double m_scale = 1.0;
    bool m_pressed = false;
    bool m_dragging = false;
    Zone m_zone = Outside;
    QPoint m_lastPos;
    QPoint m_currentPos;
    int m_handleSize = 8;
    QPointer<QWidget> m_floating;
    bool m_pickMode = false;
};
