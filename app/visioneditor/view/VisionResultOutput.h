#pragma once
// The text panel of the vision edit frame's result tab: one line per result text or barcode the
// camera sends, the last 50 kept on screen, every line also written to a log file of the panel
// when a result-log folder is set ("resultoutput_dir" in "DEBUG"). Device text is shown as plain
// text; only the time prefix is markup. GUI thread.

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QFile;
class QTextBrowser;

class VisionResultOutput : public QWidget
{
    Q_OBJECT
public:
    explicit VisionResultOutput(QWidget *parent = nullptr);
    ~VisionResultOutput() override;

    void append(const QByteArray &data);
    void clear();
    void setShowTime(bool on) { m_showTime = on; }
    void setOptionsVisible(bool hex, bool wrap);

    QCheckBox *hexDisplayBox() const { return m_chkHexDisplay; }
    QCheckBox *autoWrapBox() const { return m_chkAutoWrap; }
    QTextBrowser *textBrowser() const { return m_textBrowser; }
    // The folder the log goes to (resolved), empty without one; the log file's path.
    QString logDir() const { return m_logDir; }
    QString logFilePath() const;

private:
    void initProperty();
    void openLogFile();

    bool m_showTime = false;
    QCheckBox *m_chkHexDisplay = nullptr;
    QCheckBox *m_chkAutoWrap = nullptr;
    QTextBrowser *m_textBrowser = nullptr;
    QString m_logDir;
    QPointer<QFile> m_logFile;
};
