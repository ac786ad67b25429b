// The scanner editor's lists against the simulated scanner on loopback, with the editor open in a
// real main window; medians of 5, each printed as a ratio against a baseline measured in the same
// run:
// (1) the library page's setConnector (until shown and laid out) with 16 and with 64 libraries of
//     30 parameters, against a QTableWidget under the page's style given the same cell widgets
//     and texts directly;
// (2) the comparison's refreshTable over 2 000 generated commands (and the simulated scanner's
//     own described settings), a fifth with the option text "0-65535|70000:Auto", against the
//     same rows filled with precomputed texts (the first refresh of a tab also loads its command
//     list);
// (4) the symbology list's select-all of 60 symbologies against setCmdValues of the same records,
//     and against the same batch whose value report the list's cells follow.
// The console under pushed lines, (3), is bench_console.
// Run inside the test network:
//   scripts/netns-run.sh build/bin/bench_scanner_lists

#include "BenchScanner.h"
#include "BenchTiming.h"
#include "ScannerTestEnv.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "scanner/CodeSettingWidget.h"
#include "scanner/CompareWidget.h"
#include "scanner/ConfigLibSettingsWidget.h"
#include "widgets/ToggleButton.h"

#include "LibraryRecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <vector>

using benchscanner::printRatio;
using benchscanner::settleLayout;
using benchscanner::writeFile;
using benchtiming::Clock;
using benchtiming::generatedCode;
using benchtiming::msSince;
using scannertest::OpenScanner;

namespace {

constexpr int kRuns = 5;
constexpr int kLibraryParams = 30;
constexpr int kCompareCmds = 2000;
constexpr int kSymbologies = 60;
const QString kSymbologyPage = QStringLiteral("Bench Symbologies");

// The imaging parameters the shipped exposure page describes, with a value each; the rest of a
// library's parameters are generated codes of that page's extra group.
const QList<QPair<QString, QByteArray>> kImaging = {
    {"ILLPOS", "3"}, {"FOCPOS", "50"}, {"EXPFGN", "10"}, {"EXPFET", "300"},
    {"IPPGAM", "1"}, {"IPPDEN", "0"},  {"IPPEDC", "5"},  {"IPPPRE", "0ZI4ZS2ZF5AC4ZF0AE0ZF0AA0ZF0AA"}};
const int kGeneratedParams = kLibraryParams - kImaging.size();

QString libraryCode(int i) { return generatedCode(2000 + i); }
QString compareCode(int i) { return generatedCode(i); }
QString symbologyCode(int i) { return generatedCode(3000 + i); }
bool rangeRow(int i) { return i % 5 == 0; }

// Inserts `pageXml` as a further page of the description file `path`.
bool addPage(const QString &path, const QByteArray &pageXml)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = f.readAll();
    f.close();
    const int end = text.lastIndexOf("</Pages>");
    if (end < 0)
        return false;
    text.insert(end, pageXml);
    return writeFile(path, text);
}

// The shipped models, with the library parameters added to the exposure page, the compared
// commands to "Page Other" and a page of 60 symbologies.
bool writeModels(const QString &shipped, const QString &models)
{
    if (!benchscanner::copyTree(shipped, models))
        return false;
    const QString pages = models + QStringLiteral("/barcodesetting/pages/");
    QByteArray lib = "<Page Id=\"BenchLibParams\" DisplayName=\"Bench\"><Group Id=\"BenchLibGroup\" DisplayName=\"Bench\">\n";
    for (int i = 0; i < kGeneratedParams; ++i)
        lib += (i % 2 ? QStringLiteral("<Item Id=\"%1\" DisplayName=\"Param %1\" ControlType=\"ComboBox\" "
                                       "StringList=\"0:Off|1:On|2:Auto\"/>\n")
                      : QStringLiteral("<Item Id=\"%1\" DisplayName=\"Param %1\" ControlType=\"SpinBox\" Limit=\"0-1000\"/>\n"))
                   .arg(libraryCode(i))
                   .toUtf8();
    lib += "</Group></Page>\n";
    QByteArray cmp = "<Page Id=\"BenchCompare\" DisplayName=\"Bench\"><Group Id=\"BenchCmpGroup\" DisplayName=\"Bench\">\n";
    for (int i = 0; i < kCompareCmds; ++i)
        cmp += QStringLiteral("<Item Id=\"%1\" DisplayName=\"Setting %1\" ControlType=\"ComboBox\" StringList=\"%2\"/>\n")
                   .arg(compareCode(i), rangeRow(i) ? QStringLiteral("0-65535|70000:Auto")
                                                    : QStringLiteral("0:Off|1:On|2:Auto|3:Manual"))
                   .toUtf8();
    cmp += "</Group></Page>\n";
    QByteArray sym = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><Pages>\n";
    for (int i = 0; i < kSymbologies; ++i)
        sym += QStringLiteral("<Page Id=\"%1\" DisplayName=\"Symbology %2\"><Group Id=\"%1G\" DisplayName=\"Symbology %2\">"
                              "<Item Id=\"%1\" DisplayName=\"Enable symbology %2\" ControlType=\"ComboBox\" "
                              "StringList=\"0:Off|1:On\"/></Group></Page>\n")
                   .arg(symbologyCode(i))
                   .arg(i)
                   .toUtf8();
    sym += "</Pages></Root>\n";
    return addPage(pages + QStringLiteral("Page Exposure Settings.xml"), lib)
           && addPage(pages + QStringLiteral("Page Other.xml"), cmp)
           && writeFile(pages + kSymbologyPage + QStringLiteral(".xml"), sym);
}

