#pragma once
// "LICENSECODE": which data elements of a driver-licence barcode (the three-letter AAMVA
// identifiers) a scanner outputs, in which order, with which separator characters between them,
// plus two options; the device setting DLPSET. The value is a flag digit, the byte count as three
// digits and the bytes as lower-case hex: 0x5D and 0x5E with the two options, then per chosen entry
// its element code, or 0x5A and the separator's character code. The control reports changes to
// its page; it sends only the Clear sequence (DLPCLR, then DLPSET read back) itself, and reads the
// device's length limit (DLPQSZ) and current value. GUI thread.

#include "controls/ZDControlBase.h"
#include "widgets/NDialogEx.h"

#include <QList>
#include <QVector>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

struct LicenseFieldEntry
{
    int kind = 0;        // 0: element of the first list, 1: of the second list, 2: separator
    char text[128] = {}; // UTF-8, zero-terminated
    quint8 code = 0;

    QString displayText() const { return QString::fromUtf8(text); }
};

class ZDLicenseCode : public ZDControlBase
{
    Q_OBJECT
public:
    explicit ZDLicenseCode(QObject *parent = nullptr);
    ~ZDLicenseCode() override;

    QWidget *widget() override { return m_widget; }
    bool wantsWholeRow() const override { return true; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override { return m_value; }
    bool createWidget(QWidget *parent) override;
    bool isChanged(const QVariant &v) override;
    using ZDControlBase::isChanged;

    // The element lists (34 and 20 entries, codes 5 to 58 by alphabetical identifier) and the
    // 256 separators.
    void buildFieldTables();
    // Reads a DLPSET text into the selection and the two options (see the head of this file).
    void parseValue(const QString &text);
    void updateValue(bool notify);
    void clearOnDevice();

    // The value text of a selection with the two options.
    static QString compose(const QList<LicenseFieldEntry *> &selection, bool advanced, bool extract);
    // Nothing chosen, both options clear.
    static QString emptyComposition() { return compose({}, false, false); }

    const QVector<LicenseFieldEntry> &firstList() const { return m_first; }
    const QVector<LicenseFieldEntry> &secondList() const { return m_second; }
    const QVector<LicenseFieldEntry> &separators() const { return m_separators; }
    QList<LicenseFieldEntry *> &selection() { return m_selection; }
    bool advanced() const { return m_advanced; }
    bool extract() const { return m_extract; }
    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }
    QListWidget *chosenList() const { return m_list; }
    QCheckBox *advancedBox() const { return m_advancedBox; }
    QCheckBox *extractBox() const { return m_extractBox; }
    QPushButton *infoButton() const { return m_infoButton; }
    QPushButton *clearButton() const { return m_clearButton; }

public slots:
    void onBtnLicenseCodeInfo();
    void ckbAdvancedChanged();
    void ckbExtractChanged();

private:
    void refillList();
    void setOptions(bool advanced, bool extract);
    LicenseFieldEntry *elementOf(quint8 code);

    QWidget *m_widget = nullptr;
    QListWidget *m_list = nullptr;
    QCheckBox *m_advancedBox = nullptr;
    QCheckBox *m_extractBox = nullptr;
    QPushButton *m_infoButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QVector<LicenseFieldEntry> m_first;
    QVector<LicenseFieldEntry> m_second;
    QVector<LicenseFieldEntry> m_separators;
    int m_limit = 500;
    QString m_value;
    QList<LicenseFieldEntry *> m_selection;
    bool m_advanced = false;
    bool m_extract = false;
};

// The field chooser: the two element lists and the separators on the left, the chosen entries on
// the right in output order; OK hands them to the control.
class LicenseCodeInfoDlg : public NDialogEx
{
    Q_OBJECT
public:
    LicenseCodeInfoDlg(ZDLicenseCode *control, QList<LicenseFieldEntry *> *selection, LicenseFieldEntry *first,
                       int firstCount, LicenseFieldEntry *second, int secondCount, LicenseFieldEntry *separators,
                       int separatorCount, QWidget *parent = nullptr);

    void addSelected();
    // True (with a toast) when the chosen entries and the candidates together make a longer text
    // than the control's limit.
    bool exceedsLimit(const QList<LicenseFieldEntry *> &candidates);
    QList<LicenseFieldEntry *> chosen() const;

    QListWidget *listWidgetData1 = nullptr;
    QListWidget *listWidgetData2 = nullptr;
    QListWidget *listWidgetSep = nullptr;
    QListWidget *listWidgetSet = nullptr;
    // The item each source list remembers (null: none).
    QListWidgetItem *remembered(QListWidget *list) const;

private:
    QListWidget *sourceList(QWidget *parent, const QString &name, LicenseFieldEntry *entries, int count);
    void onSourceClicked(QListWidget *list, QListWidgetItem *item);
    void moveCurrent(int step);

    ZDLicenseCode *m_control = nullptr;
    QList<LicenseFieldEntry *> *m_selection = nullptr;
    QListWidgetItem *m_remembered[3] = {nullptr, nullptr, nullptr};
};
