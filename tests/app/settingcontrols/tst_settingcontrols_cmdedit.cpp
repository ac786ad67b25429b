// The command composer: keys found in the range text, records split into fields, pages cut to
// the fields with their tips, and, against the simulated scanner in a real editing frame, the IO
// control's pages built from the device's values and an edited record reaching the device.
#include "SettingControlsEnv.h"

#include "base/ZDI18nUtil.h"
#include "settingcontrols/cmdedit/ZDCmdEdit.h"
#include "settingcontrols/fields/ZDFieldControls.h"
#include "widgets/ComboBoxEx.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using scannertest::OpenScanner;

Q_DECLARE_METATYPE(CmdPairs)

namespace {

const char kRange[] = "0-1N0-9A0-9999B";

QString ioItem(const QString &attributes)
{
    return QStringLiteral("<Item Id=\"IOCSET\" DisplayName=\"IO control\" ControlType=\"CmdEdit\" %1/>").arg(attributes);
}

std::function<void(devtest::SimScanner &)> ioDevice(const QByteArray &current, const QByteArray &allowed = kRange,
                                                       const QByteArray &defaults = "0N0A0B|1N0A0B")
{
    return [=](devtest::SimScanner &s) { s.set(QStringLiteral("IOCSET"), current, allowed, defaults); };
}

// "0N1A100B|1N2A101B|…": each record its own, so a record lost or moved shows.
QByteArray manyRecords(int count)
{
    QByteArray value;
    for (int i = 0; i < count; ++i)
        value += (i ? "|" : "") + QByteArray::number(i) + "N" + QByteArray::number(1 + i % 9) + "A"
            + QByteArray::number(100 + i) + "B";
    return value;
}

QString nextId()
{
    static int n = 0;
    return QStringLiteral("IOC%1").arg(++n);
}

_tagZDPropertyInfo *description(const QString &items)
{
    QDomDocument doc;
    doc.setContent(QStringLiteral("<Root><Pages><Page Id=\"IOCSET\" DisplayName=\"IO\"><Group Id=\"G\" DisplayName=\"\">%1"
                                  "</Group></Page></Pages></Root>")
                       .arg(items));
    return parsePropertyInfo(doc, {});
}

} // namespace

class TestSettingControlsCmdEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void parseKeys_data();
    void parseKeys();
    void splitByKeys_data();
    void splitByKeys();
    void preparePage();
    void pageFieldN();
    void deviceRecords_data();
    void deviceRecords();
    void editReachesDevice();
    void recordsBeyondThePagesKept();
    void restoreReplacesUnshownRecords_data();
    void restoreReplacesUnshownRecords();
    void putAndRestore();
    void restoreIsShownNotWritten();
    void nothingToBuild_data();
    void nothingToBuild();

private:
    settingtest::PageFixture m_fx;
};

void TestSettingControlsCmdEdit::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TestSettingControlsCmdEdit::init()
{
    m_fx.init();
}

void TestSettingControlsCmdEdit::cleanup()
{
    m_fx.cleanup();
}

void TestSettingControlsCmdEdit::cleanupTestCase()
{
    m_fx.finish();
}

void TestSettingControlsCmdEdit::parseKeys_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("split");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("formatKeys");
    const QStringList nab{"N", "A", "B"};
    QTest::newRow("N|A|B") << kRange << "N|A|B" << "" << nab << nab;
    QTest::newRow("B|A: A lies before B") << kRange << "B|A" << "" << QStringList{"B"} << QStringList{"B"};
    QTest::newRow("empty parts and a format") << kRange << "|N||A|B|" << "A||B" << nab << QStringList{"A", "B"};
    QTest::newRow("a key not in the range skipped") << kRange << "N|X|A|B" << "" << nab << nab;
    QTest::newRow("none found") << kRange << "X|Y" << "" << QStringList() << QStringList();
    QTest::newRow("case-sensitive") << kRange << "n|a|B" << "" << QStringList{"B"} << QStringList{"B"};
}

