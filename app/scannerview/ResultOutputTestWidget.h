#pragma once
// The read-rate test panes. ResultOutputTestWidget lists one row per result and counts triggers,
// reads and decode time; ResultOutputTestExWidget lists the codes of the device's JSON test
// reports with more columns. The owner sets m_nMode when a test starts (1 library test on a
// serial or USB device: letter records; 2 library test on a network device; 3 device test;
// 4 trigger test), feeds appendData and reads getStatistics, m_bLastWasRead and m_bTriggerEnded.
// Counters clamp at the int range. GUI thread.
#include "scannerview/ResultOutputNetWidget.h"

#include <QList>
#include <QPointer>
#include <QString>

class ZDDeviceCommand;

struct STRUCT_TEST_CODE
{
    QString strTime;
    QString strData;
    int nLength = 0;
    QString strPPM;
    QString strSymbology;
    QString strSymbologyId;
    int nLibId = -1;
    int nScore = 0;
    QString strAI;
    QString strMatchLevel;
};

struct STRUCT_TEST_RESULT
{
    bool bEnd = false;
    bool bResult = false;
    QString strData = QStringLiteral("/");
    QString strSymbology = QStringLiteral("/");
    QString strSymbologyId;
    QString strReadRate = QStringLiteral("/");
    QString strTime = QStringLiteral("/");
    double dTime = 0;
    QString strQuality = QStringLiteral("/");
    STRUCT_BQ struBQ;
    QString strIp = QStringLiteral("/");
    QString strMac = QStringLiteral("/");
    QString strSn = QStringLiteral("/");
    QList<STRUCT_TEST_CODE> listCodes;
};

// Reads a test report's JSON text (not zero-terminated; read within its length) into `record`:
// false when it is not JSON or has no "CodeQualitySt" object.
bool readTestReport(const QByteArray &json, STRUCT_TEST_RESULT &record);
// Fills `bq` from a "CodeQualitySt" JSON text; false when it is not there.
bool readCodeQuality(const QByteArray &json, STRUCT_BQ &bq);

class ResultOutputTestWidget : public ResultOutputNetWidget
{
    Q_OBJECT
public:
    explicit ResultOutputTestWidget(QWidget *parent = nullptr);
    ~ResultOutputTestWidget() override;

    void appendData(const QByteArray &message, bool flag) override;
    void clearResults() override;
    void appendTestReport(const QByteArray &message) override;
    void buildHeaders() override;
    void addRow(STRUCT_BARCODE_INFO &info) override;
    virtual void addTestRow(STRUCT_TEST_RESULT &record);

    void finishTrigger();
    void addNG();
    void getStatistics(int &triggers, int &reads, int &timeSum);
    void resetStatistics();
    void setMode(int mode) { m_nMode = mode; }

    int m_nTriggers = 0;
    int m_nReads = 0;
    int m_nTimeSum = 0;
    int m_nMode = 1;
    bool m_bFrameCounted = false;
    int m_nTriggerReads = 0;
    int m_nTriggerTime = 0;

protected:
    // "%1%" with two decimals of reads per trigger.
    QString rateText() const;
    // The grade letter of a code of `symbologyId` from `bq` (grading on); empty when not graded.
    QString gradeLetter(const QString &symbologyId, const STRUCT_BQ &bq) const;
    void appendLetterRecords(const QByteArray &message);
    void endTrigger();
};

class ResultOutputTestExWidget : public ResultOutputTestWidget
{
    Q_OBJECT
public:
    explicit ResultOutputTestExWidget(QWidget *parent = nullptr);
    ~ResultOutputTestExWidget() override;

    void buildHeaders() override;
    void addTestRow(STRUCT_TEST_RESULT &record) override;
    void setDevice(QPointer<ZDDeviceCommand> command, bool networkDevice);

    QPointer<ZDDeviceCommand> m_command;
    bool m_bNetworkDevice = false;
};
