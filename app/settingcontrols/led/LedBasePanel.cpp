/*
 * Provides the base of the LED panels: a base picture over which each lit LED's area is drawn from
 * a second, lit picture, with a click on an area toggling that LED. The first four LEDs map to a
 * number from 0 to 15 (their bit mask minus one, taken mod 16), and a click or select-all that
 * would produce a number missing from the allowed feature keys is refused or corrected. Areas are
 * given in picture pixels and scaled to the widget on every paint. createLedPanel chooses the
 * subclass from the lower-case model name or the panel type, and allowedLedKeys filters a feature
 * list by a range limit.
 */
#include "settingcontrols/led/LedBasePanel.h"

#include "settingcontrols/led/LedPanels.h"

#include "base/ZDConfig.h"
#include "controls/ZDPropertyText.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <iterator>

// Outside any namespace, as the resource initialiser's declaration requires.
static bool registerLedPictures()
{
    Q_INIT_RESOURCE(morvane_led);
    return true;
}

static void initLedPictures()
{
    // The static local runs the registration once, when the first panel is created, however many
    // panels follow.
    static const bool done = registerLedPictures();
    Q_UNUSED(done)
}

LedHitGroup makeLedHitGroup(const QRect &first, const QRect &second)
{
    LedHitGroup group;
    group.picture[0] = first;
    group.picture[1] = second;
    group.count = 2;
    return group;
}

LedBasePanel::LedBasePanel(QWidget *parent)
    : QWidget(parent)
{
    initLedPictures();
}

LedBasePanel::~LedBasePanel() = default;

int LedBasePanel::panelHeight() const
{
    return m_panelHeight;
}

void LedBasePanel::selectAll(bool on)
{
    // The states are copied first so that a change is reported only when something actually
    // differs.
    bool before[kMaxLeds];
    std::copy(std::begin(m_states), std::end(m_states), before);
    for (int i = 1; i < m_ledCount && i < kMaxLeds; ++i)
        m_states[i] = on;
    // LED 0 is set on its own after the loop, so it is set even when m_ledCount is 0 or 1.
    m_states[0] = on;
    // A device that does not accept "all off" keeps LED 0 lit.
    if (!on && !m_allowed.contains(value()))
        m_states[0] = true;
    if (!std::equal(std::begin(m_states), std::end(m_states), before)) {
        update();
        notifyChange();
    }
}

bool LedBasePanel::isAllSelected() const
{
    for (int i = 0; i < m_ledCount && i < kMaxLeds; ++i)
        if (!m_states[i])
            return false;
    return true;
}

// Unlike value, this covers every LED up to kMaxLeds, with bit i for LED i.
int LedBasePanel::bitMask() const
{
    int mask = 0;
    for (int i = 0; i < m_ledCount && i < kMaxLeds; ++i)
        if (m_states[i])
            mask |= 1 << i;
    return mask;
}

int LedBasePanel::value() const
{
    int mask = 0;
    // Only LEDs 0 to 3 count: LEDs 0 and 2 lit give mask 5 and value 4, and all four lit give 14.
    for (int i = 0; i < 4; ++i)
        if (m_states[i])
            mask |= 1 << i;
    // The mathematical remainder: no LED lit is 15, where C++'s % would give −1.
    return ((mask - 1) % 16 + 16) % 16;
}

void LedBasePanel::setValue(int value)
{
    // This is the reverse of value: 4 becomes mask 5, lighting LEDs 0 and 2, and 15 becomes mask
    // 16, leaving all four off; an out-of-range value keeps the states but still repaints.
    if (value >= 0 && value <= 15) {
        const int mask = value + 1;
        for (int i = 0; i < 4; ++i)
            m_states[i] = (mask >> i) & 1;
    }
    update();
}

void LedBasePanel::setLedStates(bool led0, bool led1, bool led2, bool led3)
{
    // Sets the states with no check against the allowed values and without emitting signal_change.
    m_states[0] = led0;
    m_states[1] = led1;
    m_states[2] = led2;
    m_states[3] = led3;
    update();
}

void LedBasePanel::updateLayout()
{
    // Recomputed on every paint from the widget's current rect.
    m_displayRect = rect();
    for (int i = 0; i < m_ledCount && i < 4; ++i)
        scaleRect(m_pictureAreas[i], m_displayAreas[i]);
}

void LedBasePanel::notifyChange()
{
    emit signal_change(value());
}

bool LedBasePanel::drawPicture(QPainter *painter)
{
    // Both pictures are needed; otherwise paintEvent falls back to plain boxes.
    if (m_base.isNull() || m_lit.isNull())
        return false;
    painter->drawImage(m_displayRect, m_base);
    for (int i = 0; i < m_ledCount && i < 4; ++i)
        if (m_states[i])
            painter->drawImage(m_displayAreas[i], m_lit, m_pictureAreas[i]);
    return true;
}

void LedBasePanel::setLedOptions(const QVariantList &features, const QStringList &allowedKeys)
{
    m_allowed.clear();
    // Only features whose key is in allowedKeys become allowed values, and the first entry for a
    // given key wins.
    for (const QVariant &v : features) {
        const ZDFeatureInfo feature = v.value<ZDFeatureInfo>();
        if (!allowedKeys.contains(feature.key))
            continue;
        bool ok = false;
        const int key = feature.key.toInt(&ok);
        // A key beyond int would otherwise read as 0 and allow a value the device never named.
        if (ok && !m_allowed.contains(key))
            m_allowed.insert(key, feature.value.toString());
    }
}