void TestSettingControlsCmdEdit::parseKeys()
{
    QFETCH(QString, range);
    QFETCH(QString, split);
    QFETCH(QString, format);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, formatKeys);
    CmdEditWidget w;
    QCOMPARE(w.parseKeys(range, split, format), !keys.isEmpty());
    QCOMPARE(w.keys(), keys);
    QCOMPARE(w.formatKeys(), formatKeys);
    QVERIFY(!w.parseKeys(range, QStringLiteral("||"), QString()));
}

void TestSettingControlsCmdEdit::splitByKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CmdPairs>("pairs");
    using P = QPair<QString, QString>;
    QTest::newRow("range") << kRange << CmdPairs{P("N", "0-1"), P("A", "0-9"), P("B", "0-9999")};
    QTest::newRow("record") << "0N1A500B" << CmdPairs{P("N", "0"), P("A", "1"), P("B", "500")};
    QTest::newRow("A missing: B starts at the same place") << "0N500B" << CmdPairs{P("N", "0"), P("B", "500")};
    QTest::newRow("empty values") << "NAB" << CmdPairs{P("N", ""), P("A", ""), P("B", "")};
    QTest::newRow("trailing text dropped") << "0N1A5B77" << CmdPairs{P("N", "0"), P("A", "1"), P("B", "5")};
    QTest::newRow("empty") << "" << CmdPairs();
}

void TestSettingControlsCmdEdit::splitByKeys()
{
    QFETCH(QString, text);
    QFETCH(CmdPairs, pairs);
    CmdEditWidget w;
    QVERIFY(w.parseKeys(kRange, QStringLiteral("N|A|B"), QString()));
    QCOMPARE(w.splitByKeys(text), pairs);
}

// Items not in the range go; the others get their tips, values, limits and defaults.
void TestSettingControlsCmdEdit::preparePage()
{
    CmdEditWidget w;
    QVERIFY(w.parseKeys(QStringLiteral("0-1N0-2A0-3_xB0-5C"), QStringLiteral("N|A|B|C"), QString()));
    std::unique_ptr<_tagZDPropertyInfo> info(description(QStringLiteral(
        "<Item Id=\"A\" DisplayName=\"A\" ControlType=\"ComboBox\" StringList=\"0:Low|1:High|2:Pulse\"/>"
        "<Item Id=\"B\" DisplayName=\"B\" ControlType=\"COMBOBOXCUSTOM\"/>"
        "<Item Id=\"C\" DisplayName=\"C\" ControlType=\"Button\"/>"
        "<Item Id=\"Z\" DisplayName=\"Z\" ControlType=\"LineEdit\"/>")));
    ZDParamTree tree;
    const CmdPairs range = w.splitByKeys(QStringLiteral("0-1N0-2A0-3_xB0-5C"));
    QVERIFY(w.preparePage(info.get(), tree, range, w.splitByKeys(QStringLiteral("0N2A3B4C")),
                          w.splitByKeys(QStringLiteral("0N1A2B"))));
    QVERIFY(!info->findItem(QStringLiteral("Z")));
    const _tagZDPropertyItem *a = info->findItem(QStringLiteral("A"));
    const _tagZDPropertyItem *b = info->findItem(QStringLiteral("B"));
    const _tagZDPropertyItem *c = info->findItem(QStringLiteral("C"));
    QVERIFY(a && b && c);
    QCOMPARE(a->toolTip, QStringLiteral("IOCSET(A)  Default value:Pulse"));
    QCOMPARE(a->limit, QStringLiteral("0-2"));
    QCOMPARE(a->value.toString(), QStringLiteral("1"));
    QCOMPARE(b->toolTip, QStringLiteral("IOCSET(B)  Range:0-3  Default value:3"));
    QCOMPARE(b->limit, QStringLiteral("0-3_x"));
    QCOMPARE(b->defaultValue.toString(), QStringLiteral("3"));
    QCOMPARE(c->toolTip, QStringLiteral("IOCSET(C)"));
    QCOMPARE(c->value.toString(), QString());
    ZDParamValue v;
    QVERIFY(findParam(tree, QStringLiteral("B"), v, QStringLiteral("G"), QStringLiteral("IOCSET")));
    QCOMPARE(v.value.toString(), QStringLiteral("2"));
    QVERIFY(!findParam(tree, QStringLiteral("Z"), v));

    // A description left without items loses its group and page.
    std::unique_ptr<_tagZDPropertyInfo> empty(description(QStringLiteral("<Item Id=\"Z\" DisplayName=\"Z\" ControlType=\"LineEdit\"/>")));
    QVERIFY(w.preparePage(empty.get(), tree, range, {}, {}));
    QVERIFY(empty->pages.isEmpty());
    QVERIFY(!w.preparePage(nullptr, tree, range, {}, {}));
}

