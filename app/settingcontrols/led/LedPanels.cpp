/*
 * Each model's initPanel sets the panel height, LED count, base and lit picture names and the hit
 * areas in picture pixels, and some models also override the value rule. The bit-mask family maps
 * LED i to bit i in both directions. LedTrovikD_1Panel does the same for ten LEDs but keeps its
 * own group hit areas, layout and drawing, and its clicks and select-all keep the outer eight and
 * the inner two apart. LedIlvashPanel keeps four two-rectangle groups and one red-or-blue flag
 * shared by LEDs 0 and 2, which value() and setValue() encode in separate bits. No setValue
 * override here calls notifyChange.
 */
#include "settingcontrols/led/LedPanels.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <iterator>

// ---- base rule

void LedTrovikAPanel::initPanel()
{
    m_panelHeight = 120;
    m_ledCount = 4;
    loadPictures(QStringLiteral("led/TrovikAsrc.png"), QStringLiteral("led/TrovikARed.png"));
    // The four rectangles are QRect(x, y, width, height) in picture pixels, taken by setAreas as
    // the areas of LEDs 0 to 3 in argument order.
    setAreas({130, 20, 240, 80}, {130, 200, 240, 50}, {372, 40, 98, 200}, {30, 40, 98, 200});
}

void LedTrovikCPanel::initPanel()
{
    m_panelHeight = 120;
    m_ledCount = 4;
    loadPictures(QStringLiteral("led/TrovikCsrc.png"), QStringLiteral("led/TrovikCRed.png"));
    setAreas({100, 48, 80, 76}, {320, 164, 80, 76}, {100, 164, 80, 76}, {320, 48, 80, 76});
}

void LedDefaultPanel::initPanel()
{
    m_panelHeight = 140;
    m_ledCount = 4;
    loadPictures(QStringLiteral("led/Oradin_white0.png"), QStringLiteral("led/Oradin_white1.png"));
    // The Oradin pictures, with the two right-hand areas in the other order.
    setAreas({80, 210, 100, 70}, {80, 60, 100, 70}, {320, 60, 80, 70}, {320, 210, 80, 70});
}

// ---- bit mask

void LedTrovikD_0Panel::initPanel()
{
    m_panelHeight = 260;
    m_ledCount = 4;
    loadPictures(QStringLiteral("led/TrovikDsrc_1.png"), QStringLiteral("led/TrovikDRed_1.png"));
    setAreas({130, 110, 240, 60}, {90, 190, 320, 70}, {90, 440, 320, 60}, {130, 520, 240, 60});
}

// This override ignores the allowed values, so it can also switch every LED off. It reports only
// when at least one state actually changed.
void LedTrovikD_0Panel::selectAll(bool on)
{
    bool changed = false;
    for (int i = 0; i < m_ledCount && i < kMaxLeds; ++i) {
        changed = changed || m_states[i] != on;
        m_states[i] = on;
    }
    if (changed) {
        update();
        notifyChange();
    }
}

int LedTrovikD_0Panel::value() const
{
    // Example: LEDs 0 and 2 lit give 1 + 4 = 5, all four give 15, and none gives 0.
    return bitMask();
}

void LedTrovikD_0Panel::setValue(int value)
{
    // Bits at or above the LED count are ignored. With four LEDs, 21 (bits 0, 2 and 4) lights LEDs
    // 0 and 2.
    for (int i = 0; i < m_ledCount && i < kMaxLeds; ++i)
        m_states[i] = (value >> i) & 1;
    update();
}

void LedTrovikD_2Panel::initPanel()
{
    m_panelHeight = 260;
    m_ledCount = 4;
    loadPictures(QStringLiteral("led/TrovikDsrc_2.png"), QStringLiteral("led/TrovikDRed_2.png"));
    setAreas({120, 100, 250, 80}, {80, 180, 340, 90}, {80, 420, 340, 80}, {120, 510, 250, 90});
}

void LedTrovikFPanel::initPanel()
{
    m_panelHeight = 260;
    m_ledCount = 4;
    loadPictures(QStringLiteral("led/Trovikfsrc.png"), QStringLiteral("led/Trovikfwhite.png"));
    setAreas({370, 150, 62, 200}, {150, 66, 190, 44}, {68, 150, 62, 200}, {150, 400, 190, 44});
}

