// Setting-code symbols, the contents the dialog makes of commands and typed text, the sheet's
// framing and layout, the dialog's controls and the interface setting code (offscreen). Symbols
// are read back with ZXingReader.

#include "SettingCodeTestSupport.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "tools/settingcode/BarcodeProgramming.h"
#include "tools/settingcode/MakeBarcodeWidget.h"
#include "tools/settingcode/SetCodeDialog.h"
#include "widgets/SpinSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// Every code's content in the sheet's order, the fixed enter, batch and exit codes included, so
// tests can check the framing as well as the entries.
QStringList contentsOf(const MakeBarcodeWidget *sheet)
{
    QStringList out;
    for (const SheetCode &c : sheet->sheetCodes())
        out << c.content;
    return out;
}

// The codes of a sheet without its enter, batch and exit codes.
QStringList addedContents(const MakeBarcodeWidget *sheet)
{
    QStringList out;
    for (const SheetCode &c : sheet->sheetCodes())
        if (!c.fixedCode)
            out << c.content;
    return out;
}

// Renders `text` as a Code 128 symbol into a fresh SheetCode and returns it whatever
// renderSettingCode reports. It is used to feed sheets built directly, whose own code type does
// not have to be 1.
SheetCode code128(const QString &text)
{
    SheetCode c;
    renderSettingCode(CodeType128, text, c);
    return c;
}

// Owns a parentless BarcodeProgramming dialog and reaches its controls by object name, so each
// test gets a fresh dialog that is deleted when the test function returns.
struct Dialog
{
    std::unique_ptr<BarcodeProgramming> d{new BarcodeProgramming(nullptr)};

    template <typename T>
    T *child(const char *name) const
    {
        return d->findChild<T *>(QLatin1String(name));
    }
    // Picks the combo entry whose item data equals `type`, so callers pass the type numbers 1 to 5
    // and not row positions; the combo lists them in the order 1, 3, 4, 2, 5.
    void selectType(int type)
    {
        auto *combo = child<QComboBox>("typeCombo");
        combo->setCurrentIndex(combo->findData(type));
    }
    // Clicks the check only when its state differs from the one wanted, so the dialog's click
    // handling runs and a second call cannot flip it back. A length of 0 or less turns cutting off
    // and leaves the spin box alone; for example, setCutting(10) on an unchecked box clicks it,
    // then sets the spin to 10.
    void setCutting(int length)
    {
        auto *check = child<QCheckBox>("digitCheck");
        if (check->isChecked() != (length > 0))
            check->click();
        if (length > 0)
            child<QSpinBox>("digitMaxSpin")->setValue(length);
    }
    // Goes through the generate button, as a user would; the tests show that this drops the listed
    // commands and makes the sheet from the typed text alone.
    void typeText(const QString &text)
    {
        child<QLineEdit>("dataEdit")->setText(text);
        child<QPushButton>("generateButton")->click();
    }
    // True only when the PDF, Word and print buttons are all enabled.
    bool outputsEnabled() const
    {
        return child<QPushButton>("pdfButton")->isEnabled() && child<QPushButton>("wordButton")->isEnabled()
               && child<QPushButton>("printButton")->isEnabled();
    }
    MakeBarcodeWidget *sheet() const { return d->sheetWidget(); }
};

} // namespace

// QtTest runs each `_data` function before its partner and calls the partner once per row.
class TstSettingCodeSheet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void symbols_data();
    void symbols();
    void symbolsRefused_data();
    void symbolsRefused();
    void addCommand_data();
    void addCommand();
    void listedEntries_data();
    void listedEntries();
    void typedText_data();
    void typedText();
    void combinedLimit();
    void renderFailureDisablesOutputs();
    void sheetHeight();
    void boxClampedAndCentred();
    void fixedCodesOnTwoDSheet();
    void longCaptionStaysInItsBox();
    void framing_data();
    void framing();
    void endSheetOnceAndNotBeforeBegin();
    void initialState();
    void typeShowsRows_data();
    void typeShowsRows();
    void slidersRelayOutWithoutRendering();
    void digitMaxClamps();
    void interfaceCode();
    void interfaceListEmpty();
};

// English texts are set so that the captions and window titles compared through translateText
// match. Without ZXingReader, decodeImage would only ever return an empty Decoded.
void TstSettingCodeSheet::initTestCase()
{
    widgettest::initEnvironment();
    ZDSettings::instance()->init();
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("ZXingReader")).isEmpty());
}