// The IO control's records start with their index and "N": a page field "N" is never composed
// into them a second time.
void TestSettingControlsCmdEdit::pageFieldN()
{
    CmdEditWidget w;
    w.setObjectName(QStringLiteral("IOCSET"));
    QVERIFY(w.parseKeys(QString::fromLatin1(kRange), QStringLiteral("N|A|B"), QString()));
    const CmdPairs range = w.splitByKeys(QString::fromLatin1(kRange));
    const QString items = QStringLiteral("<Item Id=\"N\" DisplayName=\"N\" ControlType=\"LineEdit\"/>"
                                         "<Item Id=\"A\" DisplayName=\"A\" ControlType=\"LineEdit\"/>"
                                         "<Item Id=\"B\" DisplayName=\"B\" ControlType=\"LineEdit\"/>");
    w.addRecordPage(0, description(items), range, {}, w.splitByKeys(QStringLiteral("0N1A500B")));
    w.addRecordPage(1, description(items), range, {}, w.splitByKeys(QStringLiteral("1N0A0B")));
    QCOMPARE(w.pages().size(), 2);
    QVERIFY(w.pages().first()->control(QStringLiteral("N")));
    QCOMPARE(w.value(), QStringLiteral("0N1A500B|1N0A0B"));
}

void TestSettingControlsCmdEdit::deviceRecords_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QString>("value");
    QTest::newRow("format A|B") << "Split=\"N|A|B\" Format=\"A|B\"" << QByteArray(kRange)
                                << QByteArray("0N1A500B|1N0A0B") << "0N1A500B|1N0A0B";
    QTest::newRow("no format") << "split=\"N|A|B\"" << QByteArray(kRange) << QByteArray("0N1A500B|1N0A0B")
                               << "0N1A500B|1N0A0B";
    // Without a format the fields follow the range text's key order, not the Ids' order.
    QTest::newRow("no format, B before A") << "Split=\"N|B|A\"" << QByteArray("0-1N0-9999B0-9A")
                                           << QByteArray("0N500B1A|1N0B0A") << "0N500B1A|1N0B0A";
    QTest::newRow("a format that names B first") << "Split=\"N|A|B\" FORMAT=\"B|A\"" << QByteArray(kRange)
                                                  << QByteArray("0N1A500B|1N0A0B") << "0N500B1A|1N0B0A";
    QTest::newRow("three records") << "Split=\"N|A|B\"" << QByteArray(kRange)
                                   << QByteArray("0N1A500B|1N0A0B|2N3A100B") << "0N1A500B|1N0A0B|2N3A100B";
    // 250 ms is none of the duration list's options: the field keeps the device's value.
    QTest::newRow("a value no option shows") << "Split=\"N|A|B\" Format=\"A|B\"" << QByteArray(kRange)
                                             << QByteArray("0N1A250B|1N0A0B") << "0N1A250B|1N0A0B";
    // A device's value of 70 records: pages for the first 64, the rest composed back as they came.
    const QByteArray many = manyRecords(70);
    QTest::newRow("70 records") << "Split=\"N|A|B\"" << QByteArray(kRange) << many << QString::fromLatin1(many);
}