void LedTrovikFRedPanel::initPanel()
{
    m_panelHeight = 260;
    m_ledCount = 4;
    loadPictures(QStringLiteral("led/Trovikfsrc.png"), QStringLiteral("led/TrovikfRed.png"));
    setAreas({370, 150, 62, 200}, {150, 66, 190, 44}, {68, 150, 62, 200}, {150, 400, 190, 44});
}

void LedTrovikEPanel::initPanel()
{
    m_panelHeight = 260;
    m_ledCount = 4;
    loadPictures(QStringLiteral("led/TrovikEsrc.png"), QStringLiteral("led/TrovikERed.png"));
    setAreas({172, 70, 158, 50}, {172, 400, 158, 40}, {78, 78, 46, 286}, {380, 78, 40, 286});
}

void LedOradin_3Panel::initPanel()
{
    m_panelHeight = 140;
    m_ledCount = 4;
    loadPictures(QStringLiteral("led/Oradin_white0.png"), QStringLiteral("led/Oradin_white1.png"));
    setAreas({80, 210, 100, 70}, {80, 60, 100, 70}, {320, 210, 80, 70}, {320, 60, 80, 70});
}

void LedOradin_4Panel::initPanel()
{
    m_panelHeight = 140;
    m_ledCount = 4;
    loadPictures(QStringLiteral("led/Oradin_red0.png"), QStringLiteral("led/Oradin_red1.png"));
    setAreas({80, 210, 100, 70}, {80, 60, 100, 70}, {320, 210, 80, 70}, {320, 60, 80, 70});
}

// ---- ten LEDs in groups

void LedTrovikD_1Panel::initPanel()
{
    m_panelHeight = 260;
    m_ledCount = 10;
    loadPictures(QStringLiteral("led/TrovikDsrc.png"), QStringLiteral("led/TrovikDRed.png"));
    auto one = [](const QRect &r) {
        LedHitGroup g;
        g.picture[0] = r;
        return g;
    };
    // Group i is LED i: groups 0 to 7 are the outer eight and groups 8 and 9 the inner two. Every
    // override in this class works from m_groups rather than the base areas.
    m_groups = {one({94, 60, 306, 50}),
                one({404, 112, 46, 468}),
                one({94, 580, 306, 88}),
                one({50, 112, 42, 468}),
                makeLedHitGroup({106, 124, 134, 98}, {192, 222, 30, 32}),
                makeLedHitGroup({260, 124, 134, 98}, {276, 222, 34, 32}),
                makeLedHitGroup({260, 470, 134, 96}, {276, 436, 34, 34}),
                makeLedHitGroup({106, 470, 134, 96}, {192, 436, 30, 34}),
                makeLedHitGroup({110, 230, 58, 54}, {336, 230, 54, 54}),
                makeLedHitGroup({110, 400, 58, 56}, {336, 400, 54, 56})};
}

void LedTrovikD_1Panel::selectAll(bool on)
{
    bool changed = false;
    for (int i = 0; i < 10; ++i) {
        // LEDs 8 and 9 go off even when on is true, so select-all keeps the exclusion. After
        // selectAll(true) the value is 255.
        const bool state = i < 8 ? on : false;
        changed = changed || m_states[i] != state;
        m_states[i] = state;
    }
    if (changed) {
        update();
        notifyChange();
    }
}

bool LedTrovikD_1Panel::isAllSelected() const
{
    // Either side lit in full counts: both inner LEDs (value 768) or all eight outer ones (value
    // 255).
    if (m_states[8] && m_states[9])
        return true;
    return std::all_of(m_states, m_states + 8, [](bool on) { return on; });
}

int LedTrovikD_1Panel::value() const
{
    return bitMask();
}

void LedTrovikD_1Panel::setValue(int value)
{
    // Ten bits: 255 lights the outer eight and 768 the inner two.
    for (int i = 0; i < m_ledCount && i < kMaxLeds; ++i)
        m_states[i] = (value >> i) & 1;
    update();
}

