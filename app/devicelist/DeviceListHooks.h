#pragma once
// What the device list asks of the subsystems above it: the editing frames panel 1 builds, the
// command console's firmware dialog, and the maintenance tools' registry of log devices. The
// device list declares each here and the subsystem that owns it fills it by an install call at
// the program's start (the shell) or in a test; unset, the device list goes without (no frame for
// that mode, no firmware dialog, no log devices kept). GUI thread only.

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>

class IPluginWidget;
class QObject;
class QWidget;
class ZDDeviceConnector;

// ---- Editing frames (DeviceEditClient) ----

// Which frame an edit mode asks for: the scanner frame (modes 1 and 2), the vision frame (3),
// the RFID frame (4).
enum class EditFrameKind { Scanner, Vision, Rfid };

struct EditFrameEntry
{
    // The frame's class name: an open frame of another class is replaced when the mode changes.
    const char *className = nullptr;
    IPluginWidget *(*create)(QWidget *parent) = nullptr;
    // The open frame of this kind (its process-wide pointer), null when none. Null for a kind
    // that keeps no such pointer: currentEditDevice never names it.
    IPluginWidget *(*openFrame)() = nullptr;
    // Clears the process-wide pointer when it names `frame`.
    void (*forget)(IPluginWidget *frame) = nullptr;
    // The connection object the frame edits.
    QPointer<ZDDeviceConnector> (*connector)(IPluginWidget *frame) = nullptr;
    // What currentEditDevice reports for this kind ("BCodeEdit", "VisionEdit").
    QString editorKind;
};
// A kind registered again keeps the new entry.
void registerEditFrame(EditFrameKind kind, const EditFrameEntry &entry);
// Null when the kind is not registered.
const EditFrameEntry *editFrameEntry(EditFrameKind kind);

// The entry of a frame class with the usual members: instance(), clearInstance(Frame *) and
// connector().
template <typename Frame>
EditFrameEntry editFrameEntryOf(const char *className, const QString &editorKind)
{
    EditFrameEntry e;
    e.className = className;
    e.create = [](QWidget *parent) -> IPluginWidget * { return new Frame(parent); };
    e.openFrame = []() -> IPluginWidget * { return Frame::instance(); };
    e.forget = [](IPluginWidget *frame) { Frame::clearInstance(static_cast<Frame *>(frame)); };
    e.connector = [](IPluginWidget *frame) { return static_cast<Frame *>(frame)->connector(); };
    e.editorKind = editorKind;
    return e;
}

// ---- The command console (SendCmdDlg) ----

// Runs the single-device firmware upgrade dialog on `connection`, modally; returns when it closed.
using FirmwareDialogRunner = void (*)(QPointer<ZDDeviceConnector> connection, bool connected);
void setFirmwareDialogRunner(FirmwareDialogRunner runner);
FirmwareDialogRunner firmwareDialogRunner();

// ---- Log devices (DeviceListWidget) ----

// The maintenance tools' log connections learn of every network device with a log port, and
// forget them all when the list refreshes.
struct LogDeviceRegistry
{
    void (*update)(const QString &id, const QMap<QString, QString> &info) = nullptr;
    void (*clear)() = nullptr;
};
void setLogDeviceRegistry(const LogDeviceRegistry &registry);
const LogDeviceRegistry &logDeviceRegistry();
