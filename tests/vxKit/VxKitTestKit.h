/*
 * Loads the vision kit library once per process with dlopen and resolves its seven exports into
 * typed pointers. CapturedOutput sends file descriptors 1 and 2 into temporary files while it
 * lives. WriteLimit lowers the file size limit so that writes fail. FunctionInfo and PropertyTable
 * preallocate buffers in the program's layout, each filled with a mark, so untouched() can tell
 * whether a call wrote anything into them.
 */
#pragma once
// Shared pieces of the vision parameter kit tests: the library as built (loaded with dlopen by
// its absolute path), buffers shaped as the program allocates them, captured console lines and
// small file helpers.

#include "vxKit.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <sys/resource.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vxtest {

inline QString fixture(const QString &relative)
{
    // VXKIT_FIXTURE_DIR is a string literal joined with "/" at compile time.
    return QStringLiteral(VXKIT_FIXTURE_DIR "/") + relative;
}

// JSON written with single quotes, which stay readable inside C++ strings.
inline QByteArray J(const char *json) { return QByteArray(json).replace('\'', '"'); }

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as "<missing>", so an output that was never written stays
    // distinct from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The seven exports, resolved by name from build/bin/libvxKit_prl_win_x86.so.
struct Library
{
    void *handle = nullptr;
    decltype(&::vxGetFunctionParamsInfos) getFunctionParamsInfos = nullptr;
    decltype(&::vxGetGlobalConfigs) getGlobalConfigs = nullptr;
    decltype(&::vxGetPellarinInfoNloh) getPellarinInfo = nullptr;
    decltype(&::vxNewOcrConfigToOldOneCombine) newOcrConfigToOld = nullptr;
    decltype(&::vxOldOCrConfigToNewOneCombine) oldOcrConfigToNew = nullptr;
    decltype(&::vxParamFromPellarin2AlgNloh) paramFromPellarin = nullptr;
    decltype(&::read_ocr_confg_from_json) readOcrConfigFromJson = nullptr;

    static Library &instance()
    {
        // A function-local static, so dlopen runs once, on first use.
        static Library lib;
        return lib;
    }

    bool loaded() const
    {
        // True only when the library opened and every one of the seven symbols resolved.
        return handle && getFunctionParamsInfos && getGlobalConfigs && getPellarinInfo && newOcrConfigToOld
            && oldOcrConfigToNew && paramFromPellarin && readOcrConfigFromJson;
    }

private:
    Library()
    {
        // RTLD_NOW resolves all undefined symbols at load, so a missing dependency fails here.
        // RTLD_LOCAL keeps the library's symbols out of the global namespace.
        handle = dlopen(VXKIT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        resolve(getFunctionParamsInfos, "vxGetFunctionParamsInfos");
        resolve(getGlobalConfigs, "vxGetGlobalConfigs");
        resolve(getPellarinInfo, "vxGetPellarinInfoNloh");
        resolve(newOcrConfigToOld, "vxNewOcrConfigToOldOneCombine");
        resolve(oldOcrConfigToNew, "vxOldOCrConfigToNewOneCombine");
        resolve(paramFromPellarin, "vxParamFromPellarin2AlgNloh");
        resolve(readOcrConfigFromJson, "read_ocr_confg_from_json");
    }
    // dlsym gives null for an absent name, which leaves the pointer null and loaded() false.
    template <typename F> void resolve(F &f, const char *name) { f = reinterpret_cast<F>(dlsym(handle, name)); }
};

// Lines written to file descriptors 1 and 2 while alive.
class CapturedOutput
{
public:
    CapturedOutput()
    {
        // Flushing first sends earlier buffered output to the real streams instead of into the
        // capture.
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 2; ++i) {
            m_files[i] = std::tmpfile();
            m_saved[i] = dup(i + 1);
            // Loop index i maps to descriptor i + 1, so 0 is stdout and 1 is stderr. The saved
            // duplicate lets stop() put the descriptor back.
            dup2(fileno(m_files[i]), i + 1);
        }
    }
    ~CapturedOutput() { stop(); }

    void stop()
    {
        // Stopping twice does nothing, so out(), err() and the destructor can all call it.
        if (m_stopped)
            return;
        m_stopped = true;
        // Flushing again before restoring makes buffered stdio output land in the capture files.
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 2; ++i) {
            dup2(m_saved[i], i + 1);
            ::close(m_saved[i]);
            // Rewinding lets the whole capture be read back from its start.
            std::rewind(m_files[i]);
            QByteArray bytes;
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, m_files[i])) > 0)
                bytes.append(buffer, int(n));
            std::fclose(m_files[i]);
            (i == 0 ? m_out : m_err) = QString::fromUtf8(bytes);
        }
    }
    // Reading the text ends the capture first.
    QString out() { stop(); return m_out; }
    QString err() { stop(); return m_err; }