void LedTrovikD_1Panel::updateLayout()
{
    // This rescales every group rectangle from picture to widget pixels. Hit tests and drawing use
    // the display rectangles, so this has to run after each size change.
    m_displayRect = rect();
    for (LedHitGroup &g : m_groups)
        for (int j = 0; j < g.count; ++j)
            scaleRect(g.picture[j], g.display[j]);
}

bool LedTrovikD_1Panel::drawPicture(QPainter *painter)
{
    // Nothing is drawn when either picture failed to load.
    if (m_base.isNull() || m_lit.isNull())
        return false;
    // The base picture fills the widget. Each lit LED copies its own rectangles from the lit
    // picture onto its display rectangles, so unlit areas keep showing the base picture.
    painter->drawImage(m_displayRect, m_base);
    for (int i = 0; i < m_groups.size() && i < kMaxLeds; ++i) {
        if (!m_states[i])
            continue;
        const LedHitGroup &g = m_groups.at(i);
        for (int j = 0; j < g.count; ++j)
            painter->drawImage(g.display[j], m_lit, g.picture[j]);
    }
    return true;
}

QVector<QRect> LedTrovikD_1Panel::ledPictureRects(int index) const
{
    if (index < 0 || index >= m_groups.size())
        return {};
    const LedHitGroup &g = m_groups.at(index);
    return QVector<QRect>(g.picture, g.picture + g.count);
}

void LedTrovikD_1Panel::mousePressEvent(QMouseEvent *event)
{
    int hit = -1;
    // The outer loop stops at the first group that has a hit, so where rectangles overlap the
    // group with the lower index wins.
    for (int i = 0; i < m_groups.size() && i < kMaxLeds && hit < 0; ++i)
        for (int j = 0; j < m_groups.at(i).count; ++j)
            if (m_groups.at(i).display[j].contains(event->pos()))
                hit = i;
    // A click outside every group changes nothing and reports nothing.
    if (hit < 0)
        return;
    m_states[hit] = !m_states[hit];
    // The outer eight and the inner two never light together.
    if (m_states[hit]) {
        if (hit >= 8)
            std::fill(m_states, m_states + 8, false);
        else
            m_states[8] = m_states[9] = false;
    }
    update();
    notifyChange();
}

// ---- red or blue

void LedIlvashPanel::initPanel()
{
    m_panelHeight = 260;
    m_ledCount = 4;
    // The picture size comes from the red picture. If that picture fails to load, the 100 × 100
    // defaults (or a size set earlier) stay.
    m_ilvashBase = loadPicture(QStringLiteral("led/Ilvashsrc.png"));
    m_ilvashRed = loadPicture(QStringLiteral("led/IlvashRed.png"));
    m_ilvashBlue = loadPicture(QStringLiteral("led/IlvashBlue.png"));
    if (!m_ilvashRed.isNull()) {
        m_pictureWidth = m_ilvashRed.width();
        m_pictureHeight = m_ilvashRed.height();
    }
    // Every group has two rectangles, and group i is LED i.
    m_groups = {makeLedHitGroup({40, 60, 100, 100}, {246, 60, 100, 100}),
                makeLedHitGroup({40, 186, 66, 80}, {292, 186, 66, 80}),
                makeLedHitGroup({40, 280, 94, 90}, {265, 280, 94, 90}),
                makeLedHitGroup({40, 376, 320, 100}, {140, 314, 120, 64})};
}

int LedIlvashPanel::value() const
{
    // A lit LED 1 or 3 outweighs the colour LEDs and yields a single bit. Otherwise LED 0 adds 1
    // (blue) or 2 (red) and LED 2 adds 8 (blue) or 16 (red). Example: both lit blue gives 1 + 8 =
    // 9, both red gives 18.
    if (m_states[1])
        return 4;
    if (m_states[3])
        return 32;
    return (m_states[0] ? (m_blue ? 1 : 2) : 0) + (m_states[2] ? (m_blue ? 8 : 16) : 0);
}