// The expected format is the name ZXingReader prints; reader initialisation is expected only for
// types 1 and 5, the types whose whole sheets the output tests also read that way.
void TstSettingCodeSheet::symbols_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("readerInit");
    QTest::newRow("Code 128") << 1 << "@ILLSCN1;" << "Code128" << true;
    QTest::newRow("Data Matrix") << 2 << "@DFMCAL;DFMSETabc;" << "DataMatrix" << false;
    QTest::newRow("PDF417") << 3 << "@ILLSCN1;ILLPOS2;" << "PDF417" << false;
    QTest::newRow("QR Code") << 4 << "@ILLSCN1;" << "QRCode" << false;
    QTest::newRow("Data Matrix, reader programming") << 5 << "@ILLSCN1;" << "DataMatrix" << true;
    QTest::newRow("QR Code, UTF-8 text") << 4 << QStringLiteral("@NOTE\u00c4\u4e2d;") << "QRCode" << false;
}

// Encodes with the working folder switched to an empty temporary one, so any stray file written by
// the encoder shows up in the entry count.
void TstSettingCodeSheet::symbols()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(bool, readerInit);
    // Encoding writes nothing into the working folder.
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    QDir::setCurrent(work.path());
    QByteArray bmp;
    const bool made = encodeSettingCode(type, text, bmp);
    // The folder is switched back before the first QVERIFY, because a failing QVERIFY returns at
    // once and would leave the process in the temporary folder.
    QDir::setCurrent(before);
    QVERIFY(made);
    QVERIFY(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // "BM" is the signature that opens every BMP file.
    QVERIFY(bmp.startsWith("BM"));
    QImage image;
    QVERIFY(image.loadFromData(bmp, "BMP"));
    const codetest::Decoded d = codetest::decodeImage(image);
    QCOMPARE(d.bytes, text.toUtf8());
    QCOMPARE(d.format, format);
    QCOMPARE(d.readerInit, readerInit);
    // The sheet's image of the same symbol reads the same.
    SheetCode code;
    // The sheet's render keeps the text itself as the caption.
    QVERIFY(renderSettingCode(type, text, code));
    QCOMPARE(code.caption, text);
    QCOMPARE(codetest::decodeImage(code.image.toImage()).bytes, text.toUtf8());
}

// Types 0 and 6 sit just outside 1 to 5; the other rows pass each symbology's capacity.
void TstSettingCodeSheet::symbolsRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("type 0") << 0 << "@ILLSCN1;";
    QTest::newRow("type 6") << 6 << "@ILLSCN1;";
    QTest::newRow("Code 128 of 200 characters") << 1 << QString(200, QLatin1Char('A'));
    QTest::newRow("Data Matrix over its capacity") << 5 << QString(4000, QLatin1Char('x'));
    QTest::newRow("QR Code over its capacity") << 4 << QString(8000, QLatin1Char('x'));
}

void TstSettingCodeSheet::symbolsRefused()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    QDir::setCurrent(work.path());
    // Pre-filled so the test proves that a refusal empties the buffer rather than leaving old
    // bytes in it.
    QByteArray bmp("left over");
    const bool made = encodeSettingCode(type, text, bmp);
    SheetCode code;
    // A caption set beforehand proves that a refused render leaves the SheetCode untouched.
    code.caption = QStringLiteral("kept");
    const bool rendered = renderSettingCode(type, text, code);
    QDir::setCurrent(before);
    QVERIFY(!made);
    QVERIFY(bmp.isEmpty());
    QVERIFY(!rendered);
    QCOMPARE(code.caption, QStringLiteral("kept"));
    QVERIFY(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// DFMADD, DFMSET and MPCADD split their value on '|' into one entry per part, each prefixed with
// the command, and an empty part leaves the bare command: "a||b" gives DFMADDa, DFMADD, DFMADDb.
// DFMADD and DFMSET are preceded by DFMCAL; any other command keeps its value, bars and all.
void TstSettingCodeSheet::addCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("DFMADD with an empty part") << "DFMADD" << "a||b" << QStringList{"DFMCAL", "DFMADDa", "DFMADD", "DFMADDb"};
    QTest::newRow("DFMSET, one part") << "DFMSET" << "0123" << QStringList{"DFMCAL", "DFMSET0123"};
    QTest::newRow("MPCADD") << "MPCADD" << "x|y" << QStringList{"MPCADDx", "MPCADDy"};
    QTest::newRow("other") << "ILLSCN" << "1" << QStringList{"ILLSCN1"};
    QTest::newRow("other keeps its bars") << "ILLPOS" << "1|2" << QStringList{"ILLPOS1|2"};
}

void TstSettingCodeSheet::addCommand()
{
    QFETCH(QString, command);
    QFETCH(QString, value);
    QFETCH(QStringList, entries);
    Dialog p;
    // An entry is added and then cleared first, so the row also checks that clearCommands leaves
    // nothing behind.
    p.d->addCommand(QStringLiteral("ILLSCN"), QStringLiteral("0"));
    p.d->clearCommands();
    p.d->addCommand(command, value);
    QCOMPARE(p.d->commandList(), entries);
}

