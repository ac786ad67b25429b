/*
 * Opens a bulk channel on a device node and hides its kind behind BulkDevice. A UNIX socket node
 * becomes a SocketBulk over a connected stream socket. A character device node becomes a
 * LibusbBulk, which wraps the already opened descriptor in libusb and claims one interface. Reads
 * map each outcome to a ReadResult status. Writes go through sendBounded on a socket and through
 * repeated bulk transfers on libusb. Each object owns its descriptor, plus its own libusb context,
 * handle and claim, and releases them in its destructor.
 */
#include "BulkDevice.h"

#include "SocketNode.h"

#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zdusb {

namespace {

// A simulated device: the stream socket is the pipe.
class SocketBulk final : public BulkDevice
{
public:
    explicit SocketBulk(int fd) : m_fd(fd) {}
    ~SocketBulk() override { ::close(m_fd); }
    int pollFd() const override { return m_fd; }
    int fd() const override { return m_fd; }

    // recv with MSG_DONTWAIT returns at once, so the time-out argument goes unused. An empty queue
    // gives Nothing, and an orderly close (0 bytes) or a reset gives Gone.
    ReadResult read(uint8_t *buffer, size_t size, int) override
    {
        ReadResult result;
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, size, MSG_DONTWAIT);
            if (n > 0) {
                result.status = ReadResult::Data;
                result.bytes = size_t(n);
            } else if (n == 0) {
                result.status = ReadResult::Gone;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN) {
                result.status = ReadResult::Nothing;
            } else {
                result.status = errno == ECONNRESET ? ReadResult::Gone : ReadResult::Failed;
                result.sysError = errno;
            }
            return result;
        }
    }

    bool write(const uint8_t *data, size_t size, int timeoutMs, int stopFd) override
    {
        return zdnode::sendBounded(m_fd, data, size, timeoutMs, stopFd);
    }

private:
    int m_fd;
};

// Turns libusb error codes into errno values for callers that only know errno. A missing device
// and a missing entity both become ENODEV, and any code not listed becomes EIO.
int errnoOf(int libusbError)
{
    switch (libusbError) {
    case LIBUSB_ERROR_ACCESS: return EACCES;
    case LIBUSB_ERROR_NO_DEVICE: return ENODEV;
    case LIBUSB_ERROR_NOT_FOUND: return ENODEV;
    case LIBUSB_ERROR_BUSY: return EBUSY;
    case LIBUSB_ERROR_TIMEOUT: return ETIMEDOUT;
    case LIBUSB_ERROR_NO_MEM: return ENOMEM;
    default: return EIO;
    }
}

