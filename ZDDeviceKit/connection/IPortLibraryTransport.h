#pragma once
// The transport the connector opens on COM ports, USB devices and the port library's TCP
// client. Its implementation lives above this folder (portlib/, which loads the port library);
// it hands the connector a factory once, at program start, so the connector never includes it.
//
// Threads: the factory may be read from any thread; it is set before main() runs.

#include "IDataStreamReadWrite.h"

#include <atomic>

struct strucSerialSetting;
struct strucPortInfo;

namespace zdkit {

class IPortLibraryTransport : public IDataStreamReadWrite
{
public:
    using IDataStreamReadWrite::IDataStreamReadWrite;

    // Open a COM port with these settings, or a USB device / TCP client with this port record;
    // the record is copied and reused by reopen(). True when open.
    virtual bool openCom(const strucSerialSetting *settings, int *err) = 0;
    virtual bool openUsb(const strucPortInfo *port, int mode, int *err) = 0;

    using Factory = IPortLibraryTransport *(*)(QObject *parent);
    static void setFactory(Factory factory) { factorySlot().store(factory); }
    static Factory factory() { return factorySlot().load(); }
    // A new transport, or null when no implementation was linked in.
    static IPortLibraryTransport *create(QObject *parent)
    {
        const Factory factory = factorySlot().load();
        return factory ? factory(parent) : nullptr;
    }

private:
    static std::atomic<Factory> &factorySlot()
    {
        static std::atomic<Factory> slot{nullptr};
        return slot;
    }
};

} // namespace zdkit
