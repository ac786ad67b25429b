// Typed parameter values: structure, pair and scalar texts become JSON members; text cutting and
// the locale-independent number readers. std::stoi/std::stof and Python's struct are the oracles.

#include "Oracle.h"
#include "VxKitInternal.h"
#include "VxKitTestKit.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cstdlib>

using namespace vxtest;
using vxkit::Json;

// Qt test object whose private slots QtTest runs in turn; each name_data slot fills the table that
// the slot of the same name reads row by row through QFETCH.
class TestVxTypedValue : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix splitText's rules: an empty text gives no pieces, one trailing delimiter adds
    // no empty piece while leading and doubled ones do, and pieces lose surrounding spaces but
    // keep tabs, so "  a , \tb\t " gives "a" and "\tb\t".
    void splitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("empty") << "" << "," << QStringList();
        QTest::newRow("final delimiter") << "a,b," << "," << QStringList({"a", "b"});
        QTest::newRow("leading delimiter") << ",a" << "," << QStringList({"", "a"});
        QTest::newRow("two in a row") << "a,,b" << "," << QStringList({"a", "", "b"});
        QTest::newRow("spaces trimmed, tabs kept") << "  a , \tb\t " << "," << QStringList({"a", "\tb\t"});
        // Spaces alone and a lone delimiter both give one empty piece, unlike the empty text at
        // the top of the table.
        QTest::newRow("only spaces") << "   " << "," << QStringList({""});
        QTest::newRow("only the delimiter") << "," << "," << QStringList({""});
        QTest::newRow("typed name") << "struct-vxPoint-p" << "-" << QStringList({"struct", "vxPoint", "p"});
    }
    void splitText()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, pieces);
        QStringList got;
        // Only the first Latin-1 character of the delimiter column is passed, since splitText
        // takes a single char; every row's delimiter is one character.
        for (const std::string &p : vxkit::splitText(text.toStdString(), delimiter.toLatin1().at(0)))
            got << QString::fromStdString(p);
        QCOMPARE(got, pieces);
    }

    // Each row parses a start target, sets one typed name to a value text, then checks the return
    // code, the whole target and what each stream printed. The first '-' field of the name is the
    // type; "struct" names fill a structure from the value's groups.
    void setTypedValue_data()
    {
        QTest::addColumn<QString>("start"); // the target before the call
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("json"); // the target after the call
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Empty standard-output expectation for rows that only give an error text.
        const QString none;
        // out and err default to empty, so most rows give only the result and the expected JSON.
        auto row = [](const char *tag, const QString &start, const QString &name, const QString &value, int result,
                      const QString &json, const QString &out = QString(), const QString &err = QString()) {
            QTest::newRow(tag) << start << name << value << result << json << out << err;
        };
        // This structure's members come out as floating numbers (3.0, 5.0), while vxPoint2i below
        // keeps integers.
        row("ksize", "{}", "struct-vxKsize-ksize", "3,5", 0,
            R"({"struct-vxKsize-ksize":{"int-width":3.0,"int-height":5.0}})");
        row("point2i", "{}", "struct-vxPoint2i-p", " 3 , 5 ", 0, R"({"struct-vxPoint2i-p":{"int-x":3,"int-y":5}})");
        // A value count that does not fit the structure still returns 0 and writes every member as
        // zero.
        row("point wrong count", "{}", "struct-vxPoint-p", "1,2,3", 0,
            R"({"struct-vxPoint-p":{"float-x":0.0,"float-y":0.0}})");
        // '|' separates the groups of a nested structure and ',' the numbers inside one: "1,2|3"
        // gives the point 1,2 and the radius 3.
        row("circle", "{}", "struct-vxCircle-c", "1,2|3", 0,
            R"({"struct-vxCircle-c":{"struct-vxPoint-p":{"float-x":1.0,"float-y":2.0},"float-r":3.0}})");
        // A wrong count in any group zeroes the whole structure, the radius included.
        row("circle wrong count", "{}", "struct-vxCircle-c", "1,2,3|5", 0,
            R"({"struct-vxCircle-c":{"struct-vxPoint-p":{"float-x":0.0,"float-y":0.0},"float-r":0.0}})");
        row("rotated rect", "{}", "struct-vxRotatedRect-r", "10,20|45|100|50", 0,
            R"({"struct-vxRotatedRect-r":{"struct-vxPoint-center":{"float-x":10.0,"float-y":20.0},)"
            R"("float-angle":45.0,"float-width":100.0,"float-height":50.0}})");
        row("line", "{}", "struct-vxLine-l", "10,20|30,40", 0,
            R"({"struct-vxLine-l":{"struct-vxPoint-p1":{"float-x":10.0,"float-y":20.0},)"
            R"("struct-vxPoint-p2":{"float-x":30.0,"float-y":40.0}}})");
        row("line without groups", "{}", "struct-vxLine-l", "10,20", 0,
            R"({"struct-vxLine-l":{"struct-vxPoint-p1":{"float-x":0.0,"float-y":0.0},)"
            R"("struct-vxPoint-p2":{"float-x":0.0,"float-y":0.0}}})");
        // An existing structure member is updated in place: "extra" stays, and "lt", which held a
        // number, is replaced by the point object.
        row("rect over existing", R"({"struct-vxRect-r":{"extra":1,"struct-vxPoint-lt":2}})", "struct-vxRect-r",
            "1,2|3,4", 0,
            R"({"struct-vxRect-r":{"extra":1,"struct-vxPoint-lt":{"float-x":1.0,"float-y":2.0},)"
            R"("struct-vxPoint-rb":{"float-x":3.0,"float-y":4.0}}})");
        row("quadrilateral", "{}", "struct-vxQuadrilateral-q", "1,2|3,4|5,6|7,8", 0,
            R"({"struct-vxQuadrilateral-q":{"struct-vxPoint-p0":{"float-x":1.0,"float-y":2.0},)"
            R"("struct-vxPoint-p1":{"float-x":3.0,"float-y":4.0},"struct-vxPoint-p2":{"float-x":5.0,"float-y":6.0},)"
            R"("struct-vxPoint-p3":{"float-x":7.0,"float-y":8.0}}})");
        row("rectangle box", "{}", "struct-vxRectangleBox-b", "1,2,3,4", 0,
            R"({"struct-vxRectangleBox-b":{"int-left":1,"int-top":2,"int-right":3,"int-bottom":4}})");
        row("empty text", "{}", "struct-vxRectangleBox-b", "", 0,
            R"({"struct-vxRectangleBox-b":{"int-left":0,"int-top":0,"int-right":0,"int-bottom":0}})");
        // The first group is the range count, and the ranges follow separated by ':'. Here two are
        // requested; "1,2,3" has the wrong count, so the second range is all zeros.
        row("colour ranges", "{}", "struct-vxColorRangeParams-c", "2|0,10,20,30,40,50:1,2,3", 0,
            R"({"struct-vxColorRangeParams-c":{"int-num":2,"struct-vxHSV*-range":[{"int-hmin":0,"int-hmax":10,)"
            R"("int-smin":20,"int-smax":30,"int-vmin":40,"int-vmax":50},{"int-hmin":0,"int-hmax":0,"int-smin":0,)"
            R"("int-smax":0,"int-vmin":0,"int-vmax":0}]}})");
        // The count is lowered to the ranges supplied: 5 requested, one given, "int-num" becomes
        // 1.
        row("colour count beyond ranges", "{}", "struct-vxColorRangeParams-c", "5|1,2,3,4,5,6", 0,
            R"({"struct-vxColorRangeParams-c":{"int-num":1,"struct-vxHSV*-range":[{"int-hmin":1,"int-hmax":2,)"
            R"("int-smin":3,"int-smax":4,"int-vmin":5,"int-vmax":6}]}})");
        // A negative count, like a count with no ranges, gives "int-num" 0 and no range array.
        row("colour negative count", "{}", "struct-vxColorRangeParams-c", "-1|1,2,3,4,5,6", 0,
            R"({"struct-vxColorRangeParams-c":{"int-num":0}})");
        row("colour without ranges", "{}", "struct-vxColorRangeParams-c", "3", 0,
            R"({"struct-vxColorRangeParams-c":{"int-num":0}})");
        // An unknown structure or a bare "struct" leaves the target untouched, prints one line on
        // standard error and still returns 0.
        row("unknown structure", "{}", "struct-vxNothing-n", "1", 0, "{}", none,
            "Error:struct-vxNothing-n not found or invalid JSON structure.\n");
        row("bare struct", "{}", "struct", "1", 0, "{}", none, "Error:struct not found or invalid JSON structure.\n");
        // A number that fails to read returns -1, prints the reader's text on standard output and
        // leaves the target unchanged.
        row("structure number fails", "{}", "struct-vxPoint-p", "a,1", -1, "{}", "error:invalid stof argument\n");
        // When the existing member is a number, the JSON library's type error is reported the same
        // way and the 5 stays.
        row("structure into a number", R"({"struct-vxPoint-p":5})", "struct-vxPoint-p", "1,2", -1,
            R"({"struct-vxPoint-p":5})",
            "error:[json.exception.type_error.305] cannot use operator[] with a string argument with number\n");
        // A pair name sets two members of one type, one per '|' group.
        row("int pair", "{}", "int-min-max", "1|5", 0, R"({"int-min":1,"int-max":5})");
        row("float pair", "{}", "float-lo-hi", "0.5 | 1.5", 0, R"({"float-lo":0.5,"float-hi":1.5})");
        // With only one group both members become 0, written as integers.
        row("pair with one group", "{}", "bool-a-b", "1", 0, R"({"bool-a":0,"bool-b":0})");
        row("text pair", "{}", "char*-a-b", "x|y", 0, "{}");
        row("enumeration", "{}", "enum-vxDateYearBits-year_bits", "4", 0, R"({"enum-vxDateYearBits-year_bits":4})");
        // A char* value is trimmed, so spaces alone give an empty text.
        row("text of spaces", "{}", "char*-s", "   ", 0, R"({"char*-s":""})");
        // A type outside the handled ones is kept as trimmed text, with "0" for an empty value.
        row("unlisted type empty", "{}", "uchar-u", "", 0, R"({"uchar-u":"0"})");
        row("unlisted type kept", "{}", "uchar-u", " 7 x ", 0, R"({"uchar-u":"7 x"})");
        row("int empty", "{}", "int-x", "", 0, R"({"int-x":0})");
        // Reading stops at the first non-digit, so " 12px" gives 12.
        row("int with unit", "{}", "int-x", " 12px", 0, R"({"int-x":12})");
        // The range is a 32-bit int's: -2147483648 passes, 2147483648 is out of range.
        row("int lowest", "{}", "int-x", "-2147483648", 0, R"({"int-x":-2147483648})");
        row("int too large", "{}", "int-x", "2147483648", -1, "{}", "error:stoi argument out of range\n");
        row("bool word", "{}", "bool-b", "true", -1, "{}", "error:invalid stoi argument\n");
        // float values are rounded to single precision and stored widened: 0.1 becomes
        // 0.10000000149011612.
        row("float single precision", "{}", "float-x", "0.1", 0, R"({"float-x":0.10000000149011612})");
        // double members go through the single-precision reader too, so 1e40 overflows with the
        // stof text.
        row("double overflow", "{}", "double-d", "1e40", -1, "{}", "error:stof argument out of range\n");
        // 1e-40 lies below the smallest normal float and is out of range; 0e-99 is exactly zero
        // and passes.
        row("float underflow", "{}", "float-x", "1e-40", -1, "{}", "error:stof argument out of range\n");
        row("float zero exponent", "{}", "float-x", "0e-99", 0, R"({"float-x":0.0})");
        // An exponent is taken only with digits, so "5.e" reads as 5 and " -1.5e2xyz" as -150.
        row("float prefix", "{}", "float-x", " -1.5e2xyz", 0, R"({"float-x":-150.0})");
        row("float bare exponent", "{}", "float-x", "5.e", 0, R"({"float-x":5.0})");
        // Hexadecimal and infinity forms are not read: "0x10" stops after the 0, and "inf" has no
        // digits and fails.
        row("float no hex", "{}", "float-x", "0x10", 0, R"({"float-x":0.0})");
        row("float no inf", "{}", "float-x", "inf", -1, "{}", "error:invalid stof argument\n");
    }
    void setTypedValue()
    {
        QFETCH(QString, start);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(int, result);
        QFETCH(QString, json);
        QFETCH(QString, out);
        QFETCH(QString, err);
        Json target = Json::parse(start.toStdString());
        CapturedOutput captured;
        const int got = vxkit::setTypedValue(name.toStdString(), value.toStdString(), target);
        captured.stop();
        QCOMPARE(got, result);
        QCOMPARE(QString::fromStdString(target.dump()), json);
        QCOMPARE(captured.out(), out);
        QCOMPARE(captured.err(), err);
    }

    // Our readers accept what std::stoi and std::stof accept in the C locale, with the same
    // values and the same error texts (hexadecimal, infinity and NaN forms aside).
    void numbersMatchTheStandardReaders()
    {
        // Cases: leading tabs, spaces and newlines, signs, leading zeros, trailing junk, the int
        // limits and one past them, empty and sign-only texts, a space after the sign, and float
        // bounds: 3.4e38 fits, 3.5e38 does not, 1.17549435e-38 is near the smallest normal float.
        const char *texts[] = {"0", "42", " +7", "\t-13abc", "00012", "-0", "2147483647", "-2147483649",
                               "99999999999999999999", "", "-", "+ 1", "x1", "3.9", "1e3", ".5", "5.", "-.5e-2",
                               "1e", "1e+", "3.4e38", "3.5e38", "1.17549435e-38", "1e-50", "0.000", "  \n 8"};
        for (const char *t : texts) {
            const std::string text = t;
            int i = 0;
            std::string ierr;
            const bool iok = vxkit::parseInt32(text, i, &ierr);
            // std::stoi decides each expectation: a value must match exactly, and each of its two
            // exceptions must be matched by a false return with the fixed error text.
            try {
                const int want = std::stoi(text);
                QVERIFY2(iok && i == want, t);
            } catch (const std::invalid_argument &) {
                QVERIFY2(!iok && ierr == "invalid stoi argument", t);
            } catch (const std::out_of_range &) {
                QVERIFY2(!iok && ierr == "stoi argument out of range", t);
            }
            float f = 0.0f;
            std::string ferr;
            const bool fok = vxkit::parseFloat32(text, f, &ferr);
            try {
                const float want = std::stof(text);
                // Exact equality means the reader must round to the same float as stof; -0 and 0
                // compare equal here.
                QVERIFY2(fok && f == want, t);
            } catch (const std::invalid_argument &) {
                QVERIFY2(!fok && ferr == "invalid stof argument", t);
            } catch (const std::out_of_range &) {
                QVERIFY2(!fok && ferr == "stof argument out of range", t);
            }
        }
    }

    // Single precision as Python's struct gives it, printed the same way.
    void singlePrecisionAgainstPython()
    {
        const QStringList values = {"0.1", "3.3", "-2.5e10", "123456.789", "0.001", "7"};
        Json target = Json::object();
        for (const QString &v : values)
            QCOMPARE(vxkit::setTypedValue("float-" + std::to_string(target.size()), v.toStdString(), target), 0);
        // Packing to 4 bytes and unpacking rounds each value to single precision; Python then
        // prints compact JSON, and "7" shows whole values need "7.0".
        const QByteArray script = "import json, struct, sys\n"
                                  "vals = sys.argv[1:]\n"
                                  "print(json.dumps({'float-%d' % i: struct.unpack('f', struct.pack('f', float(v)))[0]"
                                  " for i, v in enumerate(vals)}, separators=(',', ':')))\n";
        // With -c the values after the script land in sys.argv[1:].
        const oracle::Result r = oracle::run(oracle::python(), QStringList({"-c", QString::fromUtf8(script)}) + values);
        QCOMPARE(r.exitCode, 0);
        // trimmed() drops the newline print adds.
        QCOMPARE(QString::fromStdString(target.dump()), QString::fromUtf8(r.out.trimmed()));
    }

    // A host that sets a decimal-comma locale changes nothing.
    void independentOfTheLocale()
    {
        // The German locale is built into a temporary directory so no installed locale is needed;
        // an exit code of 1 is still accepted.
        QTemporaryDir dir;
        QProcess localedef;
        localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
        if (!localedef.waitForFinished(60000) || localedef.exitCode() > 1)
            QFAIL("cannot build a German locale (scripts/install-deps.sh installs locales)");
        // LOCPATH makes setlocale look in that directory.
        qputenv("LOCPATH", dir.path().toUtf8());
        // This locale's decimal separator is a comma, so strtof-style reading would take only the
        // 2 of "2.5".
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            QFAIL("the German locale just built does not load");
        Json target = Json::object();
        const int result = vxkit::setTypedValue("float-x", "2.5", target);
        // Locale and LOCPATH are restored before comparing, because a failing QCOMPARE returns at
        // once and would leave later tests in the German locale.
        std::setlocale(LC_NUMERIC, "C");
        qunsetenv("LOCPATH");
        QCOMPARE(result, 0);
        // 2.5 is exact in single precision, so the widened double equals it.
        QCOMPARE(target["float-x"].get<double>(), 2.5);
    }
};

QTEST_GUILESS_MAIN(TestVxTypedValue)
#include "tst_vxtypedvalue.moc"
