// The simulated scanner's settings from a description table, read by the simulator's own small
// XML reader: the table's rows, the offline list's query-only and not-supported codes, and the
// control types of the setting pages, which decide which values a set command accepts. Unlike an
// offline adaptor the simulator forces no row: the buffer size is an ordinary setting.

#include "SimDeviceModel.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QXmlStreamReader>

namespace zdsim {

namespace {

// The page files read for control types, each looked up as pages/<name>.xml beside the offline
// list; a page that cannot be opened is skipped, since loadTable ignores walkXml's result.
const char *const kPages[] = {"Page Exposure Settings", "Page Global Settings", "Page Device Settings",
                              "Page Image Save", "Page Interface", "Page Other", "Page Prefix Suffix",
                              "Page Scanning Options", "1D", "2D", "Postal", "OCR"};

// Calls `onElement` for every start element of the file; false when it cannot be read.
template <typename F>
bool walkXml(const QString &path, F onElement)
{
    // Elements read before a parse error have already been passed to onElement, so a false result
    // can follow partial work.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement)
            onElement(xml);
    return !xml.hasError();
}

// Base 10 after trimming: " 12 " gives 12, while "", "0x10" or "1.5" fail with ok false.
bool wholeNumber(const QByteArray &text, qint64 &out)
{
    bool ok = false;
    out = text.trimmed().toLongLong(&ok, 10);
    return ok;
}

// A limit that does not parse counts as 0: with minimum "" and maximum "255", "300" is refused and
// "0" accepted; with both limits empty only "0" passes.
bool withinLimits(const SimSetting &s, const QByteArray &value)
{
    qint64 v = 0, lo = 0, hi = 0;
    if (value.isEmpty() || !wholeNumber(value, v) || v < INT_MIN || v > INT_MAX)
        return false;
    wholeNumber(s.minimum, lo);
    wholeNumber(s.maximum, hi);
    return lo <= v && v <= hi;
}

// The option keys of a settings list such as "0:Off|1:On|5-7".
QSet<QByteArray> optionKeys(const QByteArray &list)
{
    QSet<QByteArray> keys;
    for (const QByteArray &raw : list.split('|')) {
        if (raw.isEmpty())
            continue;
        const int colon = raw.indexOf(':');
        if (colon >= 0) {
            const QByteArray left = raw.left(colon).trimmed();
            const QByteArray right = raw.mid(colon + 1).trimmed();
            qint64 n = 0;
            keys.insert(wholeNumber(left, n) ? left : right);
            continue;
        }
        const int dash = raw.lastIndexOf('-');
        if (dash >= 0) {
            const qint64 lo = raw.left(dash).toLongLong();
            const qint64 hi = qint64(raw.mid(dash + 1).toULongLong());
            for (qint64 v = lo; v <= hi && v - lo < 65536; ++v)
                keys.insert(QByteArray::number(v));
            continue;
        }
        keys.insert(raw.trimmed());
    }
    return keys;
}

} // namespace

// Query-only settings accept anything; settings with an unlisted or empty control type (no page
// item) accept anything too. Example, a ComboBox with allowed "0:Off|1:On" and empty limits: "1"
// passes as an option key, "0" as an option and within limits, "2" is refused.
bool SimDeviceModel::accepts(SimSetting &s, const QByteArray &value)
{
    if (s.queryOnly)
        return true;
    static const QStringList numeric = {"SpinBox", "ToggleButton", "SpinSlider", "DoubleSpinBox", "DoubleSlider"};
    static const QStringList choice = {"ComboBox", "COMBOBOXCUSTOM", "Radio"};
    if (numeric.contains(s.controlType))
        return withinLimits(s, value);
    if (choice.contains(s.controlType))
        return !value.isEmpty() && (optionKeys(s.allowed).contains(value) || withinLimits(s, value));
    return true;
}

bool SimDeviceModel::loadTable(const QString &tableFile, const QString &offlineListFile)
{
    // Each id-carrying element goes to whichever of the Query or NotSupported sections started
    // last; ids before either are ignored, and a missing offline list leaves both sets empty.
    QSet<QString> queryOnly, notSupported;
    QSet<QString> *section = nullptr;
    walkXml(offlineListFile, [&](QXmlStreamReader &xml) {
        if (xml.name() == QLatin1String("Query"))
            section = &queryOnly;
        else if (xml.name() == QLatin1String("NotSupported"))
            section = &notSupported;
        else if (section && xml.attributes().hasAttribute(QStringLiteral("id")))
            section->insert(xml.attributes().value(QStringLiteral("id")).toString().trimmed());
    });

    QMap<QString, QString> controlTypes;
    const QString folder = QFileInfo(offlineListFile).absolutePath();
    for (const char *page : kPages)
        walkXml(folder + QStringLiteral("/pages/%1.xml").arg(QLatin1String(page)), [&](QXmlStreamReader &xml) {
            const QString id = xml.attributes().value(QStringLiteral("Id")).toString();
            const QString type = xml.attributes().value(QStringLiteral("ControlType")).toString();
            if (xml.name() == QLatin1String("Item") && !id.isEmpty() && !type.isEmpty())
                controlTypes.insert(id, type);
        });

    QMap<QString, SimSetting> table;
    QString field;
    QMap<QString, QByteArray> row;
    auto finishRow = [&] {
        const QString code = QString::fromUtf8(row.value(QStringLiteral("CommandName")));
        // Only six-character command names become settings; a later row with the same code
        // replaces the earlier one.
        if (code.size() == 6) {
            SimSetting s;
            s.allowed = row.value(QStringLiteral("SettingsList"));
            s.defaultValue = row.value(QStringLiteral("Default"));
            s.current = s.defaultValue;
            s.minimum = row.value(QStringLiteral("Minimum"));
            s.maximum = row.value(QStringLiteral("Maximum"));
            // BUFQRY stays settable even when the offline list marks it query-only.
            s.queryOnly = queryOnly.contains(code) && code != QLatin1String("BUFQRY");
            s.notSupported = notSupported.contains(code);
            s.controlType = controlTypes.value(code);
            // The two data-format codes get the empty format list when the table has no default,
            // so they answer with format lines rather than nothing.
            if (s.defaultValue.isEmpty() && (code == QLatin1String("DFMQCU") || code == QLatin1String("DFMQFA")))
                s.defaultValue = s.current = emptyDataFormats();
            table.insert(code, s);
        }
        row.clear();
    };
    QFile file(tableFile);
    // Every failure returns before `settings` is assigned, so a bad table leaves the previous
    // settings in place.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    int depth = 0;
    // Depth 1 is the DeviceConfiguration root, depth 2 a row, depth 3 a field; field text that
    // arrives in several Characters events is appended, then trimmed when the field closes. Text
    // of deeper elements is ignored.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1 && xml.name() != QLatin1String("DeviceConfiguration"))
                return false;
            if (depth == 3)
                field = xml.name().toString();
            break;
        case QXmlStreamReader::Characters:
            if (depth == 3)
                row[field] += xml.text().toUtf8();
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3)
                row[field] = row.value(field).trimmed();
            // A row is stored when its depth-2 element ends; the row map is cleared afterwards, so
            // fields never leak into the next row.
            if (depth == 2)
                finishRow();
            --depth;
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return false;
    // The stored records' terminator, which the scanner lists though the table does not.
    if (!table.contains(QStringLiteral("TSUSET")))
        table.insert(QStringLiteral("TSUSET"), SimSetting("0D0A", "0D0A", ""));
    settings = table;
    return true;
}

} // namespace zdsim