// On 1-D sheets a DFMSET or DFMADD entry, or any entry at least as long as the cutting length,
// becomes its 6-character head, then digit codes taking two characters each, then @DIGSAV. Letters
// a to f are upper-cased, G to Z and ';' are dropped, and '|' becomes @DIGIVB and breaks the
// pairing: "1a2|3" gives @DIGIT1,ITA, @DIGIT2, @DIGIVB, @DIGIT3. On 2-D sheets the entries are
// joined after one '@', each ended by ';'.
void TstSettingCodeSheet::listedEntries_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("cutting"); // 0: off
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("1-D, short entry") << 1 << 0 << QStringList{"DFMCAL"} << QStringList{"@DFMCAL"};
    QTest::newRow("1-D, DFMSET cut into digits")
        << 1 << 0 << QStringList{"DFMSET0123"} << QStringList{"@DFMSET", "@DIGIT0,IT1", "@DIGIT2,IT3", "@DIGSAV"};
    QTest::newRow("1-D, digit codes of 1A2|3")
        << 1 << 0 << QStringList{"DFMADD1a2|3"}
        << QStringList{"@DFMADD", "@DIGIT1,ITA", "@DIGIT2", "@DIGIVB", "@DIGIT3", "@DIGSAV"};
    QTest::newRow("1-D, a 7-character head with no rest gives nothing") << 1 << 0 << QStringList{"@DFMSET"} << QStringList{};
    QTest::newRow("1-D, G to Z and ; dropped") << 1 << 0 << QStringList{"DFMSET1g;2"} << QStringList{"@DFMSET", "@DIGIT1,IT2", "@DIGSAV"};
    QTest::newRow("1-D, cutting off leaves others whole")
        << 1 << 0 << QStringList{"ILLSCN1234567890123"} << QStringList{"@ILLSCN1234567890123"};
    QTest::newRow("1-D, entry of the cutting length is cut")
        << 1 << 10 << QStringList{"ILLSCN1234"} << QStringList{"@ILLSCN", "@DIGIT1,IT2", "@DIGIT3,IT4", "@DIGSAV"};
    QTest::newRow("1-D, entry below it is whole") << 1 << 10 << QStringList{"ILLSCN123"} << QStringList{"@ILLSCN123"};
    QTest::newRow("2-D, combined") << 2 << 0 << QStringList{"DFMCAL", "DFMSETabc"} << QStringList{"@DFMCAL;DFMSETabc;"};
    QTest::newRow("2-D, a ; inside a value stays in") << 4 << 0 << QStringList{"NOTEa;b"} << QStringList{"@NOTEa;b;"};
}

void TstSettingCodeSheet::listedEntries()
{
    QFETCH(int, type);
    QFETCH(int, cutting);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, codes);
    Dialog p;
    // Cutting is set before the type here, while typedText sets it after, so both orders are
    // exercised.
    p.setCutting(cutting);
    p.selectType(type);
    // Each row's entries as they stand (a command code of its own, so addCommand adds no DFMCAL).
    for (const QString &c : commands)
        p.d->addCommand(c, QString());
    p.d->makeCodes();
    QCOMPARE(addedContents(p.sheet()), codes);
    QVERIFY(p.outputsEnabled());
}

// Typed text is split on ';' and each command is prefixed with '@' unless it brings its own '#'.
// The '@' and ';' do not count toward the cutting length: with cutting at 10, "@ILLSCN1234;" has
// 12 characters and stays whole, and one more digit makes it cut.
void TstSettingCodeSheet::typedText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("cutting");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("1-D, one command") << 1 << 0 << "ABC" << QStringList{"@ABC;"};
    QTest::newRow("1-D, two commands, own prefix kept") << 1 << 0 << "#A1;B2" << QStringList{"#A1;", "@B2;"};
    QTest::newRow("1-D, only separators") << 1 << 0 << ";;" << QStringList{"@;"};
    QTest::newRow("1-D, at the cutting length + 2") << 1 << 10 << "@ILLSCN1234;" << QStringList{"@ILLSCN1234;"};
    QTest::newRow("1-D, past it: cut")
        << 1 << 10 << "@ILLSCN12345;" << QStringList{"@ILLSCN", "@DIGIT1,IT2", "@DIGIT3,IT4", "@DIGIT5", "@DIGSAV"};
    QTest::newRow("2-D, one symbol") << 2 << 0 << "abc" << QStringList{"@abc;"};
    QTest::newRow("2-D, one symbol of several commands") << 5 << 0 << "A1;B2" << QStringList{"@A1;B2;"};
}

// Setting the text again empties the sheet, which shows that each generate replaces the codes
// rather than adding to them.
void TstSettingCodeSheet::typedText()
{
    QFETCH(int, type);
    QFETCH(int, cutting);
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    Dialog p;
    p.d->addCommand(QStringLiteral("ILLSCN"), QStringLiteral("1"));
    p.selectType(type);
    p.setCutting(cutting);
    p.typeText(text); // drops the listed commands
    QVERIFY(p.d->commandList().isEmpty());
    QCOMPARE(addedContents(p.sheet()), codes);
    QVERIFY(p.outputsEnabled());
    // An empty text makes no codes and leaves the outputs off.
    p.typeText(QString());
    QVERIFY(addedContents(p.sheet()).isEmpty());
    QVERIFY(!p.outputsEnabled());
}