// A real device through libusb, on the node we opened (no bus scan of libusb's own).
class LibusbBulk final : public BulkDevice
{
public:
    // Tears down in reverse order of open: release the claim, close the handle, end the context,
    // and close the node last, because the handle only wraps that descriptor.
    ~LibusbBulk() override
    {
        if (m_handle) {
            if (m_claimed >= 0)
                libusb_release_interface(m_handle, m_claimed);
            libusb_close(m_handle);
        }
        if (m_context)
            libusb_exit(m_context);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Returns 0 or an errno value. After a failure, the members set so far stay in place for the
    // destructor, since BulkDevice::open drops the object.
    int open(const std::string &node, int interfaceNumber)
    {
        m_fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0)
            return errno;
        // Set before libusb_init. With device discovery off, the context scans no buses and only
        // wraps descriptors like the one opened above.
        libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY);
        int rc = libusb_init(&m_context);
        if (rc != 0)
            return errnoOf(rc);
        rc = libusb_wrap_sys_device(m_context, intptr_t(m_fd), &m_handle);
        if (rc != 0)
            return errnoOf(rc);
        libusb_config_descriptor *config = nullptr;
        rc = libusb_get_active_config_descriptor(libusb_get_device(m_handle), &config);
        if (rc != 0)
            return errnoOf(rc);
        const int chosen = chooseInterface(config, interfaceNumber);
        libusb_free_config_descriptor(config);
        if (chosen < 0)
            return ENODEV;
        libusb_set_auto_detach_kernel_driver(m_handle, 1);
        rc = libusb_claim_interface(m_handle, chosen);
        if (rc != 0)
            return errnoOf(rc);
        m_claimed = chosen;
        return 0;
    }

    int pollFd() const override { return -1; }
    int fd() const override { return m_fd; }

    ReadResult read(uint8_t *buffer, size_t size, int timeoutMs) override
    {
        ReadResult result;
        int transferred = 0;
        // libusb takes an int length, so one read asks for at most 1 GiB. Any bytes received count
        // as Data even if the transfer also timed out or failed, so none are lost.
        const int rc = libusb_bulk_transfer(m_handle, m_in, buffer, int(std::min<size_t>(size, 1u << 30)), &transferred,
                                            unsigned(timeoutMs));
        if (transferred > 0) {
            result.status = ReadResult::Data;
            result.bytes = size_t(transferred);
        } else if (rc == 0) {
            result.status = ReadResult::ZeroLength;
        } else if (rc == LIBUSB_ERROR_TIMEOUT) {
            result.status = ReadResult::Nothing;
        } else {
            result.status = rc == LIBUSB_ERROR_NO_DEVICE ? ReadResult::Gone : ReadResult::Failed;
            result.sysError = errnoOf(rc);
        }
        return result;
    }

    bool write(const uint8_t *data, size_t size, int timeoutMs, int) override
    {
        size_t done = 0;
        while (done < size) {
            int transferred = 0;
            // Sends in chunks of at most 1 MiB. timeoutMs applies to each chunk, not the whole
            // write, so a 3 MiB write may take up to three time-outs.
            const int rc = libusb_bulk_transfer(m_handle, m_out, const_cast<uint8_t *>(data + done),
                                                int(std::min<size_t>(size - done, 1u << 20)), &transferred,
                                                unsigned(timeoutMs));
            done += size_t(std::max(0, transferred));
            if (rc != 0)
                return false;
        }
        return true;
    }

private:
    // The named interface, or the first whose first setting has both bulk directions.
    int chooseInterface(const libusb_config_descriptor *config, int wanted)
    {
        // Only the first alternate setting of each interface is examined. For example, wanted 2
        // with interface 2 lacking a bulk OUT endpoint returns -1 at once, while wanted -1 moves
        // on to the next interface.
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            if (config->interface[i].num_altsetting < 1)
                continue;
            const libusb_interface_descriptor &setting = config->interface[i].altsetting[0];
            if (wanted >= 0 && setting.bInterfaceNumber != wanted)
                continue;
            uint8_t in = 0, out = 0;
            for (int e = 0; e < setting.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor &endpoint = setting.endpoint[e];
                if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
                    continue;
                // The first bulk IN and the first bulk OUT endpoint win. A zero address marks one
                // not yet found, which works because endpoint 0 is the control endpoint and never
                // bulk.
                if ((endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
                    if (!in)
                        in = endpoint.bEndpointAddress;
                } else if (!out) {
                    out = endpoint.bEndpointAddress;
                }
            }
            if (in && out) {
                m_in = in;
                m_out = out;
                return setting.bInterfaceNumber;
            }
            if (wanted >= 0)
                return -1;
        }
        return -1;
    }

    int m_fd = -1;
    libusb_context *m_context = nullptr;
    libusb_device_handle *m_handle = nullptr;
    int m_claimed = -1;
    uint8_t m_in = 0;
    uint8_t m_out = 0;
};

} // namespace

// A socket node is recognised by its file type first. Otherwise only a character device reaches
// libusb; anything else, such as a regular file or a folder, gives ENODEV without being opened.
std::unique_ptr<BulkDevice> BulkDevice::open(const std::string &node, int interfaceNumber, int *sysError)
{
    if (zdnode::isSocketNode(node)) {
        const int fd = zdnode::connectSocketNode(node, SOCK_STREAM, sysError);
        return fd < 0 ? nullptr : std::unique_ptr<BulkDevice>(new SocketBulk(fd));
    }
    struct stat st{};
    if (::stat(node.c_str(), &st) != 0) {
        *sysError = errno;
        return nullptr;
    }
    if (!S_ISCHR(st.st_mode)) {
        *sysError = ENODEV;
        return nullptr;
    }
    std::unique_ptr<LibusbBulk> device(new LibusbBulk);
    const int error = device->open(node, interfaceNumber);
    if (error != 0) {
        *sysError = error;
        return nullptr;
    }
    return device;
}

} // namespace zdusb
