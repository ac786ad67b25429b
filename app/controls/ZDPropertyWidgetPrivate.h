#pragma once
// The property panel's private record, shared by its two source files. GUI thread.

#include <QMap>
#include <QMultiMap>
#include <QSet>
#include <QString>

class QScrollArea;
class QTabWidget;
class IImageView;
class ZDControlBase;
struct _tagZDPropertyInfo;

class ZDPropertyWidgetPrivate
{
public:
    int pageMaxWidth = -1;
    int labelWidth = 200;
    bool changedTips = false;
    bool compactMargins = false;
    bool noIndent = false;
    int showLevel = 1;
    _tagZDPropertyInfo *propertyInfo = nullptr;
    IImageView *imageView = nullptr;
    QTabWidget *tabWidget = nullptr;
    QMap<QString, QScrollArea *> pageAreas;
    QMultiMap<QString, ZDControlBase *> controls; // newest first under one Id

    // Ids whose visibility `values` is asking right now: a nested `values` leaves them out,
    // as hidden, so triggers that name each other cannot recurse without end.
    QSet<QString> askingVisibility;
};