void LedIlvashPanel::setValue(int value)
{
    // Zero clears all sixteen states and resets the colour to red.
    if (value == 0) {
        std::fill(std::begin(m_states), std::end(m_states), false);
        m_blue = false;
        // Repainted as for every other value, so the panel never keeps showing lit LEDs.
        update();
        return;
    }
    auto alone = [this](int led) {
        std::fill(m_states, m_states + 4, false);
        m_states[led] = true;
        m_blue = false;
    };
    auto colour = [this](int led, bool blue) {
        m_states[led] = true;
        m_states[1] = m_states[3] = false;
        m_blue = blue;
    };
    // Bits apply from low to high, and later ones win. alone() clears all four LEDs; colour()
    // clears LEDs 1 and 3 and sets the shared colour. Example: 17 lights LED 0 blue, then bit 16
    // lights LED 2 red and turns the shared colour red, so value() then returns 18. With 36, only
    // LED 3 ends up lit.
    if (value & 1)
        colour(0, true);
    if (value & 2)
        colour(0, false);
    if (value & 4)
        alone(1);
    if (value & 8)
        colour(2, true);
    if (value & 16)
        colour(2, false);
    if (value & 32)
        alone(3);
    update();
}

void LedIlvashPanel::updateLayout()
{
    m_displayRect = rect();
    for (LedHitGroup &g : m_groups)
        for (int j = 0; j < g.count; ++j)
            scaleRect(g.picture[j], g.display[j]);
}

bool LedIlvashPanel::drawPicture(QPainter *painter)
{
    // All three pictures are needed; if any is missing, nothing is drawn.
    if (m_ilvashBase.isNull() || m_ilvashRed.isNull() || m_ilvashBlue.isNull())
        return false;
    painter->drawImage(m_displayRect, m_ilvashBase);
    // One lit picture serves all LEDs. Every path in this class that lights LED 1 or 3 also sets
    // the colour to red, so those two LEDs are drawn from the red picture.
    const QImage &lit = m_blue ? m_ilvashBlue : m_ilvashRed;
    for (int i = 0; i < m_groups.size(); ++i) {
        if (!m_states[i])
            continue;
        const LedHitGroup &g = m_groups.at(i);
        for (int j = 0; j < g.count; ++j)
            painter->drawImage(g.display[j], lit, g.picture[j]);
    }
    return true;
}

QVector<QRect> LedIlvashPanel::ledPictureRects(int index) const
{
    if (index < 0 || index >= m_groups.size())
        return {};
    const LedHitGroup &g = m_groups.at(index);
    return QVector<QRect>(g.picture, g.picture + g.count);
}

void LedIlvashPanel::cycleColourLed(int index)
{
    m_states[1] = m_states[3] = false;
    // The colour is shared, so turning a lit red LED blue also turns the other lit colour LED
    // blue. Lighting an unlit LED turns both red. Example: LED 0 blue and LED 2 off; a click on
    // LED 2 leaves both red, value 18. Switching a blue LED off leaves the colour blue.
    if (m_states[index]) {
        if (m_blue)
            m_states[index] = false;
        else
            m_blue = true;
    } else {
        m_states[index] = true;
        m_blue = false;
    }
}

void LedIlvashPanel::mousePressEvent(QMouseEvent *event)
{
    auto hits = [&](int i) {
        const LedHitGroup &g = m_groups.at(i);
        for (int j = 0; j < g.count; ++j)
            if (g.display[j].contains(event->pos()))
                return true;
        return false;
    };
    // Hit tests need the four groups made by initPanel. Without them a click changes nothing but
    // still reports.
    if (m_groups.size() == 4) {
        // Groups are tested in the order 0, then 1 or 3, then 2, so where rectangles overlap the
        // earlier group wins.
        if (hits(0)) {
            cycleColourLed(0);
        } else if (hits(1) || hits(3)) {
            // LED 1 or 3 toggles on its own: switching it on or off clears every other LED and
            // resets the colour to red.
            const int led = hits(1) ? 1 : 3;
            const bool on = !m_states[led];
            std::fill(m_states, m_states + 4, false);
            m_states[led] = on;
            m_blue = false;
        } else if (hits(2)) {
            cycleColourLed(2);
        }
    }
    // Also a click beside every group reports the value.
    update();
    notifyChange();
}