// Each entry is 200 characters, so "@" + a + ";" + b + ";" is 403; adding c and its ';' would make
// 604, past maxCombinedLength 512, so c opens a second symbol.
void TstSettingCodeSheet::combinedLimit()
{
    // Three entries of 200 characters: the first symbol closes before the entry that would pass 512.
    const QString a = QStringLiteral("AAAAAA") + QString(194, QLatin1Char('1'));
    const QString b = QStringLiteral("BBBBBB") + QString(194, QLatin1Char('2'));
    const QString c = QStringLiteral("CCCCCC") + QString(194, QLatin1Char('3'));
    Dialog p;
    for (const QString &e : {a, b, c})
        p.d->addCommand(e.left(6), e.mid(6));
    // Data Matrix Square is the dialog's starting type and adds no enter or exit codes, so only
    // the two combined symbols are on the sheet.
    p.d->makeCodes(); // type 5
    QCOMPARE(contentsOf(p.sheet()), (QStringList{"@" + a + ";" + b + ";", "@" + c + ";"}));
    QCOMPARE(codetest::decodeImage(p.sheet()->sheetCodes().at(0).image.toImage()).bytes,
             QString("@" + a + ";" + b + ";").toUtf8());
}

// A symbol the symbology refuses must leave every output button off, so no partial sheet can be
// saved or printed.
void TstSettingCodeSheet::renderFailureDisablesOutputs()
{
    Dialog p;
    p.selectType(1);
    p.d->addCommand(QStringLiteral("ILLSCN"), QStringLiteral("1"));
    p.d->addCommand(QStringLiteral("NOTEXT"), QString(200, QLatin1Char('x'))); // too long for Code 128
    p.d->makeCodes();
    QVERIFY(!p.outputsEnabled());
    // The failing entry leaves only the enter and exit codes; the ILLSCN entry listed before it is
    // not on the sheet either.
    QCOMPARE(contentsOf(p.sheet()), (QStringList{"@SETUPE1", "@SETUPE0"}));
    // The same with typed text: the codes made so far stay, the outputs stay off.
    p.typeText(QStringLiteral("A1;") + QString(200, QLatin1Char('x')) + QStringLiteral(";B2"));
    // Codes made before the failure stay, and nothing after it is made: "B2" never appears.
    QCOMPARE(contentsOf(p.sheet()), (QStringList{"@SETUPE1", "@A1;", "@SETUPE0"}));
    QVERIFY(!p.outputsEnabled());
    // A 2-D entry over the symbology's capacity.
    p.selectType(2);
    p.d->addCommand(QStringLiteral("NOTEXT"), QString(4000, QLatin1Char('x')));
    p.d->makeCodes();
    QVERIFY(!p.outputsEnabled());
    // typeText dropped the listed commands earlier, so only the new over-long entry is listed, and
    // the 2-D framing keeps its batch code.
    QCOMPARE(contentsOf(p.sheet()), (QStringList{"@SETUPE1", "@BATCHS", "@SETUPE0"}));
}

// With vertical scale 2 each Code 128 box is 2 × 60 = 120 high and the spacing of 20 separates
// boxes. Calling endSheet again recomputes the layout without adding codes.
void TstSettingCodeSheet::sheetHeight()
{
    MakeBarcodeWidget sheet;
    sheet.resize(800, 600);
    sheet.setCodeType(1);
    sheet.setScale(3, 2);
    sheet.setSpacing(20);
    sheet.setTextOptions(false, false);
    sheet.clearCodes();
    sheet.beginSheet();
    sheet.endSheet(true);
    // Enter and exit alone need 2 × 120 + 20 = 260, below the least sheet height of 400.
    QCOMPARE(sheet.height(), 400); // enter and exit alone: the least height
    sheet.clearCodes();
    sheet.beginSheet();
    sheet.addCode(code128(QStringLiteral("@A1;")), false);
    sheet.addCode(code128(QStringLiteral("@B2;")), false);
    sheet.endSheet(true);
    // Enter, two codes and exit: 4 boxes of 120 plus 3 gaps of 20 give 540.
    QCOMPARE(sheet.sheetHeight(), 4 * 120 + 3 * 20);
    QCOMPARE(sheet.height(), 540);
    // Captions add the font's line height and the gap to every box.
    sheet.setTextOptions(true, false);
    sheet.endSheet(true);
    QCOMPARE(sheet.height(), 540 + 4 * (QFontMetrics(sheet.font()).height() + 20));
    // A sheet that was never filled still reports the least height.
    MakeBarcodeWidget empty;
    QCOMPARE(empty.sheetHeight(), 400);
}

