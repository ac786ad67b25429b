#pragma once
// Image marks: small objects that the image views draw over camera pictures for decode and
// vision results. A mark takes a rectangle and a data value, keeps a status (1 failed, 2
// passed, else neutral) that chooses its colour, and paints itself. The framework provides the
// text marks "text" (shows the "info" member of JSON data) and "string" (shows plain text data
// as it comes, JSON data by its "info" member); the image views register their own mark types
// in the mark factory, from a static initialiser with ZD_REGISTER_MARK.
// ZDMarkCreator is the registry, ZDMarksMnt the front; both are made on first use without a
// lock (static initialisation and the GUI thread only) and deleted by uninitCoreUiLibrary. The
// marks registered before main stay registered: a registry made again starts with them.
// GUI thread only.

#include "controls/ZDTypeRegistry.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>

class QPainter;

class ZDMarkBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setData(const QRectF &rect, const QVariant &data);
    virtual void paint(QPainter *painter);
    // Red for status 1, green for 2, yellow otherwise.
    virtual QColor color();

    void setStatus(int status) { m_status = status; }
    int status() const { return m_status; }
    bool isUpdated() const { return m_updated; }

protected:
    bool m_updated = false;
    int m_status = 0;
};

class ZDMarkText : public ZDMarkBase
{
    Q_OBJECT
public:
    using ZDMarkBase::ZDMarkBase;

    // The text area is the rectangle shrunk by 10 on every side (it can be empty below 20
    // pixels); JSON data sets the text from its "info" member, other data leaves it.
    void setData(const QRectF &rect, const QVariant &data) override;
    // Nothing while the text is empty. The font's pixel size is a 35th of the area's height
    // (kept as it is below 35 pixels); a text wider than the area is word-wrapped.
    void paint(QPainter *painter) override;

    void setTextFlags(int flags) { m_textFlags = flags; }
    void setTextOption(int option) { m_textOption = option; }
    QRectF textRect() const { return m_rect; }
    QString text() const { return m_text; }
    int textFlags() const { return m_textFlags; }
    int textOption() const { return m_textOption; }

protected:
    QRectF m_rect;
    QString m_text;
    int m_textOption = 16;
    int m_textFlags = Qt::AlignRight | Qt::AlignTop;
};

class ZDMarkString : public ZDMarkText
{
    Q_OBJECT
public:
    using ZDMarkText::ZDMarkText;
    void setData(const QRectF &rect, const QVariant &data) override;
};

// The circle of the given radius around the centre, with a cross of two lines of half-length 4
// on whole pixels (truncated toward zero) in it. The vision result marks
// (visionview/ZDVisionMarkBase.h) draw it.
void drawCircleWithCross(QPainter *painter, const QPointF &centre, double radius);

using ZDMarkCreateFunc = ZDMarkBase *(*)(QObject *parent);
using ZDMarkDestroyFunc = void (*)(ZDMarkBase *mark);

struct ZDMarkRegistration
{
    QString name;
    ZDMarkCreateFunc create = nullptr;
    ZDMarkDestroyFunc destroy = nullptr;
};

class ZDMarkCreator
{
public:
    static ZDMarkCreator *instance();
    static void destroyInstance();
    virtual ~ZDMarkCreator() = default;

    // False for a null type; a type already registered keeps its first entry (true).
    bool registerMark(const QString &type, ZDMarkCreateFunc create, ZDMarkDestroyFunc destroy)
    {
        return m_entries.add(type, ZDMarkRegistration{type, create, destroy});
    }
    // What ZD_REGISTER_MARK calls: registers the mark and remembers it as a static registration.
    static bool registerStaticMark(const QString &type, ZDMarkCreateFunc create, ZDMarkDestroyFunc destroy);
    const ZDMarkRegistration *entry(const QString &type) const { return m_entries.entry(type); }
    QStringList types() const { return m_entries.types(); }

private:
    ZDMarkCreator() = default;
    ZDTypeRegistry<ZDMarkRegistration> m_entries;
    static ZDMarkCreator *s_instance;
};

class ZDMarksMnt
{
public:
    static ZDMarksMnt *instance();
    static void destroyInstance();
    virtual ~ZDMarksMnt() = default;

    // A new mark named objectName with the status set, or null for a null or unregistered
    // type (or when its create function gives none).
    ZDMarkBase *create(const QString &type, const QString &objectName, int status, QObject *parent) const;
    // "text" and "string".
    void registerBuiltinMarks();

private:
    ZDMarksMnt() = default;
    static ZDMarksMnt *s_instance;
};

// The destroy function every mark registration passes.
void destroyMark(ZDMarkBase *mark);

template <typename T>
ZDMarkBase *createMarkOf(QObject *parent)
{
    return new T(parent);
}

// In a mark's own source unit: registers it before main.
#define ZD_REGISTER_MARK(type, Class)                                                   \
    static const bool zdMarkRegistered_##Class = ZDMarkCreator::registerStaticMark( \
        QStringLiteral(type), &createMarkOf<Class>, &destroyMark)
