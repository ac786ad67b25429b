// The depth-checked reading of outside XML: the nesting is counted before any DOM is built, so
// documents of 10^5 and 10^6 levels are refused without recursion.

#include "DeepXml.h"
#include "ZDXml.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The text as UTF-16 bytes with their byte order mark.
QByteArray utf16(const QByteArray &latin1)
{
    const QString text = QString::fromLatin1(latin1);
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), 2 * text.size());
}

} // namespace

class TestZDXml : public QObject
{
    Q_OBJECT
private slots:
    void checkDepth_data();
    void checkDepth();
    void setContent_data();
    void setContent();
    void markupAsTheDomReadsIt_data();
    void markupAsTheDomReadsIt();
    void fromDevice();
};

void TestZDXml::checkDepth_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<int>("check");
    const int ok = int(ZDXml::Check::Ok);
    const int deep = int(ZDXml::Check::TooDeep);
    const int bad = int(ZDXml::Check::NotWellFormed);
    QTest::newRow("flat") << QByteArray("<?xml version=\"1.0\"?><r a=\"1\"><b/><c>t</c></r>") << ZDXml::kMaxDepth << ok;
    QTest::newRow("at the limit") << deepxml::nested(ZDXml::kMaxDepth) << ZDXml::kMaxDepth << ok;
    QTest::newRow("one beyond") << deepxml::nested(ZDXml::kMaxDepth + 1) << ZDXml::kMaxDepth << deep;
    QTest::newRow("siblings do not add up") << "<r>" + QByteArray("<a><b/></a>").repeated(1000) + "</r>" << 3 << ok;
    QTest::newRow("a limit of the caller's") << deepxml::nested(101) << 100 << deep;
    QTest::newRow("10^5 levels") << deepxml::nested(100000) << ZDXml::kMaxDepth << deep;
    QTest::newRow("10^6 levels") << deepxml::nested(1000000) << ZDXml::kMaxDepth << deep;
    QTest::newRow("10^6 levels never closed") << QByteArray("<a>").repeated(1000000) << ZDXml::kMaxDepth << deep;
    QTest::newRow("too deep before an error") << deepxml::nested(300, "", "<junk") << ZDXml::kMaxDepth << deep;
    QTest::newRow("an error before the depth") << QByteArray("<a></b>") + deepxml::nested(300) << ZDXml::kMaxDepth << bad;
    QTest::newRow("unclosed") << QByteArray("<a><b></b>") << ZDXml::kMaxDepth << bad;
    QTest::newRow("empty") << QByteArray() << ZDXml::kMaxDepth << bad;
}

void TestZDXml::checkDepth()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, maxDepth);
    QFETCH(int, check);
    QString error;
    QCOMPARE(int(ZDXml::checkDepth(xml, maxDepth, &error)), check);
    QCOMPARE(int(ZDXml::checkDepth(QString::fromUtf8(xml), maxDepth)), check);
    QCOMPARE(error.isEmpty(), check == int(ZDXml::Check::Ok));
    if (check == int(ZDXml::Check::TooDeep))
        QVERIFY2(error.contains(QString::number(maxDepth) + QStringLiteral(" levels")), qPrintable(error));
}

// The document is built only within the limit; a refused one is left empty, with the reason.
void TestZDXml::setContent_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><b x=\"\xc3\xa4\"/></r>") << true
                          << QString();
    QTest::newRow("10^5 levels") << deepxml::nested(100000, "<r>", "</r>") << false << "deeper than 256 levels";
    QTest::newRow("10^6 levels") << deepxml::nested(1000000, "<r>", "</r>") << false << "deeper than 256 levels";
    QTest::newRow("not well-formed") << QByteArray("<r><b></r>") << false << "line 1";
}

void TestZDXml::setContent()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, ok);
    QFETCH(QString, reason);
    for (const bool asText : {false, true}) {
        QDomDocument doc;
        doc.setContent(QStringLiteral("<old/>"));
        QString error;
        const bool read = asText ? ZDXml::setContent(doc, QString::fromUtf8(xml), &error)
                                 : ZDXml::setContent(doc, xml, &error);
        QCOMPARE(read, ok);
        QVERIFY2(error.contains(reason), qPrintable(error));
        if (ok) {
            QCOMPARE(doc.documentElement().tagName(), QStringLiteral("r"));
            QCOMPARE(doc.documentElement().firstChildElement().attribute(QStringLiteral("x")), QString::fromUtf8("\xc3\xa4"));
        } else {
            QVERIFY(doc.documentElement().isNull());
        }
    }
}