// A Code 128 code on a type-5 sheet, which has no framing codes, so the one code is drawn at the
// top and y = 10 falls inside its bars.
void TstSettingCodeSheet::boxClampedAndCentred()
{
    MakeBarcodeWidget sheet;
    sheet.resize(800, 600);
    sheet.setCodeType(5);
    // Horizontal scale 9 asks for 900 pixels, more than the 800-pixel width.
    sheet.setScale(9, 1);
    sheet.setSpacing(0);
    sheet.clearCodes();
    sheet.beginSheet();
    SheetCode c;
    QVERIFY(renderSettingCode(1, QStringLiteral("@ILLSCN1;"), c));
    sheet.addCode(c, false);
    sheet.endSheet(true);
    QImage shot(sheet.size(), QImage::Format_RGB32);
    sheet.render(&shot);
    // 900 pixels clamped to 800, from the left edge: Code 128 starts with a bar.
    QCOMPARE(qGray(shot.pixel(0, 10)), 0);
    QCOMPARE(qGray(shot.pixel(799, 10)), 0); // and ends with one
    // Scale 3: 300 wide, centred.
    sheet.setScale(3, 1);
    sheet.endSheet(true);
    sheet.render(&shot);
    // (800 − 300) / 2 = 250, so the bars run from x 250 to 549 with white on both sides.
    QCOMPARE(qGray(shot.pixel(249, 10)), 255);
    QCOMPARE(qGray(shot.pixel(250, 10)), 0);
    QCOMPARE(qGray(shot.pixel(549, 10)), 0);
    QCOMPARE(qGray(shot.pixel(550, 10)), 255);
}

// For ratios 1 and 3 the 2-D code is 100 × ratio square, while the enter, batch and exit codes
// stay 400 × 120; the sheet is 460 and then 660 high, both above the least 400.
void TstSettingCodeSheet::fixedCodesOnTwoDSheet()
{
    MakeBarcodeWidget sheet;
    sheet.resize(800, 600);
    sheet.setTextOptions(false, false);
    sheet.setSpacing(0);
    for (int ratio : {1, 3}) {
        sheet.setScale(ratio, ratio);
        sheet.setCodeType(2);
        sheet.clearCodes();
        sheet.beginSheet();
        SheetCode c;
        QVERIFY(renderSettingCode(2, QStringLiteral("@abc;"), c));
        sheet.addCode(c, false);
        sheet.endSheet(true);
        // enter, batch and exit 400 x 120 each whatever the ratio; the code 100 x ratio square.
        QCOMPARE(sheet.sheetHeight(), qMax(400, 3 * 120 + 100 * ratio));
        QImage shot(sheet.size(), QImage::Format_RGB32);
        sheet.render(&shot);
        // y = 5 lies in the enter code, 400 wide and centred: x 200 to 599.
        QCOMPARE(qGray(shot.pixel(200, 5)), 0);
        QCOMPARE(qGray(shot.pixel(199, 5)), 255);
        QCOMPARE(qGray(shot.pixel(599, 5)), 0);
        QCOMPARE(qGray(shot.pixel(600, 5)), 255);
    }
}

