/*
 * Path helpers: split off an extension, recognise image extensions, name the annotation beside an
 * image, and make an output folder, logging each outcome.
 */
#include "Paths.h"

#include "Log.h"

#include <cctype>
#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace imagevary {

std::string fileExtension(const std::string &path)
{
    const std::size_t dot = path.rfind('.');
    // A leading dot counts as no extension; the dot searched for may lie in a folder name.
    if (dot == std::string::npos || dot == 0)
        return std::string();
    return path.substr(dot + 1);
}

bool isImagePath(const std::string &path)
{
    const std::size_t dot = path.rfind('.');
    // Without a dot the whole path is compared, so a bare "png" is accepted.
    std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char *known : {"jpg", "jpeg", "png", "bmp", "gif", "tiff", "webp", "ico"}) {
        if (ext == known)
            return true;
    }
    return false;
}

std::string annotationPathFor(const std::string &imagePath)
{
    // With no dot, substr takes the whole path and ".json" is appended.
    return imagePath.substr(0, imagePath.rfind('.')) + ".json";
}

int ensureDirectory(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        logOut("Directory already exists: " + path);
        return 0;
    }
    logOut("Directory does not exist, creating: " + path);
    // The mode is further reduced by the process umask.
    if (::mkdir(path.c_str(), 0777) == 0)
        return 0;
    // Saved before any logging call can change errno.
    const int error = errno;
    if (error == EEXIST)
        logError("Directory already exists: " + path);
    else
        logError("Error creating directory: " + std::generic_category().message(error));
    logError("Failed to create directory: " + path);
    return -1;
}

} // namespace imagevary
