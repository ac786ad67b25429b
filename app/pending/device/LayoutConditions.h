#pragma once
// Stand-in for the layout rules until the device model builds them: no rule, every event holds.
// GUI thread.

#include <QString>

class ZDPropertyWidget;

class LayoutConditions
{
public:
    static LayoutConditions *instance();
    // True: there is no rule to apply.
    bool applyExtendRule(const QString &controlId, ZDPropertyWidget *panel);
    bool isEventEnabled(const QString &eventName) const;
};