// A caption far wider than its 100-pixel box must be elided, not drawn past the box.
void TstSettingCodeSheet::longCaptionStaysInItsBox()
{
    MakeBarcodeWidget sheet;
    sheet.resize(800, 600);
    sheet.setCodeType(5);
    sheet.setScale(1, 1);
    sheet.setTextOptions(true, false);
    sheet.clearCodes();
    sheet.beginSheet();
    SheetCode c;
    QVERIFY(renderSettingCode(5, QStringLiteral("@A;"), c));
    c.caption = QStringLiteral("START") + QString(200, QLatin1Char('W')) + QStringLiteral("END");
    sheet.addCode(c, false);
    sheet.endSheet(true);
    QImage shot(sheet.size(), QImage::Format_RGB32);
    sheet.render(&shot);
    // The caption band is the font's line height plus a gap of 20, starting at y 100 below the 100
    // × 100 image.
    const int textH = QFontMetrics(sheet.font()).height() + 20;
    // The box is 100 wide at 350..449; the caption band below the image holds all the ink.
    bool inside = false;
    for (int y = 100; y < 100 + textH; ++y)
        for (int x = 0; x < 800; ++x)
            if (qGray(shot.pixel(x, y)) < 128) {
                QVERIFY2(x >= 350 && x < 450, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
                inside = true;
            }
    QVERIFY(inside);
    const QFontMetrics fm(sheet.font());
    // Eliding in the middle keeps the first and last characters and puts the ellipsis character
    // U+2026 between them.
    const QString elided = fm.elidedText(c.caption, Qt::ElideMiddle, 100);
    QVERIFY(elided.startsWith(QLatin1Char('S')) && elided.endsWith(QLatin1Char('D')) && elided.contains(QChar(0x2026)));
}

// `before` is set first so each row checks that a type change replaces the framing. Types 2 to 4
// add a batch code after enter, eCodes false swaps the E pair for the N pair, type 5 has no
// framing, and types 0 and 7 leave the earlier type's framing in place.
void TstSettingCodeSheet::framing_data()
{
    QTest::addColumn<int>("before"); // the type set first
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("eCodes");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("1") << 5 << 1 << true << QStringList{"@SETUPE1", "@X;", "@SETUPE0"};
    QTest::newRow("2") << 1 << 2 << true << QStringList{"@SETUPE1", "@BATCHS", "@X;", "@SETUPE0"};
    QTest::newRow("3") << 1 << 3 << true << QStringList{"@SETUPE1", "@BATCHS", "@X;", "@SETUPE0"};
    QTest::newRow("4, N pair") << 1 << 4 << false << QStringList{"@SETUPN1", "@BATCHS", "@X;", "@SETUPN0"};
    QTest::newRow("5") << 1 << 5 << true << QStringList{"@X;"};
    QTest::newRow("unknown type changes nothing") << 2 << 7 << true << QStringList{"@SETUPE1", "@BATCHS", "@X;", "@SETUPE0"};
    QTest::newRow("type 0 changes nothing") << 5 << 0 << true << QStringList{"@X;"};
}

void TstSettingCodeSheet::framing()
{
    QFETCH(int, before);
    QFETCH(int, type);
    QFETCH(bool, eCodes);
    QFETCH(QStringList, codes);
    MakeBarcodeWidget sheet;
    sheet.useECodes = eCodes;
    sheet.setCodeType(before);
    sheet.setCodeType(type);
    sheet.clearCodes();
    // beginSheet is called twice so the row also shows that the enter codes are added only once.
    sheet.beginSheet();
    sheet.beginSheet();
    sheet.addCode(code128(QStringLiteral("@X;")), false);
    sheet.endSheet(true);
    QCOMPARE(contentsOf(&sheet), codes);
    // Fixed codes carry their translated captions.
    for (const SheetCode &c : sheet.sheetCodes())
        if (c.fixedCode && c.content.startsWith(QLatin1String("@SETUP")))
            QCOMPARE(c.caption, translateText(QStringLiteral("#IDS_") + c.content.mid(1)));
}

// endSheet must do nothing before beginSheet, and must add the exit code only once however often
// it is called.
void TstSettingCodeSheet::endSheetOnceAndNotBeforeBegin()
{
    MakeBarcodeWidget sheet;
    sheet.resize(800, 100);
    sheet.setCodeType(1);
    // The height stays at the 100 set by resize, which shows that no layout ran.
    sheet.endSheet(true); // before beginSheet: nothing, not even a resize
    QVERIFY(sheet.sheetCodes().isEmpty());
    QCOMPARE(sheet.height(), 100);
    sheet.beginSheet();
    sheet.endSheet(true);
    // The second call adds no second exit; the height is the least 400.
    sheet.endSheet(true);
    QCOMPARE(contentsOf(&sheet), (QStringList{"@SETUPE1", "@SETUPE0"}));
    QCOMPARE(sheet.height(), 400);
    // The interface sheet has no exit code.
    sheet.clearCodes();
    sheet.beginSheet();
    // endSheet(false) closes the sheet without an exit code, so the following endSheet(true) adds
    // nothing.
    sheet.endSheet(false);
    sheet.endSheet(true);
    QCOMPARE(contentsOf(&sheet), QStringList{"@SETUPE1"});
}

// The starting values the other tests rely on: type 5 selected, sliders at 3, 2 and 1, spacing 20,
// captions on, and a combined limit of 512.
void TstSettingCodeSheet::initialState()
{
    Dialog p;
    QCOMPARE(p.d->windowTitle(), translateText(QStringLiteral("#IDS_SettingCode")));
    auto *combo = p.child<QComboBox>("typeCombo");
    QCOMPARE(combo->count(), 5);
    QList<int> order;
    for (int i = 0; i < combo->count(); ++i)
        order << combo->itemData(i).toInt();
    // Item data follows the combo's order, not the type numbers, which is why selectType looks
    // types up by data.
    QCOMPARE(order, (QList<int>{1, 3, 4, 2, 5}));
    QCOMPARE(combo->currentText(), QStringLiteral("Data Matrix Square"));
    QCOMPARE(p.child<QSlider>("horizontalSlider")->value(), 3);
    QCOMPARE(p.child<QSlider>("verticalSlider")->value(), 2);
    QCOMPARE(p.child<QSlider>("ratioSlider")->value(), 1);
    QCOMPARE(p.child<QSpinBox>("spacingSpin")->value(), 20);
    QVERIFY(p.child<QCheckBox>("displayTextCheck")->isChecked());
    QVERIFY(!p.child<QCheckBox>("textOnTopCheck")->isChecked());
    QCOMPARE(p.child<QLineEdit>("titleEdit")->maxLength(), 40);
    QCOMPARE(p.child<QLineEdit>("noteEdit")->maxLength(), 20);
    QVERIFY(!p.outputsEnabled());
    QVERIFY(p.sheet()->sheetCodes().isEmpty());
    QCOMPARE(p.d->maxCombinedLength, 512);
}

// Which controls each type shows: cutting and the two 1-D sliders only for Code 128, the ratio
// slider for 2-D types, and spacing for every type but 5.
void TstSettingCodeSheet::typeShowsRows_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<bool>("oneDSliders");
    QTest::addColumn<bool>("ratio");
    QTest::addColumn<bool>("spacing");
    QTest::newRow("1") << 1 << true << true << false << true;
    QTest::newRow("2") << 2 << false << false << true << true;
    QTest::newRow("3") << 3 << false << false << true << true;
    QTest::newRow("4") << 4 << false << false << true << true;
    QTest::newRow("5") << 5 << false << false << true << false;
}