// `count` libraries in four image groups, task numbers within their group, 30 parameters each.
QByteArray libraries(int count)
{
    QByteArray params;
    for (const auto &p : kImaging)
        params += p.first.toLatin1() + p.second + ';';
    for (int i = 0; i < kGeneratedParams; ++i)
        params += libraryCode(i).toLatin1() + QByteArray::number(i % 2 ? i % 3 : 10 * i) + ';';
    QList<QByteArray> records;
    for (int i = 0; i < count; ++i)
        records << devtest::libraryRecord(i, 3, i % 3 ? '1' : '0', "Library " + QByteArray::number(i), 1 + i % 4,
                                          1 + i / 4, params);
    return records.join('|');
}

// Every benchmark code known to the device: the libraries' parameters, the compared commands
// (defaults differing from the current value in a third of them) and the symbologies, all off.
void prepareDevice(devtest::SimScanner &s, int libraryCount)
{
    s.set(QStringLiteral("MPCADD"), libraries(libraryCount));
    s.set(QStringLiteral("MPCQL0"), "", "0");
    for (const auto &p : kImaging)
        s.set(p.first, p.second);
    for (int i = 0; i < kGeneratedParams; ++i)
        s.set(libraryCode(i), "0");
    for (int i = 0; i < kCompareCmds; ++i) {
        const QByteArray current = rangeRow(i) ? QByteArray(i % 2 ? "300" : "70000") : QByteArray::number(i % 4);
        const QByteArray other = rangeRow(i) ? QByteArray("400") : QByteArray::number((i + 1) % 4);
        s.set(compareCode(i), current, QByteArray(), i % 3 ? current : other);
    }
    for (int i = 0; i < kSymbologies; ++i)
        s.set(symbologyCode(i), "0", "0-1", "0");
}

// The scanner logged in and open in the editor, as the library page, the comparison and the
// symbology list find it in the program.
bool openDevice(OpenScanner &d, MainFrame &frame, const QString &id, int libraryCount)
{
    if (!d.start(id, {}, [libraryCount](devtest::SimScanner &s) { prepareDevice(s, libraryCount); }))
        return false;
    frame.showPanel(DeviceEditPanel, id, 1);
    return benchtiming::waitFor([&] { return d.model && d.model->configLibs().size() == libraryCount; }, 30000);
}

void closeDevice(MainFrame &frame)
{
    frame.showPanel(MainPanel);
    scannertest::logoutAll();
}

// ---- (1) The library page

// What a cell of the page holds, as the bare table is given it.
struct Cell
{
    enum Kind { Text, Button, Toggle } kind = Text;
    QString text;
    QString objectName;
    bool on = false;
    bool editable = true;
};

struct PageSnapshot
{
    QStringList rowLabels;
    QVector<QVector<Cell>> columns;
};

PageSnapshot snapshot(const ConfigLibSettingsWidget &page)
{
    PageSnapshot out;
    QTableWidget *t = page.table();
    for (int r = 0; r < t->rowCount(); ++r)
        out.rowLabels << t->verticalHeaderItem(r)->text();
    for (int c = 0; c < t->columnCount(); ++c) {
        QVector<Cell> column;
        for (int r = 0; r < t->rowCount(); ++r) {
            Cell cell;
            if (auto *button = qobject_cast<QPushButton *>(t->cellWidget(r, c))) {
                cell.kind = Cell::Button;
                cell.text = button->text();
                cell.objectName = button->objectName();
            } else if (QWidget *w = t->cellWidget(r, c)) {
                auto *toggle = w->findChild<ToggleButton *>();
                cell.kind = Cell::Toggle;
                cell.on = toggle && toggle->isChecked();
            } else if (QTableWidgetItem *item = t->item(r, c)) {
                cell.text = item->text();
                cell.editable = item->flags() & Qt::ItemIsEditable;
            }
            column << cell;
        }
        out.columns << column;
    }
    return out;
}

