#pragma once
// Path rules of the library: extensions, which files count as images, where an image's
// annotation lives, and the one-level creation of the kind folders.
// Paths are 8-bit strings handed unchanged to the file system. Threads: any.

#include <string>

namespace imagevary {

// The text after the last '.'; empty when there is none or it is the first character.
std::string fileExtension(const std::string &path);

// True when the text after the last '.' (the whole path without one), lower-cased, is one of
// jpg, jpeg, png, bmp, gif, tiff, webp, ico. "tif" is not.
bool isImagePath(const std::string &path);

// The image path up to its last '.' (the whole path without one) followed by ".json".
std::string annotationPathFor(const std::string &imagePath);

// 0 when `path` is a directory or could be made (one level, not its parents); -1 otherwise.
// Reports on standard output, failures on standard error.
int ensureDirectory(const std::string &path);

} // namespace imagevary