// Pages from the device's current records, headed by the signal labels; the value composed back.
void TestSettingControlsCmdEdit::deviceRecords()
{
    QFETCH(QString, attributes);
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, current);
    QFETCH(QString, value);
    OpenScanner d;
    QVERIFY(m_fx.open(d, nextId(), ioItem(attributes), ioDevice(current, range)));
    auto *edit = qobject_cast<ZDCmdEdit *>(m_fx.control(QStringLiteral("IOCSET")));
    QVERIFY(edit && edit->editWidget());
    const int records = std::min(int(current.count('|')) + 1, 64);
    QCOMPARE(edit->editWidget()->pages().size(), records);
    QCOMPARE(edit->editWidget()->objectName(), QStringLiteral("IOCSET"));
    auto *success = edit->editWidget()->findChild<QLabel *>(QStringLiteral("signalLabel0"));
    auto *failure = edit->editWidget()->findChild<QLabel *>(QStringLiteral("signalLabel1"));
    QVERIFY(success && failure);
    QCOMPARE(success->text(), QStringLiteral("Read success signal"));
    QCOMPARE(failure->text(), QStringLiteral("Read failure signal"));
    QCOMPARE(edit->editWidget()->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^signalLabel"))).size(), 2);
    CmdPropertyWidget *first = edit->editWidget()->pages().first();
    QCOMPARE(first->objectName(), QStringLiteral("0"));
    QVERIFY(first->control(QStringLiteral("A")) && first->control(QStringLiteral("B")));
    QCOMPARE(first->height(), first->pageHeight());
    QCOMPARE(edit->value().toString(), value);
    QVERIFY(!edit->isChanged() || value != QString::fromLatin1(current));
}

// A field changed on a page: the control reports, and the panel sends the whole composed value.
void TestSettingControlsCmdEdit::editReachesDevice()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, nextId(), ioItem(QStringLiteral("Split=\"N|A|B\" Format=\"A|B\"")),
                      ioDevice("0N1A500B|1N0A0B")));
    auto *edit = qobject_cast<ZDCmdEdit *>(m_fx.control(QStringLiteral("IOCSET")));
    QVERIFY(edit);
    auto *level = qobject_cast<ZDCustomSpinBox *>(edit->editWidget()->pages().first()->control(QStringLiteral("A")));
    QVERIFY(level);
    QCOMPARE(level->combo()->count(), 10); // 0-9, no custom number
    QSignalSpy changed(m_fx.panel.get(), &ZDPropertyWidget::valueChanged);
    level->combo()->setCurrentIndex(2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edit->value().toString(), QStringLiteral("0N2A500B|1N0A0B"));
    QVERIFY(edit->isChanged());
    QTRY_VERIFY(d.payloads().contains(QByteArray("#IOCSET0N2A500B|1N0A0B")));
}

// A device value of 100 records: values put in and restored reach the unshown records too, and an
// edit on the first page writes all hundred back, each other one exactly as the device holds it.
void TestSettingControlsCmdEdit::recordsBeyondThePagesKept()
{
    const QByteArray current = manyRecords(100);
    OpenScanner d;
    QVERIFY(m_fx.open(d, nextId(), ioItem(QStringLiteral("Split=\"N|A|B\" Format=\"A|B\"")), ioDevice(current)));
    auto *edit = qobject_cast<ZDCmdEdit *>(m_fx.control(QStringLiteral("IOCSET")));
    QVERIFY(edit);
    QCOMPARE(edit->editWidget()->pages().size(), 64);
    QCOMPARE(edit->editWidget()->unshownRecords().size(), 36);
    QCOMPARE(edit->value().toByteArray(), current);
    QVERIFY(!edit->isChanged());

    QByteArray put = current;
    put.replace("99N1A199B", "99N7A42B");
    edit->setWidgetValue(QString::fromLatin1(put));
    QCOMPARE(edit->value().toByteArray(), put);
    edit->restoreValue(true);
    QCOMPARE(edit->value().toByteArray(), current);
    QVERIFY(!edit->isChanged());

    auto *level = qobject_cast<ZDCustomSpinBox *>(edit->editWidget()->pages().first()->control(QStringLiteral("A")));
    QVERIFY(level);
    level->combo()->setCurrentIndex(5);
    QByteArray expected = current;
    expected.replace(0, int(qstrlen("0N1A")), "0N5A");
    QCOMPARE(edit->value().toByteArray(), expected);
    QTRY_VERIFY(d.payloads().contains("#IOCSET" + expected));
}