// isHidden is tested rather than isVisible because the dialog is never shown, so isVisible would
// be false for every control.
void TstSettingCodeSheet::typeShowsRows()
{
    QFETCH(int, type);
    QFETCH(bool, digits);
    QFETCH(bool, oneDSliders);
    QFETCH(bool, ratio);
    QFETCH(bool, spacing);
    Dialog p;
    // Another type is selected first so that choosing `type` is a real change; setting the index
    // it already has makes the combo emit nothing.
    p.selectType(type == 1 ? 2 : 1);
    p.selectType(type);
    QCOMPARE(!p.child<QCheckBox>("digitCheck")->isHidden(), digits);
    QVERIFY(p.child<QSpinBox>("digitMaxSpin")->isHidden()); // until cutting is switched on
    QCOMPARE(!p.child<QSlider>("horizontalSlider")->isHidden(), oneDSliders);
    QCOMPARE(!p.child<QSlider>("verticalSlider")->isHidden(), oneDSliders);
    QCOMPARE(!p.child<QSlider>("ratioSlider")->isHidden(), ratio);
    QCOMPARE(!p.child<QSpinBox>("spacingSpin")->isHidden(), spacing);
    if (digits) {
        p.child<QCheckBox>("digitCheck")->click();
        QVERIFY(!p.child<QSpinBox>("digitMaxSpin")->isHidden());
        p.child<QCheckBox>("digitCheck")->click();
        QVERIFY(p.child<QSpinBox>("digitMaxSpin")->isHidden());
    }
    // Captions off hides and clears "captions above".
    auto *above = p.child<QCheckBox>("textOnTopCheck");
    above->click();
    QVERIFY(above->isChecked());
    p.child<QCheckBox>("displayTextCheck")->click();
    QVERIFY(above->isHidden() && !above->isChecked());
}

// Scale, spacing and caption changes must only lay the sheet out again; the encode counter proves
// that no symbol is rendered anew.
void TstSettingCodeSheet::slidersRelayOutWithoutRendering()
{
    Dialog p;
    p.selectType(1);
    p.d->addCommand(QStringLiteral("ILLSCN"), QStringLiteral("1"));
    p.d->addCommand(QStringLiteral("ILLPOS"), QStringLiteral("2"));
    p.d->makeCodes();
    QVERIFY(p.outputsEnabled());
    // settingCodeEncodeCount is read after makeCodes, so any later rise means a slider re-encoded
    // the codes.
    const int encodes = settingCodeEncodeCount();
    const int height = p.sheet()->height();
    const int textH = QFontMetrics(p.sheet()->font()).height() + 20;
    // Four Code 128 boxes (enter, two settings, exit), each a caption band plus 2 × 60 of bars,
    // with 3 gaps of 20.
    QCOMPARE(height, 4 * (textH + 2 * 60) + 3 * 20);
    p.child<QSlider>("verticalSlider")->setValue(3);
    QCOMPARE(p.sheet()->height(), 4 * (textH + 3 * 60) + 3 * 20);
    p.child<QSpinBox>("spacingSpin")->setValue(50);
    QCOMPARE(p.sheet()->height(), 4 * (textH + 3 * 60) + 3 * 50);
    p.child<QCheckBox>("displayTextCheck")->click();
    QCOMPARE(p.sheet()->height(), 4 * 3 * 60 + 3 * 50);
    // Horizontal 8 makes the bars 800 wide, the whole sheet width, so the first pixel column is
    // dark.
    p.child<QSlider>("horizontalSlider")->setValue(8);
    QImage shot(p.sheet()->size(), QImage::Format_RGB32);
    p.sheet()->render(&shot);
    QCOMPARE(qGray(shot.pixel(0, 5)), 0); // 800 wide now
    QCOMPARE(settingCodeEncodeCount(), encodes);
    QVERIFY(p.outputsEnabled());
}

