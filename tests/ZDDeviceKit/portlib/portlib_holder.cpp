// Another process that holds a COM port through the port library: loads the library by the
// absolute path it is given, opens COM <n>, writes "open" or "fail <code>" on stdout, and keeps
// the port until its standard input ends.
#include "ZDDataStream.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return 3;
    const auto create = reinterpret_cast<decltype(&zdds_create)>(dlsym(library, "zdds_create"));
    const auto destroy = reinterpret_cast<decltype(&zdds_destory)>(dlsym(library, "zdds_destory"));
    const auto openCom = reinterpret_cast<decltype(&zdds_open_com)>(dlsym(library, "zdds_open_com"));
    const auto closeFn = reinterpret_cast<decltype(&zdds_close)>(dlsym(library, "zdds_close"));
    if (!create || !destroy || !openCom || !closeFn)
        return 4;
    DataStream *handle = create();
    strucSerialSetting setting{};
    setting.comNumber = uint16_t(std::atoi(argv[2]));
    setting.baudRate = 9600;
    setting.dataBits = 8;
    int err = 0;
    if (openCom(handle, &setting, &err))
        std::printf("open\n");
    else
        std::printf("fail %d\n", err);
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    closeFn(handle);
    destroy(handle);
    return 0;
}