void TestSettingControlsCmdEdit::restoreReplacesUnshownRecords_data()
{
    QTest::addColumn<int>("taken"); // records the device's value held when the editor was built
    QTest::addColumn<int>("now");   // records it holds when its value comes again
    QTest::addColumn<bool>("restoring"); // a restore, or a value shown from a map
    const struct
    {
        const char *name;
        int taken;
        int now;
    } rows[] = {
        {"70 -> 66: fewer unshown", 70, 66},
        {"70 -> 64: only the pages' records", 70, 64},
        {"70 -> 72: more unshown", 70, 72},
        {"70 -> 60: fewer than the pages", 70, 60},
        {"10 -> 8", 10, 8},
        {"64 -> 3", 64, 3},
        {"2 -> 3: more than the pages", 2, 3},
        {"10 -> 70: more than the pages and beyond 64", 10, 70},
    };
    for (const auto &row : rows) {
        QTest::addRow("%s, restored", row.name) << row.taken << row.now << true;
        QTest::addRow("%s, shown", row.name) << row.taken << row.now << false;
    }
}

// The editor took the device's records; then the device's value changes their number. A restore,
// or the value shown from a map, makes the control's value exactly the device's: pages beyond its
// records are not composed (nor shown), records beyond the pages are kept as they came. An edit on
// the first page writes exactly the device's records back with that one change.
void TestSettingControlsCmdEdit::restoreReplacesUnshownRecords()
{
    QFETCH(int, taken);
    QFETCH(int, now);
    QFETCH(bool, restoring);
    OpenScanner d;
    QVERIFY(m_fx.open(d, nextId(), ioItem(QStringLiteral("Split=\"N|A|B\" Format=\"A|B\"")), ioDevice(manyRecords(taken))));
    auto *edit = qobject_cast<ZDCmdEdit *>(m_fx.control(QStringLiteral("IOCSET")));
    QVERIFY(edit);
    const int pages = std::min(taken, 64);
    QCOMPARE(edit->editWidget()->pages().size(), pages);
    QCOMPARE(edit->editWidget()->unshownRecords().size(), taken - pages);

    // Its last record differs from what the device held before.
    const QByteArray value = manyRecords(now - 1) + "|" + QByteArray::number(now - 1) + "N9A9B";
    if (restoring) {
        edit->item()->value = QString::fromLatin1(value);
        edit->restoreValue(true);
    } else {
        edit->showAndReport(QString::fromLatin1(value));
    }
    QCOMPARE(edit->value().toByteArray(), value);
    QCOMPARE(edit->editWidget()->unshownRecords().size(), std::max(0, now - pages));
    QCOMPARE(edit->isChanged(), !restoring);
    int shownPages = 0;
    for (CmdPropertyWidget *page : edit->editWidget()->pages())
        shownPages += page->isVisibleTo(edit->editWidget()) ? 1 : 0;
    QCOMPARE(shownPages, std::min(now, pages));

    auto *level = qobject_cast<ZDCustomSpinBox *>(edit->editWidget()->pages().first()->control(QStringLiteral("A")));
    QVERIFY(level);
    level->combo()->setCurrentIndex(5);
    QByteArray expected = value;
    expected.replace(0, int(qstrlen("0N1A")), "0N5A");
    QTRY_VERIFY(d.payloads().contains("#IOCSET" + expected));
    QCOMPARE(d.payloads(), QList<QByteArray>{"#IOCSET" + expected});
}

