// A tool's property description (ZDVisionTools::toolProperty) of 1, 5 and 20 complex parameters
// against a 2 MB parameter description file, against the kit calls it makes
// (vxGetFunctionParamsInfos once, vxGetPellarinInfoNloh per complex parameter) on buffers of
// the same sizes. Median of 5 runs each, alternating, all in this run; figures are ratios
// against the bare kit calls.

#include "BenchTiming.h"

#include "base/ZDSettings.h"
#include "controls/ZDPropertyInfo.h"
#include "device/ZDDeviceResource.h"
#include "vision/ZDVisionTools.h"

#include "vxKit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

// Together with kEntries this sets the size of the description file: 330 sets of 40 entries each
// make 13,200 entry strings.
constexpr int kSets = 330;
constexpr int kEntries = 40;

// Creates the parent directory first. If the file cannot be opened, nothing is written and no
// error is reported.
void writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
}

// The package: function_params.json with vxBench1/5/20, a description of kSets sets.
void writePackage(const QString &root, const QString &language)
{
    // Each vxBench tool gets one simple int input followed by n complex inputs. The complex inputs
    // name sets i*7 % kSets, so n = 5 uses vxSet0, 7, 14, 21 and 28. For n = 20 the highest is
    // 133, so no set repeats.
    QString params = QStringLiteral("{\n");
    for (int n : {1, 5, 20}) {
        params += QStringLiteral("\"vxBench%1\": {\"condition_dep_type\": \"\", \"id_map\": \"NULL\", \"input_params\": [").arg(n);
        params += QStringLiteral("{\"type\": \"int\", \"id\": \"simple\", \"name\": \"Simple\", \"type_enum\": \"1\", \"is_complex\": \"false\"}");
        for (int i = 0; i < n; ++i)
            params += QStringLiteral(", {\"type\": \"p\", \"id\": \"vxSet%1\", \"name\": \"Set %1\", \"type_enum\": \"1\", "
                                     "\"is_complex\": \"true\"}")
                          .arg(i * 7 % kSets);
        // The trailing comma is valid JSON because the set entries follow. Only the last set entry
        // is written without a comma.
        params += QStringLiteral("], \"output_params\": []},\n");
        // One page holding a group tied to the kit function and a fixed group. main expects n + 3
        // groups on this page from toolProperty.
        writeText(QStringLiteral("%1/toolkit/vxBench%2/property.xml").arg(root).arg(n),
                  QStringLiteral("<Root Method=\"vxBench%1\"><Pages><Page Id=\"P\" DisplayName=\"P\">"
                                 "<Group Id=\"own\" DisplayName=\"Own\" vxKit=\"bench:vxBench%1\"/>"
                                 "<Group Id=\"fixed\" DisplayName=\"F\" Fixed=\"1\"/></Page></Pages></Root>")
                      .arg(n));
    }
    // Each set points through id_map to a key of the form vxSet<s>Map, which the description below
    // defines.
    for (int s = 0; s < kSets; ++s)
        params += QStringLiteral("\"vxSet%1\": {\"condition_dep_type\": \"\", \"id_map\": \"vxSet%1Map\"}%2\n")
                      .arg(s).arg(s + 1 < kSets ? QStringLiteral(",") : QString());
    params += QStringLiteral("}\n");
    QString desc;
    QTextStream out(&desc);
    out << "{\"case\": {\"tools\": {\n";
    for (int s = 0; s < kSets; ++s) {
        out << QStringLiteral("\"vxSet%1Map\": {\"description\": \"StTy=set\"").arg(s);
        // Each entry is a single '#'-separated string of key=value pairs. The long tip text pads
        // the file to a realistic size.
        for (int e = 0; e < kEntries; ++e)
            out << QStringLiteral(", \"int-e%1\": \"StTy=int#DiNa=Entry number %1 of set %2#CtTy=vxSpinBox#Min=0#Max=1000#"
                                  "Step=1#Defa=%1#Visi=1#Tips=A tool tip long enough to make the file realistic %1\"")
                       .arg(e).arg(s);
        out << (s + 1 < kSets ? "},\n" : "}\n");
    }
    out << "}}}\n";
    out.flush();
    // Both files go under vxkit/<language>, using the same language main reads from the settings.
    writeText(QStringLiteral("%1/vxkit/%2/function_params.json").arg(root, language), params);
    writeText(QStringLiteral("%1/vxkit/%2/vxParams_description.json").arg(root, language), desc);
}

