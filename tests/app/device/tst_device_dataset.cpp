// The shipped description data set checks itself: every page loads, every command a page or
// Refs.xml names is in the offline scanner's settings table (or stands where the table is not
// asked), every "showEvent" names an event of the layout rules, and every text key has an
// entry in both language files.

#include "base/ZDConfig.h"
#include "controls/ZDPropertyReader.h"
#include "device/LayoutConditions.h"
#include "device/ZDDeviceConfigs.h"

#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

QString barcodeFolder() { return ZDConfig::instance()->barcodeSettingPath(); }

// Returns an empty document when the file cannot be opened or does not parse, because the
// setContent result is not checked. Callers then find no elements, which is why the tests below
// also assert minimum counts.
QDomDocument readXml(const QString &path)
{
    QDomDocument doc;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        doc.setContent(&f);
    return doc;
}

// Collects the text of every CommandName element in the offline ZDS-H100 description. The text is
// trimmed so that whitespace around it in the XML does not make lookups fail.
QSet<QString> tableCommands()
{
    QSet<QString> codes;
    const QDomNodeList names = readXml(barcodeFolder() + QStringLiteral("/offline/ZDS-H100.xml"))
                                   .elementsByTagName(QStringLiteral("CommandName"));
    for (int i = 0; i < names.size(); ++i)
        codes.insert(names.at(i).toElement().text().trimmed());
    return codes;
}

// Reads the id attribute of every property element in one language file. A set folds duplicate ids
// together, so everyTextKeyOnce reads the file itself instead of using this.
QSet<QString> languageKeys(const QString &language)
{
    QSet<QString> keys;
    const QDomNodeList props = readXml(QCoreApplication::applicationDirPath()
                                       + QStringLiteral("/models/resources/i18n/%1.xml").arg(language))
                                   .elementsByTagName(QStringLiteral("property"));
    for (int i = 0; i < props.size(); ++i)
        keys.insert(props.at(i).toElement().attribute(QStringLiteral("id")));
    return keys;
}

// Reads the Id attribute of every Event in LayoutCondition.xml. Both the offline rules check and
// the showEvent check use these ids.
QSet<QString> layoutEvents()
{
    QSet<QString> ids;
    const QDomNodeList events = readXml(barcodeFolder() + QStringLiteral("/LayoutCondition.xml"))
                                    .elementsByTagName(QStringLiteral("Event"));
    for (int i = 0; i < events.size(); ++i)
        ids.insert(events.at(i).toElement().attribute(QStringLiteral("Id")));
    return ids;
}

// Each name is both a page passed to loadPageCmds and the base name of a file under pages/.
const QStringList kPages = {"Page Exposure Settings", "Page Global Settings", "Page Device Settings",
                            "Page Image Save", "Page Interface", "Page Other", "Page Prefix Suffix",
                            "Page Scanning Options", "Page Device Control", "1D", "2D", "Postal", "OCR"};

} // namespace

class TestDeviceDataSet : public QObject
{
    Q_OBJECT
private slots:
    void pagesLoadAndNameKnownCommands()
    {
        const QSet<QString> table = tableCommands();
        // A missing or unreadable description gives an empty table. This check fails early on that
        // instead of leaving every item lookup below to fail.
        QVERIFY(table.size() > 20);
        // Every loadPageCmds call fills these same two maps, so they build up across all pages.
        QMap<QString, ZDPageItem> cmds, exportable;
        for (const QString &page : kPages)
            QVERIFY2(ZDDeviceConfigs::instance()->loadPageCmds(page, cmds, exportable), qPrintable(page));
        // Across all pages, at least one command must end up exportable.
        QVERIFY(!exportable.isEmpty());
        QStringList files = kPages;
        files << QStringLiteral("SYMALL"); // the sub-page of the symbology editor
        for (const QString &page : files) {
            // The unique_ptr takes ownership of the parsed page description and frees it at the
            // end of each file's iteration.
            std::unique_ptr<_tagZDPropertyInfo> info(
                loadPropertyInfo(barcodeFolder() + QStringLiteral("/pages/%1.xml").arg(page)));
            QVERIFY2(info && !info->pages.isEmpty(), qPrintable(page));
            for (const _tagZDPropertyPage *p : info->pages)
                for (const _tagZDPropertyGroup *g : p->groups)
                    for (const _tagZDPropertyItem *item : g->items) {
                        // These items are where the table is not asked: ids that are not six
                        // characters long, items in a group carrying a Fixed attribute, and Panel
                        // or Label controls.
                        if (item->id.size() != 6 || g->attributes.contains(QStringLiteral("Fixed"))
                            || item->controlType == QLatin1String("Panel")
                            || item->controlType == QLatin1String("Label"))
                            continue;
                        // The failure message names the page and the item id, so the one bad entry
                        // can be found.
                        QVERIFY2(table.contains(item->id), qPrintable(page + QLatin1Char(' ') + item->id));
                    }
        }
    }