// setContent finds the nesting by the markup's delimiters alone: what only looks like a tag
// (in comments, CDATA sections, instructions, quoted values) adds no level, an empty element adds
// one as the streaming reader counts it, and what the delimiters cannot tell (entities of an
// internal subset, text in another encoding) goes to the full reader. A document it takes is
// built as QDomDocument builds it.
void TestZDXml::markupAsTheDomReadsIt_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<bool>("ok");
    const QByteArray fakeTags = QByteArray("<a>").repeated(20);
    QTest::newRow("comment") << "<r><!-- " + fakeTags + " --></r>" << 2 << true;
    QTest::newRow("CDATA") << "<r><![CDATA[" + fakeTags + " ]] > ]]></r>" << 2 << true;
    QTest::newRow("instruction") << "<?xml version='1.0'?><r><?pi " + fakeTags + " ?></r>" << 2 << true;
    QTest::newRow("quoted values") << QByteArray("<r a='x>y' b=\"c/>/\"><s t=\">\"/></r>") << 2 << true;
    QTest::newRow("document type") << QByteArray("<!DOCTYPE r SYSTEM \"r>.dtd\"><r><a/></r>") << 2 << true;
    QTest::newRow("empty element at the limit") << QByteArray("<r><a/></r>") << 1 << false;
    QTest::newRow("empty element within") << QByteArray("<r><a/><a/></r>") << 2 << true;
    QTest::newRow("line breaks and spaces in tags") << QByteArray("<r\n><a\r\n  x = '1'\n/></r >") << 2 << true;
    QTest::newRow("entity of levels") << "<!DOCTYPE r [<!ENTITY e \"" + deepxml::nested(40) + "\">]><r>&e;</r>" << 32 << false;
    QTest::newRow("entity within") << QByteArray("<!DOCTYPE r [<!ENTITY e \"<a>x</a>\">]><r>&e;</r>") << 32 << true;
    QTest::newRow("UTF-16") << utf16(deepxml::nested(40, "<r>", "</r>")) << 32 << false;
    QTest::newRow("UTF-16 within") << utf16("<r><a/></r>") << 32 << true;
    QTest::newRow("declared Latin-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r x=\"\xE4\"><a/></r>") << 2 << true;
    QTest::newRow("declared other encoding") << "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + deepxml::nested(40) << 32 << false;
    QTest::newRow("end tag before any start") << "</x>" + deepxml::nested(40) << 32 << false;
}

void TestZDXml::markupAsTheDomReadsIt()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, maxDepth);
    QFETCH(bool, ok);
    QDomDocument doc;
    QString error;
    QCOMPARE(ZDXml::setContent(doc, xml, &error, maxDepth), ok);
    QDomDocument bare;
    if (ok) {
        QVERIFY(bare.setContent(xml, false));
        QCOMPARE(doc.toString(), bare.toString());
    } else {
        QVERIFY(doc.documentElement().isNull());
        QVERIFY(!error.isEmpty());
    }
    // The same text handed over decoded (the UTF-16 rows are no UTF-8).
    if (!QByteArray(QTest::currentDataTag()).startsWith("UTF-16"))
        QCOMPARE(ZDXml::setContent(doc, QString::fromUtf8(xml), &error, maxDepth), ok);
}

// From a file as the readers open it (text mode), and from a device not open for reading.
void TestZDXml::fromDevice()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.xml"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(deepxml::nested(100000, "<?xml version=\"1.0\"?>\r\n<r>\r\n", "</r>\r\n"));
    out.close();
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly | QIODevice::Text));
    QDomDocument doc;
    QString error;
    QVERIFY(!ZDXml::setContent(doc, &in, &error));
    QVERIFY2(error.contains(QStringLiteral("deeper than 256 levels (line 3)")), qPrintable(error));

    QBuffer shallow;
    shallow.setData("<r>\r\n<b/></r>");
    QVERIFY(shallow.open(QIODevice::ReadOnly | QIODevice::Text));
    QVERIFY(ZDXml::setContent(doc, &shallow, &error));
    QCOMPARE(doc.documentElement().firstChildElement().tagName(), QStringLiteral("b"));

    QBuffer closed;
    QVERIFY(!ZDXml::setContent(doc, &closed, &error));
    QVERIFY(doc.documentElement().isNull());
}

QTEST_GUILESS_MAIN(TestZDXml)
#include "tst_zdxml.moc"
