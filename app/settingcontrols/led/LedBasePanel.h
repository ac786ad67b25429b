#pragma once
// The illumination LEDs of a fixed-mount scanner as a clickable picture of the device front:
// clicking an LED area switches that LED, lit LEDs are drawn from a second picture, and the
// states map to the option value of the device's LED setting (and back). One subclass per model
// supplies the pictures (":/res/led/…", drawn at build time) and the hit areas; some change the
// value rule. createLedPanel picks the model. Hosts: the LED control and the library page's LED
// popup. GUI thread.

#include <QImage>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <QWidget>

class QPainter;

// The hit area of one LED that covers one or two regions of the picture.
struct LedHitGroup
{
    QRect picture[2];
    QRect display[2];
    int count = 1; // rectangles in use
};
LedHitGroup makeLedHitGroup(const QRect &first, const QRect &second);

class LedBasePanel : public QWidget
{
    Q_OBJECT
public:
    explicit LedBasePanel(QWidget *parent = nullptr);
    ~LedBasePanel() override;

    // The panel's own operations, in this order; models replace some of them.
    // Loads the pictures and sets the panel height, picture size, LED count and hit areas.
    virtual void initPanel() = 0;
    virtual int panelHeight() const;
    // Switches every LED; the base keeps LED 0 on when "all off" is not an allowed value.
    virtual void selectAll(bool on);
    virtual bool isAllSelected() const;
    // The option value of the states; the base rule is (mask − 1) mod 16 (no LED lit: 15).
    virtual int value() const;
    // States from an option value, repainted, without a report.
    virtual void setValue(int value);
    virtual void setLedStates(bool led0, bool led1, bool led2, bool led3);
    virtual void updateLayout();
    virtual void notifyChange();
    virtual bool drawPicture(QPainter *painter);

    // The allowed values: each feature (a ZDFeatureInfo) whose key is among allowedKeys, by its
    // key as an integer. Keys that are not integers are left out.
    void setLedOptions(const QVariantList &features, const QStringList &allowedKeys);
    // The width that keeps the picture's aspect ratio at this height (0 for a picture height of 0).
    int scaleValue(int height) const;
    // Picture pixels to widget pixels, each coordinate scaled on its own.
    void scaleRect(const QRect &picture, QRect &display) const;

    // The picture rectangles of one LED (one, or two for a group), for hosts and tests.
    virtual QVector<QRect> ledPictureRects(int index) const;
    bool ledState(int index) const { return index >= 0 && index < kMaxLeds && m_states[index]; }
    int ledCount() const { return m_ledCount; }
    QSize pictureSize() const { return QSize(m_pictureWidth, m_pictureHeight); }
    const QMap<int, QString> &allowedValues() const { return m_allowed; }

    static constexpr int kMaxLeds = 16;

signals:
    void signal_change(int nValue);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // A compiled-in LED picture ("led/<name>.png"); a null image when it does not load.
    static QImage loadPicture(const QString &name);
    // Loads the base and lit pictures and takes the picture size from the base one.
    void loadPictures(const QString &base, const QString &lit);
    void setAreas(const QRect &a0, const QRect &a1, const QRect &a2, const QRect &a3);
    // The bit mask of LEDs 0 … count − 1.
    int bitMask() const;

    QRect m_displayRect;
    int m_pictureWidth = 100;
    int m_pictureHeight = 100;
    int m_panelHeight = 120;
    QRect m_pictureAreas[4];
    QRect m_displayAreas[4];
    bool m_states[kMaxLeds] = {};
    QMap<int, QString> m_allowed;
    int m_ledCount = 0;
    QImage m_base;
    QImage m_lit;
};

// The LED panel of a device: panelType is the device's ILLTYP value-range entry as a number (−1
// when it is none), lowerCaseModel its product name in lower case. *showSelectAll says whether a
// select-all box belongs to it. A new panel without parent, not initialised.
LedBasePanel *createLedPanel(int panelType, const QString &lowerCaseModel, bool *showSelectAll);

// The option keys of `options` (an option list) that `limit` allows, asked on the ranges
// themselves so a limit such as 0-4294967295 works. An empty or unreadable limit allows every
// key when emptyAllowsAll, else none.
QStringList allowedLedKeys(const QString &options, const QString &limit, bool emptyAllowsAll);