// The kit calls alone, on buffers of the sizes the tool kit allocates.
void bareKitCalls(const QString &root, const QString &language, int n)
{
    const QByteArray params = QStringLiteral("%1/vxkit/%2/function_params.json").arg(root, language).toUtf8();
    const QByteArray desc = QStringLiteral("%1/vxkit/%2/vxParams_description.json").arg(root, language).toUtf8();
    // The input and output pointer arrays each take FUNCTION_SLOTS*SLOT_TEXTS texts, so twice
    // that. The 12 extra texts are for the single-text fields filled below.
    std::vector<char> texts((size_t(VXKIT_FUNCTION_SLOTS) * VXKIT_SLOT_TEXTS * 2 + 12) * VXKIT_TEXT_BYTES);
    std::vector<char *> in(VXKIT_FUNCTION_SLOTS * VXKIT_SLOT_TEXTS), outp(VXKIT_FUNCTION_SLOTS * VXKIT_SLOT_TEXTS);
    // Counts texts handed out across the three loops, so that no two pointers share a text.
    size_t next = 0;
    for (auto &p : in)
        p = texts.data() + VXKIT_TEXT_BYTES * next++;
    for (auto &p : outp)
        p = texts.data() + VXKIT_TEXT_BYTES * next++;
    FunctionParamsInfo info{};
    info.inputs = in.data();
    info.outputs = outp.data();
    char **fields[] = {&info.condition_dep_type, &info.data_type, &info.type_int, &info.type_float, &info.type_char_star,
                       &info.left_dep_type, &info.right_dep_type, &info.logic_type, &info.logic_op, &info.counter_type,
                       &info.timer_type, &info.condition_type};
    for (auto f : fields)
        *f = texts.data() + VXKIT_TEXT_BYTES * next++;
    const QByteArray name = QStringLiteral("vxBench%1").arg(n).toUtf8();
    vxGetFunctionParamsInfos(params.constData(), name.constData(), &info);
    std::vector<PropertyDescInfo> table(VXKIT_PROPERTY_RECORDS);
    // Holds 15 texts per record, one for each char* field that textSlots lists.
    std::vector<char> records(size_t(VXKIT_PROPERTY_RECORDS) * 15 * VXKIT_TEXT_BYTES);
    for (size_t r = 0; r < table.size(); ++r) {
        PropertyDescInfo &d = table[r];
        char **textSlots[] = {&d.id, &d.type, &d.father, &d.dispName, &d.ctrlType, &d.moType, &d.min, &d.max,
                          &d.step, &d.limit, &d.condition, &d.defaultVal, &d.pair, &d.usrData, &d.tips};
        for (size_t t = 0; t < 15; ++t)
            *textSlots[t] = records.data() + (r * 15 + t) * VXKIT_TEXT_BYTES;
    }
    // Starts at input 1, skipping the simple int that writePackage puts first. Each call gets the
    // second text of input i's slot and a fresh count.
    for (int i = 1; i < info.inputCount; ++i) {
        int count = 0;
        vxGetPellarinInfoNloh(desc.constData(), params.constData(), info.inputs[i * VXKIT_SLOT_TEXTS + 1], &count,
                              table.data());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchtiming::isolateEnvironment(home.path());
    QCoreApplication app(argc, argv);
    benchtiming::quietLogging();
    // Runs before the settings are read, because the language taken from them decides where the
    // package is written.
    ZDConfig::instance()->init();
    const QString language = ZDSettings::instance()->language();
    const QString root = home.path() + QStringLiteral("/package");
    writePackage(root, language);
    // Only the description file's size is reported, in MiB.
    const double mb = double(QFileInfo(root + QStringLiteral("/vxkit/") + language + QStringLiteral("/vxParams_description.json")).size()) / (1024 * 1024);
    std::printf("toolProperty against the bare kit calls, description file %.1f MB, median of 5\n", mb);
    // Built without a device resource, since only property descriptions are timed.
    ZDVisionTools tools(QPointer<ZDDeviceResource>(), nullptr);
    tools.init(root);
    for (int n : {1, 5, 20}) {
        std::vector<double> full, bare;
        benchtiming::alternate(
            [&] {
                const auto start = benchtiming::Clock::now();
                // unique_ptr owns the returned description, so every run frees it before the next
                // one starts.
                std::unique_ptr<_tagZDPropertyInfo> info(tools.toolProperty(QStringLiteral("vxBench%1").arg(n)));
                full.push_back(benchtiming::msSince(start));
                // Only a null result or a group count other than n + 3 is reported. Timing
                // continues either way.
                if (!info || info->pages.at(0)->groups.size() != n + 3)
                    std::printf("  wrong result\n");
            },
            [&] {
                const auto start = benchtiming::Clock::now();
                bareKitCalls(root, language, n);
                bare.push_back(benchtiming::msSince(start));
            });
        const double f = benchtiming::median(full);
        const double b = benchtiming::median(bare);
        // Prints the ratio against the bare calls. For example, 3.0 ms against 1.5 ms prints 2.00
        // x.
        std::printf("%2d complex parameters: %.2f x (%.1f ms vs %.1f ms)\n", n, f / b, f, b);
    }
    return 0;
}
