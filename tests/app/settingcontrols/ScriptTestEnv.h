#pragma once
// A setting control made on its own for the edited simulated scanner, as the property panel
// makes one, with a parent that counts the change reports it receives.

#include "SettingControlsEnv.h"

#include "TestSupport.h"
#include "controls/ZDControlEvents.h"
#include "controls/ZDControlsMnt.h"
#include "widgets/ToastLabel.h"

#include <QProcess>

namespace settingtest {

class ChangeCounter : public QObject
{
public:
    int count = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == ZDValueChangedEvent::eventType()) {
            ++count;
            return true;
        }
        return QObject::event(e);
    }
};

struct LoneControl
{
    ChangeCounter counter;
    QWidget host;
    _tagZDPropertyItem item;
    ZDControlBase *control = nullptr;

    ~LoneControl() { delete control; }
    // True when the control was made and built its widget.
    bool make(const QString &type, const QString &id, const QMap<QString, QString> &attributes = {})
    {
        item.id = id;
        item.displayName = id;
        item.controlType = type;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            item.attributes.insert(it.key(), it.value());
        control = ZDControlsMnt::instance()->create(type, &counter);
        if (!control)
            return false;
        const bool built = control->init(&item, &host); // label, then widget
        host.resize(1000, 600);
        host.show();
        return built && control->widget();
    }
    template <typename T>
    T *as() const { return qobject_cast<T *>(control); }
    // The text of the newest toast shown over the control.
    QString toast() const
    {
        const QList<ToastLabel *> toasts = host.findChildren<ToastLabel *>();
        return toasts.isEmpty() ? QString() : toasts.last()->text();
    }
};

// Bytes a Python expression gives (the interpreter Debian's modules load under).
inline QByteArray pythonBytes(const QString &expression)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys; sys.stdout.buffer.write(%1)").arg(expression)});
    if (!p.waitForFinished(zdtest::kHangBoundMs) || p.exitCode() != 0)
        return QByteArray("python failed");
    return p.readAllStandardOutput();
}

} // namespace settingtest
