#pragma once
// The point, size and line controls: "Point"/"DoublePoint" (x,y), "Size"/"DoubleSize" (w,h)
// and "Line" (x1,y1|x2,y2). ZDPointPrivate is their shared editor: two labelled spin boxes whose
// setters block the boxes' signals, so only user edits emit valueChanged. GUI thread only.

#include "controls/ZDControlBase.h"

#include <QWidget>

class QAbstractSpinBox;

class ZDPointPrivate : public QWidget
{
    Q_OBJECT
public:
    explicit ZDPointPrivate(bool isDouble, QWidget *parent = nullptr);

    void setMaximum(const QString &x, const QString &y);
    void setMinimum(const QString &x, const QString &y);
    // "x,y" sets each axis, any other text both.
    void setMaximum(const QString &text);
    void setMinimum(const QString &text);
    void setSingleStep(const QString &step);
    void setAxisLabels(const QString &x, const QString &y);
    void setValue(const QString &x, const QString &y);
    // Only an "x,y" text of exactly two parts is taken.
    void setValue(const QString &text);
    QString value() const;

signals:
    void valueChanged();

private:
    void setupUi();
    // Calls f(box, text) for both boxes; texts are converted by the box's number type.
    void setBoth(const QString &x, const QString &y, void (*apply)(QAbstractSpinBox *, const QString &));

    bool m_isDouble = false;
    QAbstractSpinBox *m_x = nullptr;
    QAbstractSpinBox *m_y = nullptr;
};

class ZDPoint : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

protected:
    virtual bool isDouble() const { return false; }
    virtual bool isSize() const { return false; }

private:
    ZDPointPrivate *m_point = nullptr;
    QWidget *m_container = nullptr;
};

class ZDDoublePoint : public ZDPoint
{
    Q_OBJECT
public:
    using ZDPoint::ZDPoint;

protected:
    bool isDouble() const override { return true; }
};

class ZDSize : public ZDPoint
{
    Q_OBJECT
public:
    using ZDPoint::ZDPoint;

protected:
    bool isSize() const override { return true; }
};

class ZDDoubleSize : public ZDPoint
{
    Q_OBJECT
public:
    using ZDPoint::ZDPoint;

protected:
    bool isDouble() const override { return true; }
    bool isSize() const override { return true; }
};

class ZDLine : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    ZDPointPrivate *m_start = nullptr;
    ZDPointPrivate *m_end = nullptr;
    QWidget *m_container = nullptr;
};