// A value put in is the device's whole: a record beyond the pages is kept as it came, a value of
// fewer records leaves out the pages beyond them; the empty text changes nothing; a restore goes
// back to the stored value, its pages all shown again.
void TestSettingControlsCmdEdit::putAndRestore()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, nextId(), ioItem(QStringLiteral("Split=\"N|A|B\" Format=\"A|B\"")),
                      ioDevice("0N1A500B|1N0A0B")));
    auto *edit = qobject_cast<ZDCmdEdit *>(m_fx.control(QStringLiteral("IOCSET")));
    QVERIFY(edit);
    CmdPropertyWidget *second = edit->editWidget()->pages().at(1);
    auto *failureLabel = edit->editWidget()->findChild<QLabel *>(QStringLiteral("signalLabel1"));
    QVERIFY(failureLabel);
    edit->setWidgetValue(QStringLiteral("0N3A100B|1N2A1000B|2N9A0B"));
    QCOMPARE(edit->value().toString(), QStringLiteral("0N3A100B|1N2A1000B|2N9A0B"));
    edit->setWidgetValue(QString());
    QCOMPARE(edit->value().toString(), QStringLiteral("0N3A100B|1N2A1000B|2N9A0B"));
    edit->setWidgetValue(QVariant());
    QCOMPARE(edit->value().toString(), QStringLiteral("0N3A100B|1N2A1000B|2N9A0B"));
    edit->setWidgetValue(QStringLiteral("|"));
    QCOMPARE(edit->value().toString(), QStringLiteral("0N3A100B|1N2A1000B|2N9A0B"));
    // A field the record lacks keeps what the page shows.
    edit->setWidgetValue(QStringLiteral("0N4A"));
    QCOMPARE(edit->value().toString(), QStringLiteral("0N4A100B"));
    QVERIFY(!second->isVisibleTo(edit->editWidget()) && !failureLabel->isVisibleTo(edit->editWidget()));
    edit->restoreValue(true);
    QCOMPARE(edit->value().toString(), QStringLiteral("0N1A500B|1N0A0B"));
    QVERIFY(!edit->isChanged());
    QVERIFY(second->isVisibleTo(edit->editWidget()) && failureLabel->isVisibleTo(edit->editWidget()));
}

// A restore puts every page's fields back, which the pages report as changes: the control
// reports the record once, as shown, and nothing goes to the device; the next edit is the marker.
void TestSettingControlsCmdEdit::restoreIsShownNotWritten()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, nextId(), ioItem(QStringLiteral("Split=\"N|A|B\" Format=\"A|B\"")),
                      ioDevice("0N1A500B|1N0A0B")));
    auto *edit = qobject_cast<ZDCmdEdit *>(m_fx.control(QStringLiteral("IOCSET")));
    QVERIFY(edit);
    edit->showValue(QStringLiteral("0N4A100B|1N2A1000B"));
    QVERIFY(edit->isChanged());
    QList<bool> reportsShown;
    connect(m_fx.panel.get(), &ZDPropertyWidget::valueChanged, edit,
            [&](const QString &id) { reportsShown << (id == QLatin1String("IOCSET") && edit->isShowingValue()); });
    edit->restoreValue(true);
    QCOMPARE(reportsShown, QList<bool>{true});
    QCOMPARE(edit->value().toString(), QStringLiteral("0N1A500B|1N0A0B"));
    edit->restoreValue(true); // nothing differs: no report
    QCOMPARE(reportsShown.size(), 1);

    auto *level = qobject_cast<ZDCustomSpinBox *>(edit->editWidget()->pages().first()->control(QStringLiteral("A")));
    QVERIFY(level);
    level->combo()->setCurrentIndex(2);
    QTRY_VERIFY(d.payloads().contains(QByteArray("#IOCSET0N2A500B|1N0A0B")));
    QCOMPARE(d.payloads(), QList<QByteArray>{"#IOCSET0N2A500B|1N0A0B"});
}

void TestSettingControlsCmdEdit::nothingToBuild_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QByteArray>("range");
    QTest::newRow("empty range") << "Split=\"N|A|B\"" << QByteArray("");
    QTest::newRow("no Split") << "" << QByteArray(kRange);
    QTest::newRow("no key in the range") << "Split=\"X|Y\"" << QByteArray(kRange);
}

void TestSettingControlsCmdEdit::nothingToBuild()
{
    QFETCH(QString, attributes);
    QFETCH(QByteArray, range);
    OpenScanner d;
    QVERIFY(m_fx.open(d, nextId(), ioItem(attributes), ioDevice("0N1A500B|1N0A0B", range)));
    auto *edit = qobject_cast<ZDCmdEdit *>(m_fx.control(QStringLiteral("IOCSET")));
    QVERIFY(edit && edit->editWidget());
    QVERIFY(edit->editWidget()->pages().isEmpty());
    QCOMPARE(edit->value().toString(), QString());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSettingControlsCmdEdit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingcontrols_cmdedit.moc"