    void refsNameKnownCommands()
    {
        const QSet<QString> table = tableCommands();
        const QDomNodeList entries = readXml(barcodeFolder() + QStringLiteral("/Refs.xml")).elementsByTagName(QStringLiteral("Cmd"));
        // Refs.xml must hold more than five Cmd entries, so that a missing file fails here and
        // does not pass with nothing checked.
        QVERIFY(entries.size() > 5);
        for (int i = 0; i < entries.size(); ++i) {
            QString id = entries.at(i).toElement().attribute(QStringLiteral("id"));
            // Script entries are not device commands, so they are skipped.
            if (id == QLatin1String("Lua") || id == QLatin1String("JavaScript"))
                continue;
            // Only one trailing '^' or '*' is removed. For example, "LUAQRY*" becomes "LUAQRY".
            id.remove(QRegularExpression(QStringLiteral("[\\^*]$"))); // a query of the command
            QVERIFY2(table.contains(id), qPrintable(id));
        }
        // A Command Id may list several commands separated by commas, and each must be in the
        // table. The parts are not trimmed, so a space after a comma becomes part of the next id.
        const QDomNodeList events = readXml(barcodeFolder() + QStringLiteral("/Events.xml")).elementsByTagName(QStringLiteral("Command"));
        for (int i = 0; i < events.size(); ++i)
            for (const QString &id : events.at(i).toElement().attribute(QStringLiteral("Id")).split(QLatin1Char(',')))
                QVERIFY2(table.contains(id), qPrintable(id));
    }

    // The kit opens the offline description as a device and answers the range request from it,
    // leaving out what offLineCfg.xml marks unsupported or query-only.
    void kitAnswersFromOfflineDescription()
    {
        ZDDeviceKit *kit = ZDDeviceKit::Instance();
        const QString id = QStringLiteral("OFFLINE-H100");
        // Opens the offline description as device "OFFLINE-H100". offLineCfg.xml decides which
        // commands it leaves out of its answers.
        QVERIFY(kit->connectToOffLineDevice(id, barcodeFolder() + QStringLiteral("/offline/ZDS-H100.xml"),
                                            barcodeFolder() + QStringLiteral("/offLineCfg.xml")));
        QByteArray reply;
        // Sends the "@^" range request as a 7E01 frame and waits up to 3000 ms. A return of 0
        // means the kit got a reply.
        QCOMPARE(kit->sendBinaryMessage(id, ZDMakeDataStreamCmd("@^", Protocol_7E01, true), reply, 3000), 0);
        // The reply must begin with the fixed frame start that comes before its tag list.
        QVERIFY(reply.startsWith("\x02\x01" "0000@"));
        QVERIFY(reply.contains(",ERF0-3\x06")); // INTERF after INTBDR: the shared tag is not repeated
        QVERIFY(reply.contains(",GWH1-1280W1-800H\x06"));
        // LUAQRY and DFMQFA must be absent, because offLineCfg.xml marks them unsupported or
        // query-only.
        QVERIFY(!reply.contains("LUAQRY"));
        QVERIFY(!reply.contains("DFMQFA"));

        // The layout rules read against that answer: the shipped events hold for this model
        // and its extend rule is kept.
        LayoutConditions *rules = LayoutConditions::instance();
        // The reply is parsed into its tag list, and the rules are loaded from it. Loading must
        // succeed before any event is asked.
        QVERIFY(rules->load(ZDDataStreamParser(reply).getTagList()));
        // Every event shipped in LayoutCondition.xml must be enabled for this model.
        for (const QString &event : layoutEvents())
            QVERIFY2(rules->isEventEnabled(event), qPrintable(event));
        QVERIFY(rules->hasExtendRule(QStringLiteral("CSNENA")));
        LayoutConditions::releaseInstance();
        QVERIFY(kit->disconnectFromDevice(id));
    }

