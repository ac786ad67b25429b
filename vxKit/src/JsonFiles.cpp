// Reading JSON files and texts with size and nesting caps, and replacing files safely.
// The kit's data files come from device resource packages, so they are untrusted: the readers
// refuse huge files and deep nesting (the kit's tree walks and the serialiser recurse).

#include "VxKitInternal.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vxkit {
namespace {

// Builds the document through the library's own DOM builder while counting the nesting depth.
class DepthLimitedBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // The second argument turns off exceptions in the DOM builder. A parse error then reaches
    // parse_error and stops the parse through its false return.
    explicit DepthLimitedBuilder(Json &root) : m_dom(root, false) {}

    // Scalar and key events go straight to the DOM builder; only container starts and ends touch
    // the depth count.
    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(number_integer_t v) { return m_dom.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return m_dom.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t &s) { return m_dom.number_float(v, s); }
    bool string(string_t &v) { return m_dom.string(v); }
    bool binary(binary_t &v) { return m_dom.binary(v); }
    bool key(string_t &v) { return m_dom.key(v); }
    // enter() runs first, so an over-deep container is refused before the builder opens it. The
    // false result makes sax_parse stop and return false.
    bool start_object(std::size_t n) { return enter() && m_dom.start_object(n); }
    // On a balanced document each end event undoes one enter(), so the depth returns to 0.
    bool end_object() { --m_depth; return m_dom.end_object(); }
    bool start_array(std::size_t n) { return enter() && m_dom.start_array(n); }
    bool end_array() { --m_depth; return m_dom.end_array(); }
    // The library's message is kept so parseJsonText can report it in place of its generic text.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        m_error = e.what();
        return false;
    }

    const std::string &error() const { return m_error; }

private:
    // The depth counts open containers, with the root container at level 1. With kMaxJsonDepth
    // equal to N, a container opened at level N+1 is refused.
    bool enter()
    {
        if (++m_depth <= kMaxJsonDepth)
            return true;
        m_error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    size_t m_depth = 0;
    std::string m_error;
};

std::string errnoText(int err) { return std::strerror(err); }

} // namespace

// Parses into a local value and moves it into document only on success, so on failure document is
// unchanged and error holds the reason. wholeText is sax_parse's strict flag: when true, anything
// after the first value fails the parse.
bool parseJsonText(const char *text, size_t size, bool wholeText, Json &document, std::string &error)
{
    Json result;
    DepthLimitedBuilder builder(result);
    bool ok = false;
    // Exceptions thrown during parsing, from the library or from allocation, become an error text
    // instead of escaping.
    try {
        ok = Json::sax_parse(text, text + size, &builder, nlohmann::json::input_format_t::json, wholeText);
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    if (!ok) {
        // A failure that recorded no message is reported as "invalid JSON".
        error = builder.error().empty() ? std::string("invalid JSON") : builder.error();
        return false;
    }
    document = std::move(result);
    return true;
}

// Returns OpenFailed when the path cannot be opened or is not a regular file. It returns Invalid
// for an oversize file, a read error or bad JSON, and Ok otherwise.
JsonRead readJsonValueFile(const std::string &path, Json &document, std::string &error)
{
    // Non-blocking open: a FIFO at the path must not stall the call.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + errnoText(errno);
        return JsonRead::OpenFailed;
    }
    // Checking the type on the open descriptor refuses directories, devices and FIFOs that the
    // non-blocking open accepted.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "cannot open " + path + ": not a regular file";
        return JsonRead::OpenFailed;
    }
    // The size is checked before the buffer is allocated, so the allocation never exceeds
    // kMaxJsonFileBytes.
    if (uint64_t(st.st_size) > kMaxJsonFileBytes) {
        ::close(fd);
        error = path + " is larger than 64 MiB";
        return JsonRead::Invalid;
    }
    // The buffer is sized from fstat, so a file that grows during the read is read only up to that
    // size.
    std::string bytes(size_t(st.st_size), '\0');
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd, &bytes[have], bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + errnoText(errno);
            ::close(fd);
            return JsonRead::Invalid;
        }
        if (n == 0)
            break; // the file shrank while we read it
        have += size_t(n);
    }
    ::close(fd);
    // Drops the unread tail when the read ended early at end of file.
    bytes.resize(have);
    // The parse is not strict: content after the first JSON value is ignored.
    return parseJsonText(bytes.data(), bytes.size(), false, document, error) ? JsonRead::Ok : JsonRead::Invalid;
}