const QString kPageStyle = QStringLiteral(
    "QWidget {font-size:14px; color:#000000;}"
    "QTableWidget {background-color:#f0f0f0;border:1px solid #d8d8d8;gridline-color:#d8d8d8;selection-color:#000000;}");
QString g_cellButtonStyle;

double pageSetConnector(OpenScanner &d, PageSnapshot *shot)
{
    auto page = std::make_unique<ConfigLibSettingsWidget>();
    page->resize(1600, 1000);
    const auto t = Clock::now();
    if (!page->setConnector(d.connector, QVariant()))
        return -1;
    page->show();
    settleLayout();
    const double ms = msSince(t);
    if (shot) {
        *shot = snapshot(*page);
        for (QPushButton *b : page->table()->findChildren<QPushButton *>())
            g_cellButtonStyle = b->styleSheet();
    }
    return ms;
}

double bareLibraryTable(const PageSnapshot &shot)
{
    QWidget host;
    host.setStyleSheet(kPageStyle);
    host.resize(1600, 1000);
    auto *layout = new QVBoxLayout(&host);
    auto *table = new QTableWidget(&host);
    layout->addWidget(table);
    table->horizontalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(45);
    const QString off = translateText(QStringLiteral("#IDS_Toggle_Off"));
    const QString on = translateText(QStringLiteral("#IDS_Toggle_On"));

    const auto t = Clock::now();
    table->setRowCount(shot.rowLabels.size());
    table->setColumnCount(shot.columns.size());
    table->setVerticalHeaderLabels(shot.rowLabels);
    for (int c = 0; c < shot.columns.size(); ++c) {
        const QVector<Cell> &column = shot.columns.at(c);
        for (int r = 0; r < column.size(); ++r) {
            const Cell &cell = column.at(r);
            if (cell.kind == Cell::Button) {
                auto *button = new QPushButton(cell.text);
                button->setObjectName(cell.objectName);
                button->setToolTip(cell.text);
                button->setStyleSheet(g_cellButtonStyle);
                table->setCellWidget(r, c, button);
            } else if (cell.kind == Cell::Toggle) {
                auto *host = new QWidget;
                host->setStyleSheet(QStringLiteral(".QWidget{background-color:transparent;}"));
                auto *box = new QVBoxLayout(host);
                box->setContentsMargins(0, 0, 0, 0);
                box->setAlignment(Qt::AlignCenter);
                auto *toggle = new ToggleButton(host);
                ToggleButton::applyDefaultStyle(toggle);
                toggle->setFixedSize(72, 28);
                toggle->setText(off, on);
                toggle->setChecked(cell.on);
                box->addWidget(toggle);
                table->setCellWidget(r, c, host);
            } else {
                auto *item = new QTableWidgetItem(cell.text);
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                if (!cell.editable)
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                table->setItem(r, c, item);
            }
        }
    }
    host.show();
    settleLayout();
    return msSince(t);
}

// ---- (2) The comparison

struct PrecomputedRow
{
    QString code, name, other, current;
};

// The default tab, with both show flags on, and the same rows given precomputed texts.
class BenchCompareTab : public CompareDefaultWidget
{
public:
    using CompareDefaultWidget::CompareDefaultWidget;
    void showAll() { m_showMatched = m_showUnmatched = true; }
    void fill(const QVector<PrecomputedRow> &rows)
    {
        const QSignalBlocker block(m_table);
        m_table->clearContents();
        m_table->setRowCount(rows.size());
        for (int r = 0; r < rows.size(); ++r)
            addRow(r, rows.at(r).code, rows.at(r).name, rows.at(r).other, rows.at(r).current);
    }
};

QVector<PrecomputedRow> shownRows(const QTableWidget *t)
{
    QVector<PrecomputedRow> out;
    for (int r = 0; r < t->rowCount(); ++r) {
        const QString code = t->item(r, 1)->data(Qt::UserRole).toString();
        QString name = t->item(r, 1)->text();
        name.chop(code.size() + 2);
        out.append({code, name, t->item(r, 2)->text(), t->item(r, 3)->text()});
    }
    return out;
}