// The spin box accepts 10 to 9999 and must stop at 9999 when a larger number is typed.
void TstSettingCodeSheet::digitMaxClamps()
{
    Dialog p;
    p.selectType(1);
    p.child<QCheckBox>("digitCheck")->click();
    auto *spin = p.child<QSpinBox>("digitMaxSpin");
    QCOMPARE(spin->minimum(), 10);
    QCOMPARE(spin->maximum(), 9999);
    spin->setFocus();
    spin->selectAll();
    // Typed keys go through the spin box's own input checking, unlike setValue.
    QTest::keyClicks(spin, QStringLiteral("12000"));
    QCOMPARE(spin->value(), 9999);
}

// The interface list comes from the device texts as key:text pairs split on '|'; a language file
// of the test's own supplies it.
void TstSettingCodeSheet::interfaceCode()
{
    QTemporaryDir texts;
    // Keys 1, 8 and 3, so the expected choice of key 8 is neither the first entry nor the last.
    QVERIFY(codetest::useTexts(texts, QStringLiteral("en"), {{"ID_STLIST_INTERF", "1:Alpha|8:Eight port|3:Gamma"}}));
    QVERIFY(ZDI18nUtil::instance()->loadDeviceTexts(QStringLiteral("test"), texts.path()));
    SetCodeDialog dialog(nullptr);
    // Loading from a folder that does not exist drops the test's texts once the dialog has read
    // them, so later tests and dialogs see the shipped list.
    ZDI18nUtil::instance()->loadDeviceTexts(QStringLiteral("none"), QStringLiteral("/nonexistent"));
    QCOMPARE(dialog.windowTitle(), translateText(QStringLiteral("#IDS_SETUPSetting_INTERF")));
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("interfaceCombo"));
    QCOMPARE(combo->count(), 3);
    // Key 8 is chosen at start even though it is listed second.
    QCOMPARE(combo->currentText(), QStringLiteral("Eight port"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("8"));
    MakeBarcodeWidget *sheet = dialog.sheetWidget();
    QCOMPARE(contentsOf(sheet), (QStringList{"@SETUPE1", "@INTERF8;"}));
    QCOMPARE(sheet->sheetCodes().at(1).caption, QStringLiteral("Eight port"));
    QCOMPARE(codetest::decodeImage(sheet->sheetCodes().at(1).image.toImage()).bytes, QByteArray("@INTERF8;"));
    combo->setCurrentIndex(2);
    QCOMPARE(contentsOf(sheet), (QStringList{"@SETUPE1", "@INTERF3;"}));
    auto *noSave = dialog.findChild<QCheckBox *>(QStringLiteral("noSaveCheck"));
    // The no-save check swaps the E pair for the N pair and keeps the interface code; clicking it
    // again brings E back.
    noSave->click();
    QCOMPARE(contentsOf(sheet), (QStringList{"@SETUPN1", "@INTERF3;"}));
    noSave->click();
    QCOMPARE(contentsOf(sheet), (QStringList{"@SETUPE1", "@INTERF3;"}));
    // Boxes: 300 x 120 codes 100 apart, captions on.
    const int textH = QFontMetrics(sheet->font()).height() + 20;
    // Two boxes, each 120 bars plus the caption band, 100 apart, and at least 400 in all.
    QCOMPARE(sheet->sheetHeight(), qMax(400, 2 * (textH + 120) + 100));
}

// An empty list leaves the combo empty, yet the sheet still carries an interface code with no key.
void TstSettingCodeSheet::interfaceListEmpty()
{
    QTemporaryDir texts;
    QVERIFY(codetest::useTexts(texts, QStringLiteral("en"), {{"ID_STLIST_INTERF", ""}}));
    QVERIFY(ZDI18nUtil::instance()->loadDeviceTexts(QStringLiteral("test"), texts.path()));
    SetCodeDialog dialog(nullptr);
    ZDI18nUtil::instance()->loadDeviceTexts(QStringLiteral("none"), QStringLiteral("/nonexistent"));
    QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("interfaceCombo"))->count(), 0);
    const MakeBarcodeWidget *sheet = dialog.sheetWidget();
    // Without a key the code is "@INTERF;", and its caption is empty.
    QCOMPARE(contentsOf(sheet), (QStringList{"@SETUPE1", "@INTERF;"}));
    QCOMPARE(sheet->sheetCodes().at(1).caption, QString());
    // The shipped list offers key 8 and reads as the sheet's caption.
    SetCodeDialog shipped(nullptr);
    // With the test's texts dropped this dialog reads the shipped list, which also starts on key
    // 8.
    QCOMPARE(shipped.findChild<QComboBox *>(QStringLiteral("interfaceCombo"))->currentData().toString(), QStringLiteral("8"));
}

QTEST_MAIN(TstSettingCodeSheet)
#include "tst_settingcode_sheet.moc"