// Integer-result wrapper: returns 0 on success, or -1 after printing a fixed marker line and the
// error text to stdout.
int readJsonDocument(const std::string &path, Json &document)
{
    std::string error;
    if (readJsonValueFile(path, document, error) == JsonRead::Ok)
        return 0;
    printLine(stdout, "11111111111");
    printLine(stdout, error);
    return -1;
}

// Boolean wrapper that prints one message for an open failure and another, carrying the parse or
// read error, for every other failure.
bool readJsonFromFile(Json &document, const std::string &path)
{
    std::string error;
    switch (readJsonValueFile(path, document, error)) {
    case JsonRead::Ok:
        return true;
    case JsonRead::OpenFailed:
        printLine(stdout, "错误：无法打开文件 '" + path + "' 进行读取");
        return false;
    case JsonRead::Invalid:
        break;
    }
    printLine(stdout, "错误：解析JSON文件失败 - " + error);
    return false;
}

// Writes bytes to a new temporary file beside path, flushes it to disk, then renames it over path,
// so path holds either the old content or the whole new content. *openFailed is set only when no
// temporary file could be created.
bool replaceFileContents(const std::string &path, const std::string &bytes, std::string &error, bool *openFailed)
{
    if (openFailed)
        *openFailed = false;
    // A new file beside the target, so the rename stays within one file system.
    std::string temp;
    int fd = -1;
    // The name joins the process id, thread id and a steady-clock count. O_EXCL refuses a name
    // that already exists, so a clash retries up to 100 times, while any other open error stops
    // the loop at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        temp = path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(long(syscall(SYS_gettid))) + "-"
            + std::to_string(stamp);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = errnoText(errno);
        if (openFailed)
            *openFailed = true;
        return false;
    }
    // A replaced file keeps its permissions.
    struct stat old {};
    // Permission bits are copied only when the target already exists as a regular file; otherwise
    // the new file gets 0666 reduced by the umask.
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(fd, old.st_mode & 07777);

    // Every failure after the file is created closes the descriptor if it is still open and
    // removes the temporary file, so the target is left as it was.
    auto failWith = [&](int err) {
        error = errnoText(err);
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 is reported as EIO, so the loop cannot spin without progress.
        if (n <= 0)
            return failWith(n < 0 ? errno : EIO);
        done += size_t(n);
    }
    // The data is flushed to disk before the rename makes it visible under path.
    if (fsync(fd) != 0)
        return failWith(errno);
    const int closed = ::close(fd);
    // fd is cleared before close's result is checked, so failWith does not close the descriptor a
    // second time.
    fd = -1;
    if (closed != 0)
        return failWith(errno);
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        return failWith(errno);
    return true;
}

bool writeJsonToFile(const Json &document, const std::string &path)
{
    std::string text;
    try {
        // Dumps with a four-space indent and ensure_ascii off, so non-ASCII text is written as is.
        // A dump exception, such as one for invalid UTF-8 under the default strict handler, is
        // caught below.
        text = document.dump(4, ' ', false);
    } catch (const std::exception &e) {
        printLine(stderr, "错误：写入文件 '" + path + "' 失败：" + e.what());
        return false;
    }
    std::string error;
    bool openFailed = false;
    if (replaceFileContents(path, text, error, &openFailed))
        return true;
    // A file that could not be created gets its own message; any later write, flush, close or
    // rename failure reports its errno text.
    if (openFailed)
        printLine(stderr, "错误：无法打开文件 '" + path + "' 进行写入");
    else
        printLine(stderr, "错误：写入文件 '" + path + "' 失败：" + error);
    return false;
}

} // namespace vxkit
