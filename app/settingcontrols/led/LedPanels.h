#pragma once
// The LED panels of the scanner models: their pictures, hit areas and value rules.
// - Base rule (LedTrovikAPanel, LedTrovikCPanel, LedDefaultPanel): value (mask − 1) mod 16;
//   clicks and select-all respect the allowed values.
// - Bit mask (LedTrovikD_0Panel and the panels derived from it): value = the mask of lit LEDs.
// - LedTrovikD_1Panel: ten LEDs in groups; the outer eight and the inner two exclude each other.
// - LedIlvashPanel: LEDs 0 and 2 light red or blue (one colour for both), LEDs 1 and 3 alone.
// GUI thread.

#include "settingcontrols/led/LedBasePanel.h"

#include <QVector>

class LedTrovikAPanel : public LedBasePanel
{
    Q_OBJECT
public:
    void initPanel() override;
};

class LedTrovikCPanel : public LedBasePanel
{
    Q_OBJECT
public:
    void initPanel() override;
};

class LedDefaultPanel : public LedBasePanel
{
    Q_OBJECT
public:
    void initPanel() override;
};

class LedTrovikD_0Panel : public LedBasePanel
{
    Q_OBJECT
public:
    void initPanel() override;
    void selectAll(bool on) override;
    int value() const override;
    void setValue(int value) override;
};

class LedTrovikD_2Panel : public LedTrovikD_0Panel
{
    Q_OBJECT
public:
    void initPanel() override;
};

class LedTrovikFPanel : public LedTrovikD_0Panel
{
    Q_OBJECT
public:
    void initPanel() override;
};

class LedTrovikFRedPanel : public LedTrovikD_0Panel
{
    Q_OBJECT
public:
    void initPanel() override;
};

class LedTrovikEPanel : public LedTrovikD_0Panel
{
    Q_OBJECT
public:
    void initPanel() override;
};

class LedOradin_3Panel : public LedTrovikD_0Panel
{
    Q_OBJECT
public:
    void initPanel() override;
};

class LedOradin_4Panel : public LedTrovikD_0Panel
{
    Q_OBJECT
public:
    void initPanel() override;
};

class LedTrovikD_1Panel : public LedBasePanel
{
    Q_OBJECT
public:
    void initPanel() override;
    void selectAll(bool on) override;
    bool isAllSelected() const override;
    int value() const override;
    void setValue(int value) override;
    void updateLayout() override;
    bool drawPicture(QPainter *painter) override;
    QVector<QRect> ledPictureRects(int index) const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QVector<LedHitGroup> m_groups;
};

class LedIlvashPanel : public LedBasePanel
{
    Q_OBJECT
public:
    void initPanel() override;
    int value() const override;
    void setValue(int value) override;
    void updateLayout() override;
    bool drawPicture(QPainter *painter) override;
    QVector<QRect> ledPictureRects(int index) const override;
    bool isBlue() const { return m_blue; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    // LED 0 or 2: off → red → blue → off, with LEDs 1 and 3 switched off.
    void cycleColourLed(int index);

    QImage m_ilvashBase;
    QImage m_ilvashRed;
    QImage m_ilvashBlue;
    bool m_blue = false;
    QVector<LedHitGroup> m_groups;
};
