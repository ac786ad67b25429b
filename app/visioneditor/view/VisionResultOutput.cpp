/*
 * Shows the byte blocks handed to append as lines in a text browser, with an optional bold time
 * prefix, and copies each line to a log file when a result-log folder is configured. initProperty
 * runs once from the constructor: it resolves the folder, opens a log named after the current
 * time, then builds the toolbar (hex box, hidden wrap box, clear button) and the browser. The hex
 * box is read at each append, so switching it changes only later lines; the clear button and
 * clear() empty the screen but never the log file.
 */
#include "visioneditor/view/VisionResultOutput.h"

#include "base/ByteTextFormat.h"
#include "base/FileHelpers.h"
#include "base/ValueHelpers.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextStream>
#include <QVBoxLayout>

namespace {
// Format codes handed to formatBytes: kHex while the hex box is checked, kUtf8 otherwise.
constexpr ByteTextFormat kHex = 3;
constexpr ByteTextFormat kUtf8 = 5;
} // namespace

VisionResultOutput::VisionResultOutput(QWidget *parent)
    : QWidget(parent)
{
    initProperty();
}

VisionResultOutput::~VisionResultOutput()
{
    qDebug() << "VisionResultOutput::~VisionResultOutput()...";
    // m_logFile is a child of this widget, so the QPointer is still set here; Qt deletes the file
    // object only after this body.
    if (m_logFile && m_logFile->isOpen())
        m_logFile->close();
}

void VisionResultOutput::initProperty()
{
    const QString configured =
        ZDSettings::instance()->value(QStringLiteral("resultoutput_dir"), QStringLiteral("DEBUG")).toString();
    // An empty setting leaves m_logFile null, so append writes to the screen only.
    if (!configured.isEmpty()) {
        // The log goes to the folder makeDirPath made, also for a relative setting.
        if (makeDirPath(configured)) {
            m_logDir = resolveDirPath(configured);
            // Made only once the folder exists; if makeDirPath fails, m_logFile stays null and
            // each null check below skips the log.
            m_logFile = new QFile(this);
            openLogFile();
        } else {
            qWarning() << "VisionResultOutput::initProperty...create dirResultOuput fail!" << configured;
        }
    }

    setStyleSheet(QStringLiteral("font-size:14px; color:#000000;"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(2, 2, 2, 2);

    auto *top = new QWidget(this);
    top->setFixedHeight(40);
    top->setStyleSheet(QStringLiteral(".QWidget{background-color:rgba(240,240,240,230);}"));
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(3, 0, 3, 0);
    row->setSpacing(20);
    m_chkHexDisplay = new QCheckBox(translateText(QStringLiteral("#IDS_HexDisplay")), top);
    m_chkHexDisplay->setChecked(false);
    m_chkAutoWrap = new QCheckBox(translateText(QStringLiteral("#IDS_AutoWrap")), top);
    m_chkAutoWrap->setChecked(true);
    // Wrapping stays on (checked, WidgetWidth) while the box is hidden; setOptionsVisible can show
    // it so the user can turn wrapping off.
    m_chkAutoWrap->hide();
    auto *clearButton = new QPushButton(top);
    clearButton->setObjectName(QStringLiteral("btnClear"));
    setButtonImages(clearButton, IconStateButtonStyle, QStringLiteral(":/res/images/clear.svg"),
                    QStringLiteral(":/res/images/clear_hover.svg"), translateText(QStringLiteral("#IDS_Clear")));
    row->addWidget(m_chkHexDisplay);
    row->addWidget(m_chkAutoWrap);
    row->addStretch();
    row->addWidget(clearButton);
    column->addWidget(top);

    auto *body = new QWidget(this);
    auto *bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    m_textBrowser = new QTextBrowser(body);
    m_textBrowser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textBrowser->setFrameShape(QFrame::NoFrame);
    m_textBrowser->setFrameShadow(QFrame::Sunken);
    m_textBrowser->setLineWrapMode(QTextEdit::WidgetWidth);
    m_textBrowser->setWordWrapMode(QTextOption::WrapAnywhere);
    // Past 50 blocks the browser drops the oldest, so the screen keeps the last 50 lines while the
    // log keeps them all.
    m_textBrowser->document()->setMaximumBlockCount(50);
    m_textBrowser->setStyleSheet(QStringLiteral(
        "QTextBrowser{background-color:#ffffff; border-radius:0px; margin:0px; border:1px solid rgb(217, 217, 217);"
        " font-size:14px; color:#1e1e1e;}"
        "QScrollBar:vertical{background:#ffffff; width:6px; border-radius:0px;}"));
    bodyRow->addWidget(m_textBrowser);
    column->addWidget(body);

    connect(clearButton, &QPushButton::clicked, m_textBrowser, &QTextBrowser::clear);
    connect(m_chkAutoWrap, &QCheckBox::clicked, this, [this](bool on) {
        m_textBrowser->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    });
}

void VisionResultOutput::openLogFile()
{
    // Without a folder or file object there is nothing to open.
    if (m_logDir.isEmpty() || !m_logFile)
        return;
    if (m_logFile->isOpen())
        m_logFile->close();
    // The name is "output_" plus the current time as yyyyMMdd_HH.mm.ss, so each call starts a new
    // file unless two calls fall in the same second, when Append adds to the existing one.
    m_logFile->setFileName(QStringLiteral("%1/%2_%3.log")
                               .arg(m_logDir, QStringLiteral("output"),
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HH.mm.ss"))));
    m_logFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

QString VisionResultOutput::logFilePath() const
{
    return m_logFile ? m_logFile->fileName() : QString();
}

void VisionResultOutput::append(const QByteArray &data)
{
    // Lines already on screen keep the format they were added with.
    const QString text = formatBytes(data, m_chkHexDisplay->isChecked() ? kHex : kUtf8);
    QString prefix;
    if (m_showTime)
        prefix = QStringLiteral("<b>[%1]</b>").arg(currentTimeString(true, true, true)).trimmed() + QLatin1Char(' ');
    // The device's text is shown as typed: only the time prefix is markup.
    m_textBrowser->append(prefix + text.toHtmlEscaped());
    // The log line gets the same prefix, bold tags included, then the raw unescaped text; the
    // stream writes to the file when it leaves scope at the end of this block.
    if (m_logFile) {
        QTextStream out(m_logFile.data());
        out << prefix << text << "\n";
    }
}

void VisionResultOutput::clear()
{
    m_textBrowser->clear();
}

void VisionResultOutput::setOptionsVisible(bool hex, bool wrap)
{
    m_chkHexDisplay->setVisible(hex);
    // Only visibility changes: a hidden hex box keeps its checked state and still decides the
    // format in append.
    m_chkAutoWrap->setVisible(wrap);
}
