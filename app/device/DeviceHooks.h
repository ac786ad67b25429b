#pragma once
// What the device model asks of the subsystems above it: the vision subsystem's objects of a
// camera connection and its tool kit. The device model declares each here and the subsystem that
// answers fills it by an install call at the program's start (the shell) or in a test; unset,
// the device model goes without (no vision objects, no tool pages). GUI thread.

#include <QObject>
#include <QPointer>
#include <QString>

struct _tagZDPropertyInfo;
class ZDDeviceConnector;
class ZDDeviceResource;

// A camera's tool kit in its resource package: the resource package owns one and loads the
// kit's common pages through it, which the command model fills like setting pages.
class IVisionToolKit : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The package folder the kit lives in.
    virtual void init(const QString &packageDir) = 0;
    // <package>/common/<name>.xml, every page, texts translated; null when it does not load or
    // before init. The caller owns the result.
    virtual _tagZDPropertyInfo *loadCommonXml(const QString &name) const = 0;
};
using VisionToolKitFactory = IVisionToolKit *(*)(QPointer<ZDDeviceResource> resource, QObject *parent);
void setVisionToolKitFactory(VisionToolKitFactory factory);
VisionToolKitFactory visionToolKitFactory();

// A camera's login: the vision subsystem makes its objects of the connection at the first login
// (children of the connection) and sets them up at every one; false fails the login.
using VisionLoginHandler = bool (*)(ZDDeviceConnector *connector);
void setVisionLoginHandler(VisionLoginHandler handler);
VisionLoginHandler visionLoginHandler();