std::unique_ptr<BenchCompareTab> compareTab(OpenScanner &d)
{
    auto tab = std::make_unique<BenchCompareTab>(d.connector);
    tab->init();
    tab->resize(1200, 700);
    tab->show();
    settleLayout();
    return tab;
}

// ---- (4) The symbology list

QVector<ChangedCmdInfo> symbologyRecords(const CodeSettingWidget &list, bool on)
{
    QVector<ChangedCmdInfo> out;
    for (CodeItem *item : list.cells())
        out.append({item->objectName(), item->nameLabel()->property("enableName").toString(),
                    on ? item->onValue() : item->offValue(),
                    translateText(on ? QStringLiteral("#IDS_Toggle_On") : QStringLiteral("#IDS_Toggle_Off")), 0});
    return out;
}

bool allCells(const CodeSettingWidget &list, bool on)
{
    for (CodeItem *item : list.cells())
        if (item->enableBox()->isChecked() != on)
            return false;
    return list.selectAllBox()->isChecked() == on;
}

int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchtiming::isolateEnvironment(home.path());
    QApplication app(argc, argv);
    if (!benchscanner::initEditorProgram(home.path(), writeModels))
        return 1;
    MainFrame frame;
    frame.resize(1600, 1000);
    frame.show();
    int serial = 0;
    const auto nextId = [&serial] { return QStringLiteral("LISTS%1").arg(serial++); };

    std::printf("Scanner editor lists, %d runs, medians (simulated scanner on loopback)\n", kRuns);
    // (1) One device per library count; a fresh page each run.
    for (int count : {16, 64}) {
        OpenScanner d;
        if (!openDevice(d, frame, nextId(), count))
            return fail("the simulated scanner with its libraries did not open");
        PageSnapshot shot;
        std::vector<double> page, bare;
        if (pageSetConnector(d, &shot) < 0 || shot.columns.size() != count
            || shot.rowLabels.size() < kLibraryParams)
            return fail("the library page did not show the libraries");
        benchtiming::alternate([&] { page.push_back(pageSetConnector(d, nullptr)); },
                               [&] { bare.push_back(bareLibraryTable(shot)); }, kRuns);
        const QByteArray what = QStringLiteral("(1) setConnector, %1 libraries x %2 rows / bare table")
                                    .arg(count)
                                    .arg(shot.rowLabels.size())
                                    .toUtf8();
        printRatio(what.constData(), page, bare, "<= 1.5");
        closeDevice(frame);
    }

    OpenScanner d;
    if (!openDevice(d, frame, nextId(), 16))
        return fail("the simulated scanner did not open");

    // (2) The comparison: a fresh tab each run, its first refresh (with and without loading its
    // command list) and a second one, against the same rows given twice to a fresh tab.
    {
        std::vector<double> withList, first, again, bareFirst, bareAgain;
        QVector<PrecomputedRow> rows;
        {
            auto tab = compareTab(d);
            tab->showAll();
            tab->refreshTable();
            rows = shownRows(tab->table());
        }
        if (rows.size() < kCompareCmds)
            return fail("the comparison does not show the generated commands");
        const auto timed = [](std::vector<double> &out, const std::function<void()> &step) {
            const auto t = Clock::now();
            step();
            settleLayout();
            out.push_back(msSince(t));
        };
        benchtiming::alternate(
            [&] {
                auto tab = compareTab(d);
                tab->showAll();
                timed(withList, [&] { tab->refreshTable(); });
                tab = compareTab(d);
                tab->showAll();
                tab->loadCommandList();
                timed(first, [&] { tab->refreshTable(); });
                timed(again, [&] { tab->refreshTable(); });
            },
            [&] {
                auto tab = compareTab(d);
                timed(bareFirst, [&] { tab->fill(rows); });
                timed(bareAgain, [&] { tab->fill(rows); });
            },
            kRuns);
        const QByteArray what = QStringLiteral("(2) refreshTable, %1 rows / precomputed rows").arg(rows.size()).toUtf8();
        printRatio(what.constData(), first, bareFirst, "<= 2");
        printRatio("    second refresh / second fill", again, bareAgain, "<= 2");
        printRatio("    first refresh loading the command list / first fill", withList, bareFirst, "report");
    }

    d.scanner.device()->clearReceivedFrames();
    // (4) Select-all against the same batch handed to the command model alone (its value report
    // blocked, so it reaches no cell). Two cases: the first click on a fresh list, whose boxes
    // are painted for the first time in their new state, and clicks on one list switching every
    // symbology on and off again (a run there is the mean of 10 switches).
    {
        // Click to return (the cells set), and until the cells are repainted.
        std::vector<double> firstClick, firstPainted, firstBatch, again, againPainted, againBatch;
        bool ok = true;
        QVector<ChangedCmdInfo> records[2];
        {
            CodeSettingWidget list;
            if (!list.init(d.model, kSymbologyPage, true, nullptr) || list.cells().size() != kSymbologies)
                return fail("the symbology list does not show the generated symbologies");
            records[0] = symbologyRecords(list, false);
            records[1] = symbologyRecords(list, true);
        }
        const auto shownList = [&](CodeSettingWidget &list) {
            list.init(d.model, kSymbologyPage, true, nullptr);
            list.resize(400, 1400);
            list.show();
            settleLayout();
            // Its first paint is done before the click.
            benchtiming::waitFor([] { return false; }, 30);
        };
        const auto click = [&](CodeSettingWidget &list, std::vector<double> &set, std::vector<double> &painted) {
            const bool on = !list.selectAllBox()->isChecked();
            ok = ok && allCells(list, !on);
            const auto t = Clock::now();
            list.selectAllBox()->click();
            set.push_back(msSince(t));
            ok = ok && allCells(list, on);
            QCoreApplication::processEvents();
            painted.push_back(msSince(t));
        };
        const auto batch = [&](bool on, std::vector<double> &out) {
            _struResultUserDatas ud;
            const QSignalBlocker quiet(d.model.data());
            const auto t = Clock::now();
            ok = ok && d.model->setCmdValues(records[on], ud, nullptr, true);
            QCoreApplication::processEvents();
            out.push_back(msSince(t));
        };
        // The same batch with its value report followed by the list's cells, as the cells follow
        // the model in the program: what a select-all adds beyond that is the list's own work.
        const auto followed = [&](CodeSettingWidget &list, bool on, std::vector<double> &out) {
            _struResultUserDatas ud;
            const auto t = Clock::now();
            ok = ok && d.model->setCmdValues(records[on], ud, nullptr, true);
            out.push_back(msSince(t));
            ok = ok && allCells(list, on);
            QCoreApplication::processEvents();
        };
        // A fresh list shows the values as last read from the device (all off): its click
        // switches every cell on.
        benchtiming::alternate(
            [&] {
                CodeSettingWidget list;
                shownList(list);
                click(list, firstClick, firstPainted);
            },
            [&] { batch(true, firstBatch); }, kRuns);
        CodeSettingWidget list;
        shownList(list);
        click(list, again, againPainted); // each box painted once in each state
        click(list, again, againPainted);
        again.clear();
        againPainted.clear();
        // A run is the mean of 10 switches, on and off alternately: one takes about a millisecond.
        const auto meanOf10 = [](const std::function<void(std::vector<double> &, std::vector<double> &)> &step,
                                 std::vector<double> &a, std::vector<double> &b) {
            std::vector<double> sa, sb;
            for (int i = 0; i < 10; ++i)
                step(sa, sb);
            const auto mean = [](const std::vector<double> &v) {
                double sum = 0;
                for (double x : v)
                    sum += x;
                return v.empty() ? 0 : sum / double(v.size());
            };
            a.push_back(mean(sa));
            b.push_back(mean(sb));
        };
        std::vector<double> unused, againFollowed;
        benchtiming::alternate(
            [&] { meanOf10([&](std::vector<double> &a, std::vector<double> &b) { click(list, a, b); }, again, againPainted); },
            [&] {
                meanOf10([&](std::vector<double> &a, std::vector<double> &) { batch(a.size() % 2 == 0, a); }, againBatch,
                         unused);
            },
            kRuns);
        for (int run = 0; run < kRuns; ++run)
            meanOf10(
                [&](std::vector<double> &a, std::vector<double> &) {
                    followed(list, !list.selectAllBox()->isChecked(), a);
                },
                againFollowed, unused);
        if (!ok)
            return fail("select-all or the batch did not switch every symbology");
        const QByteArray what =
            QStringLiteral("(4) select-all, %1 symbologies, one list / setCmdValues").arg(kSymbologies).toUtf8();
        printRatio(what.constData(), again, againBatch, "<= 1.1");
        printRatio("    the same until the cells are repainted / setCmdValues", againPainted, againBatch, "report");
        printRatio("    select-all / setCmdValues with the cells following its report", again, againFollowed, "report");
        printRatio("    first click on a fresh list / setCmdValues", firstClick, firstBatch, "report");
        printRatio("    the same until the cells are repainted / setCmdValues", firstPainted, firstBatch, "report");
    }
    closeDevice(frame);
    return 0;
}
