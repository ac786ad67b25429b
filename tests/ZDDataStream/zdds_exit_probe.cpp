// Loads the port library as the kit does (argument 1: the library file), registers its discovery
// module and returns from main without unregistering. With argument 2 "worker" it first hands the
// module a search reply and waits until the module's worker has entered it in the list (its log
// says so), so that the worker then waits for the next message. Prints "leaving" as main returns;
// exit code 2 when the set-up failed. The discovery test runs it in a child process.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

template <typename F> F resolve(void *handle, const char *name)
{
    return reinterpret_cast<F>(dlsym(handle, name));
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A search reply of a device "EXIT1", sent to every port the module may have moved its answer
// socket to.
void sendReply()
{
    const std::string payload = "Serial Number=EXIT1;MAC Address=AA:BB:CC:DD:EE:09;Ip Address=198.51.100.9";
    std::string datagram = "QOMRAX\x10\x31";
    const uint32_t n = uint32_t(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        datagram += char((n >> shift) & 0xFF);
    datagram += payload;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    for (int offset = 0; offset <= 58; offset += 2) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(36511 + offset));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)!sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const std::string library = argv[1];
    const bool worker = std::strcmp(argv[2], "worker") == 0;
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    const auto registerNotify = resolve<int (*)(void *, int)>(handle, "zdds_RegisterUPnPNotify");
    const auto ownList = resolve<void *(*)()>(handle, "zdds_GetDeviceNetLst");
    const auto setLevel = resolve<void (*)(int)>(handle, "ZDSetLogLevel");
    const auto setFileLevel = resolve<void (*)(int)>(handle, "ZDSetLogFileLevel");
    if (!registerNotify || !ownList || !setLevel || !setFileLevel)
        return 2;
    setLevel(5);
    setFileLevel(5);
    if (registerNotify(ownList(), 0) != 1)
        return 2;
    if (worker) {
        // The log is written beside the library. The reply is sent again until it is listed: the
        // module's thread may not have opened its answer socket yet.
        const std::string log = library.substr(0, library.rfind('/') + 1) + "ZDDataStream.log";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (readFile(log).find("SN=EXIT1") == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "the module did not list the device\n");
                return 2;
            }
            sendReply();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::printf("leaving\n");
    std::fflush(stdout);
    return 0;
}
