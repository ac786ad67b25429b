/*
 * Drives the scanner's clock and stored-record page. Each button queues a device command as a task
 * on the edited device's command object, and the task's result returns to a member callback only
 * while the page still exists. Reading records is one long task on the worker: it queries
 * @WLSBAT*, sends @WLSBAT2 and @WLSSBT, waits until the output has been quiet for the quiet
 * period, then sends @WLSBAT with the queried value. Meanwhile arriving output goes through a
 * Splitter into the log view, the optional output file, and the time and data lists that export
 * writes to an .xls workbook. A shared ReadState carries the stop flag and last arrival time
 * between the page and the task. Settings are loaded at construction and saved at destruction.
 */
#include "tools/sync/ZDSyncWidget.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceCommandThread.h"
#include "device/ZDDeviceConnector.h"
#include "devicelist/CurrentEditDevice.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"

#include "ZDDataStreamCodec.h"
#include "ZDXls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

#include <chrono>

// Pointers to the page's widgets, filled by buildForm. The widgets belong to their Qt parents;
// only this struct is deleted in the destructor.
struct ZDSyncWidgetUi
{
    QGroupBox *groupBox_settingsTime = nullptr;
    QRadioButton *radioButton_US = nullptr;
    QRadioButton *radioButton_EU = nullptr;
    QRadioButton *radioButton_CN = nullptr;
    QDateTimeEdit *dateTimeEdit_time = nullptr;
    QPushButton *pushButton_getTime = nullptr;
    QPushButton *pushButton_setTime = nullptr;
    QGroupBox *groupBox_data = nullptr;
    QCheckBox *checkBox_saveToFile = nullptr;
    QLineEdit *lineEdit_autoName = nullptr;
    QPushButton *pushButton_path = nullptr;
    QLabel *label_separator = nullptr;
    ComboBoxEx *comboBox_separator = nullptr;
    QLabel *label_fileType = nullptr;
    ComboBoxEx *comboBox_fileType = nullptr;
    QLabel *label_lineFormat = nullptr;
    ComboBoxEx *comboBox_lineFormat = nullptr;
    QLabel *label_sn = nullptr;
    QCheckBox *checkBox_sn = nullptr;
    QLabel *label_time = nullptr;
    QCheckBox *checkBox_time = nullptr;
    QPushButton *pushButton_deleteData = nullptr;
    QPushButton *pushButton_getData = nullptr;
    QGroupBox *groupBox_export = nullptr;
    // Index i is one export column: the check box enables it, and the combo box picks Data, SN or
    // Time.
    QCheckBox *checkBox_title[3] = {};
    QLabel *label_title[3] = {};
    ComboBoxEx *comboBox_title[3] = {};
    QPushButton *pushButton_export = nullptr;
    QPlainTextEdit *plainTextEdit = nullptr;
};

namespace {

// Settings group for every key this page stores; the export folder is kept in its own group.
const QString kGroup = QStringLiteral("NSync");
// Four-digit year, then two digits each for month, day, hour, minute and second: fourteen digits
// with no separators. Used both for the device clock commands and for the stored Time setting.
const QString kClockPattern = QStringLiteral("yyyyMMddhhmmss");
// Passed to sendCmdTags for each single command.
constexpr int kCommandTimeoutMs = 60000;
// How often the record-read task wakes to check the stop flags and the quiet period, so a stop or
// the end of output is noticed up to this late.
constexpr int kIdleLookMs = 100;

// Shared by all pages and read from the worker thread, hence atomic.
std::atomic<int> g_quietMs{5000};

QString tr_(const char *key)
{
    return translateText(QString::fromLatin1(key));
}

// Label text: the translated key followed by a colon.
QString withColon(const char *key)
{
    return tr_(key) + QLatin1Char(':');
}

// Sets the object name and returns the widget, so creation, naming and assignment fit in one
// expression.
template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QVariant stored(const char *key, const QVariant &defaultValue)
{
    return ZDSettings::instance()->value(QString::fromLatin1(key), kGroup, defaultValue);
}

void store(const char *key, const QVariant &value)
{
    ZDSettings::instance()->setValue(QString::fromLatin1(key), value, kGroup);
}

// Start folder for the output and export file dialogs; the application folder until one has been
// chosen.
QString exportFolder()
{
    return ZDSettings::instance()
        ->value(QStringLiteral("dir"), QStringLiteral("output_export"), QCoreApplication::applicationDirPath())
        .toString();
}

// Stores the folder of path, not the file itself.
void rememberExportFolder(const QString &path)
{
    ZDSettings::instance()->setValue(QStringLiteral("dir"), QFileInfo(path).absolutePath(),
                                     QStringLiteral("output_export"));
}

// The device's codes of the time-stamp formats, by radio button (US, EU, CN).
const char *const kFormatCommands[3] = {"@WLSTSF2", "@WLSTSF1", "@WLSTSF0"};

} // namespace

