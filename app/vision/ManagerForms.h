#pragma once
// Small pieces of the vision managers' forms, which are built in code: box layouts with their
// margins and spacing, and a centred picture as a button's style.

#include <QHBoxLayout>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace managerforms {

// A row layout on owner; spacing -1 keeps the style's.
inline QHBoxLayout *hBox(QWidget *owner, int left, int top, int right, int bottom, int spacing = -1)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(left, top, right, bottom);
    if (spacing >= 0)
        layout->setSpacing(spacing);
    return layout;
}

// A column layout on owner; spacing -1 keeps the style's.
inline QVBoxLayout *vBox(QWidget *owner, int left, int top, int right, int bottom, int spacing = -1)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(left, top, right, bottom);
    if (spacing >= 0)
        layout->setSpacing(spacing);
    return layout;
}

// The style of a button showing ":/res/images/<image>" centred.
inline QString iconStyle(const char *image)
{
    return QStringLiteral("background-image:url(:/res/images/%1); background-repeat:no-repeat; "
                          "background-position:center;")
        .arg(QLatin1String(image));
}

} // namespace managerforms
