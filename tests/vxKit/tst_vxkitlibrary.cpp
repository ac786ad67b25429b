// The library's surface: exactly the seven exports, no Qt and no JsonCpp, and the two functions
// the program imports called with the program's buffers, where large inputs are cut to fit.

#include "Oracle.h"
#include "VxKitTestKit.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vxtest;

// Checks the built shared library from outside: its dynamic symbols and dependencies through nm
// and readelf, and two exports called through Library.
class TestVxKitLibrary : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // dlerror gives the loader's message when the library did not load.
        QVERIFY2(Library::instance().loaded(), dlerror());
    }

    void exportsExactlySevenNames()
    {
        // --defined-only leaves out the symbols the library imports, so only its own exports are
        // listed.
        const oracle::Result r = oracle::run("nm", {"-D", "--defined-only", VXKIT_LIBRARY_PATH});
        QCOMPARE(r.exitCode, 0);
        QStringList names;
        for (const QByteArray &line : r.out.split('\n'))
            if (!line.trimmed().isEmpty())
                names << QString::fromUtf8(line.trimmed().split(' ').last());
        // Sorted, so the check fails on any extra or missing name, whatever the order nm prints.
        names.sort();
        QCOMPARE(names, QStringList({"read_ocr_confg_from_json", "vxGetFunctionParamsInfos", "vxGetGlobalConfigs",
                                     "vxGetPellarinInfoNloh", "vxNewOcrConfigToOldOneCombine",
                                     "vxOldOCrConfigToNewOneCombine", "vxParamFromPellarin2AlgNloh"}));
    }

    void linksNoQtAndNoJsonCpp()
    {
        const oracle::Result r = oracle::run("readelf", {"-d", VXKIT_LIBRARY_PATH});
        QCOMPARE(r.exitCode, 0);
        // Requiring NEEDED entries shows the dynamic section was really printed before the absence
        // checks rely on it.
        QVERIFY(r.out.contains("NEEDED"));
        QVERIFY2(!r.out.contains("Qt"), r.out.constData());
        QVERIFY2(!r.out.toLower().contains("jsoncpp"), r.out.constData());
        QVERIFY(QString(VXKIT_LIBRARY_PATH).endsWith("/libvxKit_prl_win_x86.so"));
    }

    // 51 inputs, 51 outputs and a 300-byte name: 50 slots each way, the name cut to 255 bytes at a
    // character boundary, and one line that says so.
    void functionInfoFitsTheProgramsBuffers()
    {
        // 254 + 3 (the UTF-8 bytes of 中) + 43 = 300. A cut at byte 255 would fall inside 中, so the
        // name ends after the 254 'a'.
        const std::string longName = std::string(254, 'a') + "中" + std::string(43, 'b'); // 300 bytes
        QByteArray inputs, outputs;
        for (int i = 0; i < 51; ++i) {
            // Only input 0 has the long name; the rest are short.
            const QByteArray name = i == 0 ? QByteArray::fromStdString(longName) : "in" + QByteArray::number(i);
            inputs += (i ? "," : "") + QByteArray("{\"type\": \"int\", \"id\": \"i") + QByteArray::number(i)
                + "\", \"name\": \"" + name + "\", \"type_enum\": \"1\", \"is_complex\": \"false\"}";
            outputs += (i ? "," : "") + QByteArray("{\"type\": \"int\", \"id\": \"o") + QByteArray::number(i)
                + "\", \"name\": \"out\"}";
        }
        const QString path = m_dir.filePath("function_params.json");
        QVERIFY(writeFile(path, "{\"vxBig\": {\"condition_dep_type\": \"d\", \"input_params\": [" + inputs
                                    + "], \"output_params\": [" + outputs + "]}}"));
        FunctionInfo f;
        CapturedOutput captured;
        // Cutting the lists down still returns 0.
        QCOMPARE(Library::instance().getFunctionParamsInfos(path.toUtf8().constData(), "vxBig", &f.info), 0);
        // One line on stderr, not one for each dropped item.
        QCOMPARE(captured.err().count('\n'), 1);
        QCOMPARE(f.info.inputCount, 50);
        QCOMPARE(f.info.outputCount, 50);
        // Field 2 holds the name and field 1 the id.
        QCOMPARE(f.input(0, 2).toStdString(), std::string(254, 'a'));
        // i49 is the last input kept; i50 is dropped.
        QCOMPARE(f.input(49, 1), QString("i49"));
        QCOMPARE(f.output(49, 1), QString("o49"));
    }

    // 301 parameters and a 300-byte display name: 300 records, finished on the whole set first.
    void propertyTableFitsTheProgramsBuffers()
    {
        // 253 + 3 + 44 = 300. Byte 255 falls inside 中, which spans bytes 254 to 256, so 253 'x'
        // remain.
        const std::string longName = std::string(253, 'x') + "中" + std::string(44, 'y'); // 300 bytes
        QByteArray set = "{\"description\": \"StTy=set\"";
        for (int i = 0; i < 301; ++i) {
            QByteArray text = "StTy=int#DiNa=" + (i == 0 ? QByteArray::fromStdString(longName) : QByteArray("P"));
            // Record 299 refers to p300, the one record cut off; record 300 refers to p0.
            if (i == 299)
                text += "#Cond=int-p300=1"; // names the record that does not fit
            if (i == 300)
                text += "#Cond=int-p0=2";
            set += ", \"int-p" + QByteArray::number(i) + "\": \"" + text + "\"";
        }
        set += "}";
        const QString desc = m_dir.filePath("vxParams_description.json");
        const QString params = m_dir.filePath("set_params.json");
        // The description file reaches the set through case/grp/vxBigSet, and the params file
        // names that set in id_map.
        QVERIFY(writeFile(desc, "{\"case\": {\"grp\": {\"vxBigSet\": " + set + "}}}"));
        QVERIFY(writeFile(params, "{\"vxBigParams\": {\"condition_dep_type\": \"\", \"id_map\": \"vxBigSet\"}}"));
        PropertyTable t;
        CapturedOutput captured;
        QCOMPARE(Library::instance().getPellarinInfo(desc.toUtf8().constData(), params.toUtf8().constData(),
                                                     "vxBigParams", &t.count, t.records.data()),
                 0);
        QCOMPARE(captured.err().count('\n'), 1);
        // 301 parameters, 300 records.
        QCOMPARE(t.count, 300);
        QCOMPARE(QString::fromUtf8(t.records[0].dispName).toStdString(), std::string(253, 'x'));
        // Ids gain '%' and their number, as in the OCR nodes.
        QCOMPARE(QString::fromUtf8(t.records[299].id), QString("int-p299%299"));
        // The condition still names p300 with its number, so numbers are given over all 301
        // parameters before the list is cut.
        QCOMPARE(QString::fromUtf8(t.records[299].condition), QString("int-p300%300=1"));
    }
};

QTEST_GUILESS_MAIN(TestVxKitLibrary)
#include "tst_vxkitlibrary.moc"