// Steady clock, so the difference to lastArrivalMs stays right even if the system clock is
// changed.
qint64 ZDSyncWidget::ReadState::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ZDSyncWidget::setQuietPeriodMs(int ms)
{
    // Negative values are stored as zero. With zero, the wait ends at the first look that sees any
    // time passed since the last arrival.
    g_quietMs.store(qMax(0, ms));
}

int ZDSyncWidget::quietPeriodMs()
{
    return g_quietMs.load();
}

ZDSyncWidget::ZDSyncWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new ZDSyncWidgetUi)
{
    setObjectName(QStringLiteral("ZDSyncWidget"));
    resize(577, 525);
    buildForm();
    ui->dateTimeEdit_time->setDisplayFormat(QStringLiteral("yyyy/MM/dd,hh:mm:ss"));

    // Without an edited device m_deviceCommand stays null, so every command action and the read do
    // nothing, and the serial number stays empty.
    if (QPointer<ZDDeviceConnector> device = currentEditDevice()) {
        connect(device.data(), &ZDDeviceConnector::barcodeReceived, this, &ZDSyncWidget::OnBarcodeReceived);
        m_deviceCommand = device->deviceCommand();
        m_serialNumber = device->infoValue(QStringLiteral("Serial Number"));
    }

    ui->plainTextEdit->setReadOnly(true);
    ui->comboBox_separator->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("tab")});
    ui->comboBox_fileType->addItems({QStringLiteral("TXT"), QStringLiteral("CSV")});
    ui->comboBox_lineFormat->addItems({QStringLiteral("Windows"), QStringLiteral("Unix")});
    // Every export column offers the same three fields; they are preselected below as Data, SN and
    // Time in order.
    for (ComboBoxEx *box : ui->comboBox_title)
        box->addItems({QStringLiteral("Data"), QStringLiteral("SN"), QStringLiteral("Time")});
    ui->comboBox_fileType->setCurrentIndex(0);
    ui->comboBox_lineFormat->setCurrentIndex(0);
    for (int i = 0; i < 3; ++i)
        ui->comboBox_title[i]->setCurrentIndex(i);
    ui->lineEdit_autoName->setReadOnly(true);

    connectActions();
    // Runs after connectActions. Checking the stored format radio emits toggled, so each time the
    // page opens, that format command is queued to the device.
    loadSettings();
}

ZDSyncWidget::~ZDSyncWidget()
{
    // Must run while ui is still valid, since it is deleted below.
    saveSettings();
    // A read still under way ends at its task's next look; its restore command is still sent.
    if (m_read)
        m_read->stop.store(true);
    delete ui;
}

