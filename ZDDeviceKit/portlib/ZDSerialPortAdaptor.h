#pragma once
// The transport for devices that the port library drives: COM ports, USB devices and network
// devices reached through the port library's TCP client. The library is loaded at run time
// (ZDDataStreamLibrary); without it every operation fails cleanly and nothing crashes.

#include "connection/IDataStreamReadWrite.h"
#include "portlib/ZDPortRecords.h"

#include <QLibrary>

#include <memory>

namespace zdfw { struct strucKernelInfo; }

namespace zdkit {

class ZDSerialPortAdaptor : public IDataStreamReadWrite
{
    Q_OBJECT
public:
    static constexpr int kReadBufferBytes = 1 << 20;

    explicit ZDSerialPortAdaptor(QObject *parent = nullptr);
    ~ZDSerialPortAdaptor() override;

    bool libraryLoaded() const { return m_handle != nullptr; }

    bool write(const QByteArray &data) override;
    uint read_data(quint8 *pszBuffer, int nBuffer, uint reponse_time) override;
    int read_ex(QByteArray &data, uint reponse_time, uint interval, uint *error) override;
    int read_until(QByteArray &data, uint reponse_time, uint interval, const char *pat, int patLen,
                   uint *error) override;
    bool close() override;
    bool is_open() override;
    bool reopen() override;
    bool update_firmware(const QString &file, void *progress, int variant, uint *error) override;
    int clean(int x) override;

    bool openCom(const strucSerialSetting *settings, int *err);
    bool openUsb(const strucPortInfo *port, int mode, int *err);

    // Port-library functions that need no handle; each resolves its function at every call.
    static bool readKernelTexts(const QString &file, QString &product, QString &hardware, QString &version, int *err);
    static bool readKernelInfo(const QString &file, zdfw::strucKernelInfo *record);
    static int detectSerialSettings(strucSerialSetting *ports, int count, int x);
    static int enumSerialPorts(strucSerialSetting *ports, int max);
    static int enumUsbDevices(strucPortInfo *records, int max, int a, int b, int c, int d, int e, int f);

private:
    enum class PortKind { None, Com, Usb };
    using ReadExFn = int (*)(void *, char *, int, int, int, int *);
    using ReadUntilFn = int (*)(void *, char *, int, int, int, const char *, int, int *);
    using WriteFn = int (*)(void *, const char *, int);
    using UpdateFn = int (*)(void *, const char16_t *, int, void *, int, int *);
    using Update1Fn = int (*)(void *, const char16_t *, int, int, void *, int, int *);

    QFunctionPointer resolve(const char *symbol) const;

    std::unique_ptr<QLibrary> m_library;
    void *m_handle = nullptr;
    ReadExFn m_readEx = nullptr;
    ReadUntilFn m_readUntil = nullptr;
    WriteFn m_write = nullptr;
    UpdateFn m_update = nullptr;
    Update1Fn m_update1 = nullptr;
    QByteArray m_readBuffer;
    strucSerialSetting m_savedSettings{};
    strucPortInfo m_savedPort{};
    PortKind m_portKind = PortKind::None;
};

} // namespace zdkit