int LedBasePanel::scaleValue(int height) const
{
    if (m_pictureHeight == 0)
        return 0;
    // Gives the width that keeps the picture's aspect ratio at a given height: a 400×200 picture
    // at height 100 gives 200. The 64-bit product keeps large sizes from overflowing.
    return int(qint64(height) * m_pictureWidth / m_pictureHeight);
}

void LedBasePanel::scaleRect(const QRect &picture, QRect &display) const
{
    // Without a base picture size, the areas are used unscaled.
    if (m_pictureWidth == 0 || m_pictureHeight == 0) {
        display = picture;
        return;
    }
    const qint64 w = m_displayRect.width();
    const qint64 h = m_displayRect.height();
    // Each edge is scaled on its own: with a 400-wide picture shown 200 wide, a left edge of 100
    // becomes 50.
    display.setLeft(int(w * picture.left() / m_pictureWidth));
    display.setRight(int(w * picture.right() / m_pictureWidth));
    display.setTop(int(h * picture.top() / m_pictureHeight));
    display.setBottom(int(h * picture.bottom() / m_pictureHeight));
}

QVector<QRect> LedBasePanel::ledPictureRects(int index) const
{
    // Returns one rect per LED, or an empty vector for an index outside the first four or at or
    // beyond m_ledCount.
    if (index < 0 || index >= m_ledCount || index >= 4)
        return {};
    return {m_pictureAreas[index]};
}

void LedBasePanel::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_ledCount && i < 4; ++i) {
        if (!m_displayAreas[i].contains(event->pos()))
            continue;
        // The first area containing the click is toggled; if the resulting value is not allowed,
        // the toggle is undone with no repaint and no signal.
        m_states[i] = !m_states[i];
        if (!m_allowed.contains(value())) {
            m_states[i] = !m_states[i];
            return;
        }
        update();
        notifyChange();
        return;
    }
}

void LedBasePanel::paintEvent(QPaintEvent *)
{
    updateLayout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (drawPicture(&painter))
        return;
    // Without its pictures the panel still shows where the LEDs are and which are lit.
    painter.fillRect(rect(), QColor(240, 240, 240));
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < m_ledCount && i < 4; ++i) {
        // An LED with no picture area is not drawn.
        if (m_pictureAreas[i].isEmpty())
            continue;
        if (m_states[i]) {
            painter.fillRect(m_displayAreas[i], QColor(255, 0, 0));
        } else {
            painter.setPen(Qt::black);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(m_displayAreas[i]);
        }
    }
}

void LedBasePanel::resizeEvent(QResizeEvent *)
{
    // The layout is rebuilt on every paint, so a resize needs only a repaint.
    update();
}

QImage LedBasePanel::loadPicture(const QString &name)
{
    return QImage(ZDConfig::instance()->imagePath(name, QStringLiteral(":/res/")));
}

void LedBasePanel::loadPictures(const QString &base, const QString &lit)
{
    m_base = loadPicture(base);
    m_lit = loadPicture(lit);
    // Scaling uses the base picture's size; if it fails to load, the previous size stays in place
    // (zero at first, which leaves the areas unscaled).
    if (!m_base.isNull()) {
        m_pictureWidth = m_base.width();
        m_pictureHeight = m_base.height();
    }
}

void LedBasePanel::setAreas(const QRect &a0, const QRect &a1, const QRect &a2, const QRect &a3)
{
    m_pictureAreas[0] = a0;
    m_pictureAreas[1] = a1;
    m_pictureAreas[2] = a2;
    m_pictureAreas[3] = a3;
}

LedBasePanel *createLedPanel(int panelType, const QString &lowerCaseModel, bool *showSelectAll)
{
    bool selectAll = true;
    LedBasePanel *panel = nullptr;
    auto has = [&](const char *word) { return lowerCaseModel.contains(QLatin1String(word)); };
    // Model names are checked before panelType and in this order, so a model containing "trovikc"
    // gets the C panel whatever its type.
    if (has("trovika") || has("trovikb")) {
        panel = new LedTrovikAPanel;
    } else if (has("trovikc") || has("pembrel")) {
        panel = new LedTrovikCPanel;
    } else if (has("trovike")) {
        panel = new LedTrovikEPanel;
    } else {
        switch (panelType) {
        case 0: panel = new LedTrovikD_0Panel; break;
        case 1: panel = new LedTrovikD_1Panel; break;
        case 2: panel = new LedTrovikD_2Panel; break;
        case 3: panel = new LedOradin_3Panel; break;
        case 4: panel = new LedOradin_4Panel; break;
        case 5: panel = new LedTrovikFPanel; break;
        case 6: panel = new LedTrovikFRedPanel; break;
        case 7:
            // Type 7 is the one case that hides select-all.
            panel = new LedIlvashPanel;
            selectAll = false;
            break;
        default:
            // A type outside 0 to 7 falls back on the model name once more.
            if (has("trovikd") || has("quorst"))
                panel = new LedTrovikD_2Panel;
            else
                panel = new LedDefaultPanel;
            break;
        }
    }
    if (showSelectAll)
        *showSelectAll = selectAll;
    return panel;
}

QStringList allowedLedKeys(const QString &options, const QString &limit, bool emptyAllowsAll)
{
    QVariantList list;
    parseFeatureList(options, list);
    const ZDRangeSet allowed = ZDRangeSet::fromLimit(limit);
    QStringList keys;
    // An empty limit yields no keys unless emptyAllowsAll is set, in which case every key in the
    // options list is returned, in list order.
    if (allowed.isEmpty() && !emptyAllowsAll)
        return keys;
    for (const QVariant &v : qAsConst(list)) {
        const QString key = v.value<ZDFeatureInfo>().key;
        if (allowed.isEmpty() || allowed.contains(key))
            keys << key;
    }
    return keys;
}