    void showEventsNameLayoutEvents()
    {
        const QSet<QString> events = layoutEvents();
        QVERIFY(!events.isEmpty());
        int named = 0;
        // Only the top level of pages/ is scanned; subdirectories are not searched.
        QDirIterator it(barcodeFolder() + QStringLiteral("/pages"), {"*.xml"}, QDir::Files);
        while (it.hasNext()) {
            const QDomNodeList items = readXml(it.next()).elementsByTagName(QStringLiteral("Item"));
            for (int i = 0; i < items.size(); ++i) {
                const QString event = items.at(i).toElement().attribute(QStringLiteral("showEvent"));
                if (event.isEmpty())
                    continue;
                ++named;
                QVERIFY2(events.contains(event), qPrintable(event));
            }
        }
        // At least one item must carry a showEvent, so an empty or missing pages folder cannot
        // pass with nothing checked.
        QVERIFY(named > 0);
    }

    // A key given twice shows its later text everywhere, also where the first was meant.
    void everyTextKeyOnce()
    {
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("zh_cn")}) {
            const QDomNodeList props = readXml(QCoreApplication::applicationDirPath()
                                               + QStringLiteral("/models/resources/i18n/%1.xml").arg(language))
                                           .elementsByTagName(QStringLiteral("property"));
            // seen holds ids met so far. twice gets one entry for each repeat, so an id given
            // three times is listed twice.
            QSet<QString> seen;
            QStringList twice;
            for (int i = 0; i < props.size(); ++i) {
                const QString id = props.at(i).toElement().attribute(QStringLiteral("id"));
                if (seen.contains(id))
                    twice << id;
                seen.insert(id);
            }
            QVERIFY2(twice.isEmpty(), qPrintable(language + QStringLiteral(": ") + twice.join(QLatin1Char(' '))));
        }
    }

    // Every text key found in setting files or app sources must exist in both the English and the
    // Chinese language file.
    void everyTextKeyIsTranslated()
    {
        const QSet<QString> en = languageKeys(QStringLiteral("en"));
        const QSet<QString> zh = languageKeys(QStringLiteral("zh_cn"));
        // A key may name two button texts joined by '|' ("#IDS_OK|Cancel"), one key; in the setting
        // files "#IDS_X|100" is a text key and its option value.
        const QRegularExpression key(QStringLiteral("#(IDS?_[A-Za-z0-9_]+(?:\\|[A-Za-z0-9_]*)?)"));
        // Searches the installed barcode and RFID setting trees plus the app sources.
        QStringList roots{QCoreApplication::applicationDirPath() + QStringLiteral("/models/barcodesetting"),
                          QCoreApplication::applicationDirPath() + QStringLiteral("/models/rfidsetting"),
                          QStringLiteral(MORVANE_SOURCE_DIR "/app")};
        int checked = 0;
        QStringList missing;
        for (const QString &root : roots) {
            QDirIterator it(root, {"*.xml", "*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                // A file that cannot be read fails the test instead of being skipped.
                QVERIFY(f.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(f.readAll());
                for (auto m = key.globalMatch(text); m.hasNext();) {
                    QString id = m.next().captured(1);
                    // A capture containing '|' is kept whole only when both languages have it as a
                    // key. Otherwise it is cut at the '|'; for example, "IDS_X|100" is checked as
                    // "IDS_X".
                    if (id.contains(QLatin1Char('|')) && !(en.contains(id) && zh.contains(id)))
                        id = id.section(QLatin1Char('|'), 0, 0);
                    if (id.endsWith(QLatin1Char('_')))
                        continue; // the start of a key completed at run time
                    if (!en.contains(id) || !zh.contains(id))
                        missing << QFileInfo(f.fileName()).fileName() + QLatin1Char(':') + id;
                    // Every key that was looked up is counted, including missing ones, so a scan
                    // that finds no keys at all fails below.
                    ++checked;
                }
            }
        }
        QVERIFY(checked > 0);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(TestDeviceDataSet)
#include "tst_device_dataset.moc"
