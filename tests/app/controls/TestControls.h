#pragma once
// Stand-in controls for the framework tests: a line edit control that the tests register under
// the type keys they need, a parent that records the control events it receives, and a host
// window that builds one control of a registered type.

#include "controls/ZDControlBase.h"
#include "controls/ZDControlEvents.h"
#include "controls/ZDControlsMnt.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <functional>

namespace controlstest {

class LineControl : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    ~LineControl() override { delete m_edit; }

    QWidget *widget() override { return m_edit; }
    QVariant value() override { return m_edit ? QVariant(m_edit->text()) : QVariant(); }
    void setWidgetValue(const QVariant &v) override
    {
        ZDControlBase::setWidgetValue(v);
        m_edit->setText(v.toString());
    }
    bool createWidget(QWidget *parent) override
    {
        m_edit = new QLineEdit(parent);
        m_edit->setText(m_item->value.toString()); // the stored value, as the core controls do
        return ZDControlBase::createWidget(parent);
    }
    void setAttribute(const QString &name, const QVariant &value) override { attributesSet.insert(name, value); }
    QLineEdit *edit() const { return m_edit; }
    QVariantMap attributesSet; // what setAttribute was given, by name

private:
    QPointer<QLineEdit> m_edit;
};

// The keys the reader tests need: "SpinBox" with the value type "int", "ComboBox" without one.
inline void registerStandInControls()
{
    ZDControlCreator::instance()->registerControl("SpinBox", &createControlOf<LineControl>, &destroyControl, "int");
    ZDControlCreator::instance()->registerControl("ComboBox", &createControlOf<LineControl>, &destroyControl, "");
}

struct ReceivedEvent
{
    QEvent::Type type;
    QString controlId;
    ZDControlBase *sender;
    QVariant data;
};

// Records every control event it receives (events are not kept: the sender or Qt deletes them).
class EventSink : public QObject
{
public:
    QList<ReceivedEvent> received;

protected:
    void customEvent(QEvent *event) override
    {
        if (auto *e = dynamic_cast<ZDControlEventBase *>(event))
            received.append({event->type(), e->controlId, e->sender, e->data});
    }
};

// One control of a registered type on a shown host widget, with an event-recording parent.
struct Host
{
    EventSink sink;
    QWidget window;
    _tagZDPropertyItem item;
    ZDControlBase *control = nullptr;

    Host(const QString &type, const ZDValueMap &attributes = {}, const QVariant &stored = QVariant(),
         const QString &displayName = QStringLiteral("Caption"),
         const std::function<void(_tagZDPropertyItem &)> &prepare = {})
    {
        item.id = QStringLiteral("ITEM");
        item.displayName = displayName;
        item.controlType = type;
        item.attributes = attributes;
        item.value = stored;
        if (prepare)
            prepare(item); // limit, option lists and the like
        control = ZDControlsMnt::instance()->create(type, &sink);
        auto *layout = new QVBoxLayout(&window);
        if (control && control->init(&item, &window)) {
            layout->addWidget(control->label());
            layout->addWidget(control->widget());
        }
        layout->addWidget(new QLineEdit(&window)); // somewhere for the focus to go
    }
    ~Host() { delete control; }
    int valueEvents() const { return events(ZDValueChangedEvent::eventType()); }
    int events(QEvent::Type type) const
    {
        int n = 0;
        for (const auto &e : sink.received)
            n += e.type == type;
        return n;
    }
    QString caption() const { return static_cast<QLabel *>(control->label())->text(); }
};

} // namespace controlstest