private:
    std::FILE *m_files[2] = {};
    int m_saved[2] = {-1, -1};
    bool m_stopped = false;
    QString m_out;
    QString m_err;
};

// While alive, no file may grow beyond the given size: writes past it fail with EFBIG (SIGXFSZ is
// ignored), which makes a write fail on an ordinary file system.
class WriteLimit
{
public:
    explicit WriteLimit(rlim_t bytes)
    {
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the
        // process. The old handler and limit are kept so the destructor can restore them.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        // Only the soft limit changes. setrlimit fails, and active() is false, when bytes exceeds
        // the hard limit.
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~WriteLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_saved {};
    bool m_active = false;
    void (*m_handler)(int) = nullptr;
};

// A 256-byte text buffer filled with a mark, so that an untouched buffer can be recognised.
constexpr const char *kUntouched = "untouched";

struct TextBuffers
{
    std::vector<std::vector<char>> storage;
    // Each buffer is a separate vector whose storage moves with it when the outer vector grows, so
    // the returned pointers stay valid.
    char *add()
    {
        storage.emplace_back(VXKIT_TEXT_BYTES, '\0');
        std::snprintf(storage.back().data(), VXKIT_TEXT_BYTES, "%s", kUntouched);
        return storage.back().data();
    }
};

// FunctionParamsInfo as the program allocates it: 50 + 50 slots of five 256-byte buffers.
struct FunctionInfo
{
    TextBuffers texts;
    std::vector<char *> inputs;
    std::vector<char *> outputs;
    FunctionParamsInfo info {};

    FunctionInfo()
    {
        for (int i = 0; i < VXKIT_FUNCTION_SLOTS * VXKIT_SLOT_TEXTS; ++i) {
            inputs.push_back(texts.add());
            outputs.push_back(texts.add());
        }
        info.inputs = inputs.data();
        info.outputs = outputs.data();
        // -7 is a sentinel: untouched() requires both counts to still be -7 and every buffer to
        // still read the mark.
        info.inputCount = -7;
        info.outputCount = -7;
        char **fields[] = {&info.condition_dep_type, &info.data_type, &info.type_int, &info.type_float,
                           &info.type_char_star, &info.left_dep_type, &info.right_dep_type, &info.logic_type,
                           &info.logic_op, &info.counter_type, &info.timer_type, &info.condition_type};
        for (char **f : fields)
            *f = texts.add();
    }
    // The index assumes five texts per slot, so slot 2, text 3 reads entry 13.
    QString input(int slot, int text) const { return QString::fromUtf8(inputs[size_t(slot * 5 + text)]); }
    QString output(int slot, int text) const { return QString::fromUtf8(outputs[size_t(slot * 5 + text)]); }
    bool untouched() const
    {
        if (info.inputCount != -7 || info.outputCount != -7)
            return false;
        for (const auto &t : texts.storage)
            if (std::string(t.data()) != kUntouched)
                return false;
        return true;
    }
};

// The program's property table: 300 records whose fifteen texts are 256-byte buffers.
struct PropertyTable
{
    TextBuffers texts;
    std::vector<PropertyDescInfo> records;
    int count = 0;

    PropertyTable() : records(VXKIT_PROPERTY_RECORDS)
    {
        for (PropertyDescInfo &r : records) {
            char **fields[] = {&r.id, &r.type, &r.father, &r.dispName, &r.ctrlType, &r.moType, &r.min, &r.max,
                               &r.step, &r.limit, &r.condition, &r.defaultVal, &r.pair, &r.usrData, &r.tips};
            for (char **f : fields)
                *f = texts.add();
            // The -7 sentinels let untouched() see whether a call set level or visible.
            r.level = -7;
            r.visible = -7;
        }
    }
    bool untouched() const
    {
        // count must still be 0, the value it starts with.
        if (count != 0)
            return false;
        for (const PropertyDescInfo &r : records)
            if (r.level != -7 || r.visible != -7)
                return false;
        for (const auto &t : texts.storage)
            if (std::string(t.data()) != kUntouched)
                return false;
        return true;
    }
};

} // namespace vxtest