void ZDSyncWidget::buildForm()
{
    // Lays out, from top to bottom, the time group, the data group, the export group, and the log
    // view, which takes the spare height.
    auto *page = new QVBoxLayout(this);

    // Time settings.
    ui->groupBox_settingsTime = named(new QGroupBox(tr_("#ID_SYNC2"), this), "groupBox_settingsTime");
    auto *timeRow = new QHBoxLayout(ui->groupBox_settingsTime);
    auto *formats = new QVBoxLayout;
    ui->radioButton_US = named(new QRadioButton(QStringLiteral("US:MM/DD/YYYY,HH:MM:SS"), ui->groupBox_settingsTime),
                               "radioButton_US");
    ui->radioButton_EU = named(new QRadioButton(QStringLiteral("EU:DD/MM/YYYY,HH:MM:SS"), ui->groupBox_settingsTime),
                               "radioButton_EU");
    ui->radioButton_CN = named(new QRadioButton(QStringLiteral("CN:YYYY/MM/DD,HH:MM:SS"), ui->groupBox_settingsTime),
                               "radioButton_CN");
    formats->addWidget(ui->radioButton_US);
    formats->addWidget(ui->radioButton_EU);
    formats->addWidget(ui->radioButton_CN);
    timeRow->addLayout(formats);
    auto *clock = new QVBoxLayout;
    ui->dateTimeEdit_time = named(new QDateTimeEdit(ui->groupBox_settingsTime), "dateTimeEdit_time");
    clock->addWidget(ui->dateTimeEdit_time);
    auto *clockButtons = new QHBoxLayout;
    ui->pushButton_getTime = named(new QPushButton(tr_("#ID_SYNC3"), ui->groupBox_settingsTime), "pushButton_getTime");
    ui->pushButton_setTime = named(new QPushButton(tr_("#ID_SYNC4"), ui->groupBox_settingsTime), "pushButton_setTime");
    clockButtons->addWidget(ui->pushButton_getTime);
    clockButtons->addStretch();
    clockButtons->addWidget(ui->pushButton_setTime);
    clock->addLayout(clockButtons);
    timeRow->addLayout(clock);
    page->addWidget(ui->groupBox_settingsTime);

    // Data.
    ui->groupBox_data = named(new QGroupBox(tr_("#ID_SYNC5"), this), "groupBox_data");
    ui->groupBox_data->setMinimumHeight(200);
    QWidget *data = ui->groupBox_data;
    auto *dataColumn = new QVBoxLayout(data);
    auto *grid = new QGridLayout;
    ui->checkBox_saveToFile = named(new QCheckBox(tr_("#ID_SYNC6"), data), "checkBox_saveToFile");
    ui->lineEdit_autoName = named(new QLineEdit(data), "lineEdit_autoName");
    ui->pushButton_path = named(new QPushButton(QStringLiteral("..."), data), "pushButton_path");
    ui->pushButton_path->setFixedWidth(30);
    // The grey buttons' padding would leave ".." of "..." in 30 pixels.
    ui->pushButton_path->setStyleSheet(QStringLiteral("padding:0px;"));
    grid->addWidget(ui->checkBox_saveToFile, 0, 0);
    grid->addWidget(ui->lineEdit_autoName, 0, 1);
    grid->addWidget(ui->pushButton_path, 0, 2);
    // The label goes in column 0, and the control spans columns 1 and 2, under the path field and
    // its button.
    auto comboRow = [&](int row, QLabel *&label, const char *labelName, const char *key, ComboBoxEx *&box,
                        const char *boxName) {
        label = named(new QLabel(withColon(key), data), labelName);
        box = named(new ComboBoxEx(data), boxName);
        box->setMinimumWidth(100);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1, 1, 2);
    };
    comboRow(1, ui->label_separator, "label_separator", "#ID_SYNC7", ui->comboBox_separator, "comboBox_separator");
    comboRow(2, ui->label_fileType, "label_fileType", "#ID_SYNC8", ui->comboBox_fileType, "comboBox_fileType");
    comboRow(3, ui->label_lineFormat, "label_lineFormat", "#ID_SYNC9", ui->comboBox_lineFormat, "comboBox_lineFormat");
    auto checkRow = [&](int row, QLabel *&label, const char *labelName, const char *key, QCheckBox *&box,
                        const char *boxName) {
        label = named(new QLabel(withColon(key), data), labelName);
        box = named(new QCheckBox(data), boxName);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1, 1, 2);
    };
    checkRow(4, ui->label_sn, "label_sn", "#ID_SYNC10", ui->checkBox_sn, "checkBox_sn");
    checkRow(5, ui->label_time, "label_time", "#ID_SYNC11", ui->checkBox_time, "checkBox_time");
    dataColumn->addLayout(grid);
    auto *dataButtons = new QHBoxLayout;
    ui->pushButton_deleteData = named(new QPushButton(tr_("#ID_SYNC12"), data), "pushButton_deleteData");
    ui->pushButton_getData = named(new QPushButton(tr_("#ID_SYNC13"), data), "pushButton_getData");
    ui->pushButton_deleteData->setMinimumWidth(140);
    ui->pushButton_getData->setMinimumWidth(140);
    dataButtons->addStretch();
    dataButtons->addWidget(ui->pushButton_deleteData);
    dataButtons->addWidget(ui->pushButton_getData);
    dataColumn->addLayout(dataButtons);
    page->addWidget(ui->groupBox_data);

    // Export.
    ui->groupBox_export = named(new QGroupBox(tr_("#ID_SYNC17"), this), "groupBox_export");
    QWidget *exp = ui->groupBox_export;
    auto *exportRow = new QHBoxLayout(exp);
    const char *const labelKeys[3] = {"#ID_SYNC14", "#ID_SYNC15", "#ID_SYNC16"};
    for (int i = 0; i < 3; ++i) {
        // The QByteArray temporary lives to the end of the full expression, which covers the
        // setObjectName call inside named. This gives names such as checkBox_title1.
        const QByteArray n = QByteArray::number(i + 1);
        auto *block = new QGridLayout;
        ui->checkBox_title[i] = named(new QCheckBox(exp), QByteArray("checkBox_title" + n).constData());
        ui->label_title[i] = named(new QLabel(tr_(labelKeys[i]), exp), QByteArray("label_title" + n).constData());
        ui->comboBox_title[i] = named(new ComboBoxEx(exp), QByteArray("comboBox_title" + n).constData());
        ui->comboBox_title[i]->setMinimumWidth(80);
        block->addWidget(ui->label_title[i], 0, 1);
        block->addWidget(ui->checkBox_title[i], 1, 0);
        block->addWidget(ui->comboBox_title[i], 1, 1);
        exportRow->addLayout(block);
    }
    exportRow->addStretch();
    auto *exportButton = new QVBoxLayout;
    ui->pushButton_export = named(new QPushButton(tr_("#ID_SYNC17"), exp), "pushButton_export");
    exportButton->addStretch();
    exportButton->addWidget(ui->pushButton_export);
    exportRow->addLayout(exportButton);
    page->addWidget(ui->groupBox_export);

    ui->plainTextEdit = named(new QPlainTextEdit(this), "plainTextEdit");
    // Stretch factor 1: the log view takes the height the groups leave.
    page->addWidget(ui->plainTextEdit, 1);
}

void ZDSyncWidget::connectActions()
{
    connect(ui->pushButton_getTime, &QPushButton::clicked, this, &ZDSyncWidget::readTime);
    connect(ui->pushButton_setTime, &QPushButton::clicked, this, &ZDSyncWidget::setTime);
    QRadioButton *const radios[3] = {ui->radioButton_US, ui->radioButton_EU, ui->radioButton_CN};
    for (int i = 0; i < 3; ++i)
        connect(radios[i], &QRadioButton::toggled, this, [this, i](bool checked) { sendTimeFormat(i, checked); });
    connect(ui->pushButton_deleteData, &QPushButton::clicked, this, &ZDSyncWidget::deleteRecords);
    connect(ui->pushButton_getData, &QPushButton::clicked, this, &ZDSyncWidget::readRecords);
    connect(ui->pushButton_path, &QPushButton::clicked, this, &ZDSyncWidget::chooseOutputFile);
    connect(ui->comboBox_fileType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZDSyncWidget::fileTypeChanged);
    connect(ui->pushButton_export, &QPushButton::clicked, this, &ZDSyncWidget::exportRecords);
}

// ---------------------------------------------------------------------------------------------
// Settings

void ZDSyncWidget::loadSettings()
{
    // A stored time shorter than fourteen characters, or one not matching kClockPattern, leaves
    // the current time shown.
    const QString time = stored("Time", QString()).toString();
    QDateTime shown = QDateTime::currentDateTime();
    if (time.size() >= 14) {
        const QDateTime parsed = QDateTime::fromString(time, kClockPattern);
        if (parsed.isValid())
            shown = parsed;
    }
    ui->dateTimeEdit_time->setDateTime(shown);

    // Stored 0 is US and 1 is EU; any other value is CN, matching the order of kFormatCommands.
    switch (stored("TimeFormat", 2).toInt()) {
    case 0:
        ui->radioButton_US->setChecked(true);
        break;
    case 1:
        ui->radioButton_EU->setChecked(true);
        break;
    default:
        ui->radioButton_CN->setChecked(true);
        break;
    }

    // Out-of-range stored indices fall back to the first item. m_filePath is still empty here, so
    // a fileTypeChanged emitted by this call changes nothing, and the stored path is kept as
    // saved.
    const int isText = stored("IsText", 0).toInt();
    ui->comboBox_fileType->setCurrentIndex(isText == 0 || isText == 1 ? isText : 0);
    ui->checkBox_saveToFile->setChecked(stored("IsSaveToFile", 0).toInt() != 0);
    m_filePath = stored("FilePath", QString()).toString();
    ui->lineEdit_autoName->setText(m_filePath);
    const int isWindows = stored("IsWindows", 0).toInt();
    ui->comboBox_lineFormat->setCurrentIndex(isWindows == 0 || isWindows == 1 ? isWindows : 0);
    // Sepeartor is the key used both here and in saveSettings; changing it in only one place loses
    // the saved separator. The stored value is the combo text, and text not found falls back to
    // the comma.
    const int separator = ui->comboBox_separator->findText(stored("Sepeartor", QStringLiteral(",")).toString(),
                                                           Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->comboBox_separator->setCurrentIndex(separator < 0 ? 0 : separator);
    ui->checkBox_sn->setChecked(stored("IsDisplaySN", 0).toInt() != 0);
    ui->checkBox_time->setChecked(stored("IsDisplayDate", 0).toInt() != 0);
}

void ZDSyncWidget::saveSettings()
{
    // Writes the same keys loadSettings reads: combo indices as integers, checks as 0 or 1.
    store("Time", ui->dateTimeEdit_time->dateTime().toString(kClockPattern));
    store("TimeFormat", ui->radioButton_US->isChecked() ? 0 : ui->radioButton_EU->isChecked() ? 1 : 2);
    store("IsText", ui->comboBox_fileType->currentIndex());
    store("IsSaveToFile", ui->checkBox_saveToFile->isChecked() ? 1 : 0);
    store("FilePath", m_filePath);
    store("IsWindows", ui->comboBox_lineFormat->currentIndex());
    store("Sepeartor", ui->comboBox_separator->currentText());
    store("IsDisplaySN", ui->checkBox_sn->isChecked() ? 1 : 0);
    store("IsDisplayDate", ui->checkBox_time->isChecked() ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool ZDSyncWidget::sendCommand(ZDDeviceCommandPtr cmd, const QString &text, QByteArray &value)
{
    // Sends one command under protocol 7E01 and succeeds only if some sub-tag of the reply parses
    // as ACK; value is filled by that parse. A null command, a failed send or a reply with no ACK
    // gives false.
    if (!cmd)
        return false;
    DataStreamTagList tags;
    if (!cmd->sendCmdTags(Protocol_7E01, text, tags, nullptr, kCommandTimeoutMs))
        return false;
    for (const auto &tag : tags)
        for (const _tagDataStreamSubTag &sub : tag.second)
            if (ZDParseDataStreamResult(sub.data, value, Protocol_7E01) == DataResult_ACK)
                return true;
    return false;
}

ZDSyncWidget::ResultMap ZDSyncWidget::runPendingCommand(ZDDeviceCommandPtr cmd, const QString &text)
{
    // Runs on the command worker. The map always holds result "0" or "1", and holds data only on
    // success, which is how onTimeRead tells a failed query.
    ResultMap result{{QStringLiteral("result"), QByteArray("0")}};
    QByteArray value;
    if (sendCommand(cmd, text, value)) {
        result.insert(QStringLiteral("result"), QByteArray("1"));
        result.insert(QStringLiteral("data"), value);
    }
    return result;
}

void ZDSyncWidget::runCommand(const QString &text, Callback callback)
{
    ZDDeviceCommandPtr cmd = m_deviceCommand;
    // Without a device command nothing is queued, and the callback never runs.
    if (!cmd)
        return;
    showWaitingDlg(QString());
    QPointer<ZDSyncWidget> self(this);
    // The text is bound into the task, so two actions queued one after the other send their own.
    cmd->addTask([text](ZDDeviceCommandPtr c) { return runPendingCommand(c, text); },
                 [self, callback](ZDDeviceCommandPtr, ResultMap result) {
                     // Closed even if the page is gone, because the waiting dialog was shown for
                     // this task.
                     closeWaitingDlg();
                     // self is null if the page was deleted before the task finished. callback is
                     // a member pointer called on the page.
                     if (self)
                         (self.data()->*callback)(result);
                 });
}

// Callback for commands whose reply needs no handling.
void ZDSyncWidget::onCommandFinished(const ResultMap &)
{
}

void ZDSyncWidget::readTime()
{
    runCommand(QStringLiteral("@WLSTMQ"), &ZDSyncWidget::onTimeRead);
}

void ZDSyncWidget::onTimeRead(const ResultMap &result)
{
    // A failed query carries no data and leaves the editor unchanged. CR LF is removed before
    // parsing, and text not fitting the fourteen-digit pattern is also ignored.
    if (!result.contains(QStringLiteral("data")))
        return;
    QByteArray data = result.value(QStringLiteral("data"));
    data.replace("\r\n", "");
    const QDateTime time = QDateTime::fromString(QString::fromUtf8(data), kClockPattern);
    if (time.isValid())
        ui->dateTimeEdit_time->setDateTime(time);
}

void ZDSyncWidget::setTime()
{
    // Sends @WLSTMS followed by the editor's time in kClockPattern form.
    runCommand(QStringLiteral("@WLSTMS") + ui->dateTimeEdit_time->dateTime().toString(kClockPattern),
               &ZDSyncWidget::onCommandFinished);
}

void ZDSyncWidget::sendTimeFormat(int radio, bool checked)
{
    // Radio index 0 to 2 picks from kFormatCommands; the unchecking signal and other indices send
    // nothing.
    if (checked && radio >= 0 && radio < 3)
        runCommand(QString::fromLatin1(kFormatCommands[radio]), &ZDSyncWidget::onCommandFinished);
}

void ZDSyncWidget::deleteRecords()
{
    runCommand(QStringLiteral("@WLSCLF"), &ZDSyncWidget::onCommandFinished);
}

// ---------------------------------------------------------------------------------------------
// Reading the stored records

ZDSyncWidget::ResultMap ZDSyncWidget::readRecordsTask(ZDDeviceCommandPtr cmd, const std::shared_ptr<ReadState> &state)
{
    // Runs on the command worker thread. The restore command is sent whenever the first query
    // succeeded, even if the two start commands failed or the wait was stopped. The result is
    // always "0"; the finish callback does not read it.
    const ResultMap result{{QStringLiteral("result"), QByteArray("0")}};
    QByteArray value;
    if (!sendCommand(cmd, QStringLiteral("@WLSBAT*"), value))
        return result;
    bool isNumber = false;
    // The reply is trimmed and read as a decimal number. For example, "1\r\n" gives 1 and so
    // restores with @WLSBAT1, while a reply that is not a number restores @WLSBAT0.
    const int previous = value.trimmed().toInt(&isNumber, 10);
    const QString restore = QStringLiteral("@WLSBAT%1").arg(isNumber ? previous : 0);
    QByteArray ignored;
    if (sendCommand(cmd, QStringLiteral("@WLSBAT2"), ignored) && sendCommand(cmd, QStringLiteral("@WLSSBT"), ignored)) {
        // The device starts sending only now: count the quiet period from here, not from the click,
        // or a slow answer to the three commands above ends the read before its first record.
        state->touch();
        // Wait until the output has been quiet for the quiet period, the page has gone or the
        // worker is being stopped.
        auto *worker = dynamic_cast<ZDDeviceCommandThread *>(QThread::currentThread());
        // With the default 5000 ms and the last message at time t, the loop ends at the first look
        // after t + 5000 ms, at most about 100 ms later.
        while (!state->stop.load() && !(worker && worker->stopRequested())
               && ReadState::nowMs() - state->lastArrivalMs.load() <= quietPeriodMs())
            QThread::msleep(kIdleLookMs);
    }
    sendCommand(cmd, restore, ignored);
    return result;
}

void ZDSyncWidget::readRecords()
{
    // One read at a time: a second click would reopen the file and cut the first read short.
    if (m_read)
        return;
    ZDDeviceCommandPtr cmd = m_deviceCommand;
    if (!cmd)
        return;
    // Opened for append, so each read adds its lines after earlier ones. An empty path or a failed
    // open shows a message and starts no read.
    if (ui->checkBox_saveToFile->isChecked()) {
        m_outputFile.setFileName(m_filePath);
        if (m_filePath.isEmpty() || !m_outputFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")), tr_("#ID_SYNC18"),
                                     tr_("#IDS_MessageBox_OK"), 350, nullptr);
            return;
        }
    }
    showWaitingDlg(QString());
    // The task and its finish callback share this state. m_read holds it only while this read
    // runs, which is what OnBarcodeReceived and the finish callback check.
    auto state = std::make_shared<ReadState>();
    state->touch();
    m_read = state;
    ui->plainTextEdit->clear();
    // Display options, separator, line ending and terminator are fixed here for the whole read;
    // changing the form during a read affects only the next one.
    m_showSerial = ui->checkBox_sn->isChecked();
    m_showTime = ui->checkBox_time->isChecked();
    m_timeList.clear();
    m_dataList.clear();
    switch (ui->comboBox_separator->currentIndex()) {
    case 1:
        m_separator = QStringLiteral(";");
        break;
    case 2:
        m_separator = QStringLiteral("\t");
        break;
    default:
        m_separator = QStringLiteral(",");
        break;
    }
    m_lineEnding = ui->comboBox_lineFormat->currentIndex() == 1 ? QStringLiteral("\n") : QStringLiteral("\r\n");
    // An empty TSUSET value gives an empty terminator, in which case the splitter makes one record
    // per frame payload or plain message.
    m_terminator = syncrecords::decodeTerminator(cmd->currentValue(QStringLiteral("TSUSET")));
    // A fresh splitter drops whatever the previous read left behind.
    m_splitter = syncrecords::Splitter(m_terminator);

    QPointer<ZDSyncWidget> self(this);
    cmd->addTask([state](ZDDeviceCommandPtr c) { return readRecordsTask(c, state); },
                 [self, state](ZDDeviceCommandPtr, ResultMap) {
                     // Only the read that set m_read finishes it; the waiting dialog is closed
                     // either way.
                     if (self && self->m_read == state)
                         self->onReadRecordsFinished();
                     closeWaitingDlg();
                 });
}

void ZDSyncWidget::OnBarcodeReceived(const QByteArray &data)
{
    // Output arriving with no read under way is ignored. During a read it first renews the quiet
    // period, then goes through the splitter.
    if (!m_read)
        return;
    m_read->touch();
    takeRecords(m_splitter.take(data));
}

void ZDSyncWidget::takeRecords(const QStringList &texts)
{
    // Each record text is cut at its second comma. For example, "d,t,123" gives time "d,t" and
    // data "123", and with separator ";" and both options on the line is "SN;d,t;123". Time and
    // data are kept in the parallel m_timeList and m_dataList for export. When the output file is
    // open, each line is also written in UTF-8 with the chosen line ending.
    if (texts.isEmpty())
        return;
    QStringList lines;
    lines.reserve(texts.size());
    QByteArray out;
    for (const QString &text : texts) {
        const syncrecords::Record record = syncrecords::cutRecord(text);
        m_timeList.append(record.time);
        m_dataList.append(record.data);
        const QString line = syncrecords::recordLine(record, m_serialNumber, m_showSerial, m_showTime, m_separator);
        lines.append(line);
        if (m_outputFile.isOpen())
            out += (line + m_lineEnding).toUtf8();
    }
    // One append and one write per message: the same lines, far fewer layout passes.
    ui->plainTextEdit->appendPlainText(lines.join(QLatin1Char('\n')));
    if (!out.isEmpty())
        m_outputFile.write(out);
}

void ZDSyncWidget::onReadRecordsFinished()
{
    // Flushes the splitter's held tail as records, ends the read and closes the file.
    takeRecords(m_splitter.finish());
    m_read.reset();
    if (m_outputFile.isOpen())
        m_outputFile.close();
}

// ---------------------------------------------------------------------------------------------
// Output file and export

QString ZDSyncWidget::pathForFileType(const QString &path, int index)
{
    // Makes the ending match index 0 (.txt) or 1 (.csv), compared case-insensitively. For example,
    // "a.TXT" with index 1 gives "a.csv", and "a.log" with index 0 gives "a.log.txt". A matching
    // ending is kept as it is, and an empty path stays empty.
    if (path.isEmpty())
        return path;
    const QString wanted = index == 0 ? QStringLiteral(".txt") : QStringLiteral(".csv");
    const QString ending = path.right(4).toLower();
    if (ending != QLatin1String(".txt") && ending != QLatin1String(".csv"))
        return path + wanted;
    if ((ending == QLatin1String(".txt") && index == 1) || (ending == QLatin1String(".csv") && index == 0))
        return path.left(path.size() - 4) + wanted;
    return path;
}

void ZDSyncWidget::chooseOutputFile()
{
    // The dialog's filter follows the current file type. Anything but exactly one chosen path
    // leaves the output file unchanged.
    const bool txt = ui->comboBox_fileType->currentIndex() == 0;
    const QStringList paths = showFileDialog(QStringLiteral("savefile"), translateText(QStringLiteral("#IDS_SelectFile")),
                                             txt ? QStringLiteral("txt (*.txt)") : QStringLiteral("csv (*.csv)"),
                                             txt ? QStringLiteral("txt") : QStringLiteral("csv"), nullptr,
                                             exportFolder());
    if (paths.size() != 1)
        return;
    m_filePath = paths.first();
    ui->lineEdit_autoName->setText(m_filePath);
    rememberExportFolder(m_filePath);
}

void ZDSyncWidget::fileTypeChanged(int index)
{
    // Renames only the remembered path; no file on disk is touched.
    const QString path = pathForFileType(m_filePath, index);
    if (path == m_filePath)
        return;
    m_filePath = path;
    ui->lineEdit_autoName->setText(m_filePath);
}

void ZDSyncWidget::exportRecords()
{
    // With no export column checked nothing happens, not even the file dialog.
    if (!ui->checkBox_title[0]->isChecked() && !ui->checkBox_title[1]->isChecked() && !ui->checkBox_title[2]->isChecked())
        return;
    const QStringList paths = showFileDialog(QStringLiteral("savefile"), translateText(QStringLiteral("#IDS_ExportExcel")),
                                             QStringLiteral("excel (*.xls)"), QStringLiteral("xls"), nullptr,
                                             exportFolder());
    if (paths.size() != 1)
        return;
    const QString path = paths.first();
    showWaitingDlg(translateText(QStringLiteral("#IDS_FileSaving")));
    QStringList written;
    // Written on the GUI thread while the waiting dialog is shown.
    const bool ok = exportWorkbook(path, &written);
    closeWaitingDlg();
    showExportResult(ok, path, written);
    rememberExportFolder(path);
}

bool ZDSyncWidget::exportWorkbook(const QString &path, QStringList *written)
{
    // qBound keeps each combo index within the three header names.
    QList<int> fields; // 0 Data, 1 SN, 2 Time
    for (int i = 0; i < 3; ++i)
        if (ui->checkBox_title[i]->isChecked())
            fields.append(qBound(0, ui->comboBox_title[i]->currentIndex(), 2));
    if (fields.isEmpty())
        return false;
    static const char *const headers[3] = {"Data", "SN", "Time"};
    QStringList headerRow;
    for (int f : fields)
        headerRow.append(QString::fromLatin1(headers[f]));
    // Cells run row by row, one row per entry of m_dataList, in the order of the checked columns.
    // SN repeats the page's serial number, and Time is taken by index from m_timeList, empty if
    // missing. For example, columns Data and Time with two records give cells data0, time0, data1,
    // time1.
    QStringList cells;
    cells.reserve(m_dataList.size() * fields.size());
    for (int i = 0; i < m_dataList.size(); ++i)
        for (int f : fields)
            cells.append(f == 0 ? m_dataList.at(i) : f == 1 ? m_serialNumber : m_timeList.value(i));
    return ZDXls::exportExcel(path, headerRow, cells, written);
}
