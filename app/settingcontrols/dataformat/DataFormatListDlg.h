#pragma once
// The data-format list dialog: one row per entry (format, symbology, length, rule, Edit,
// Delete), the list in the device's reply form above, and Add/Save/Cancel. The dialog owns its
// catalogue and its entries (copies read from the control's value). Formats are one character in
// an entry's text, so the format column offers the lines 0 to 9 of the formats list only.
// GUI thread; run with exec().

#include "widgets/NDialogEx.h"

#include <QList>
#include <QMap>

#include <memory>

class DataFormatCmdConfig;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
struct DataFormatEntry;

class DataFormatListDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit DataFormatListDlg(QWidget *parent = nullptr);
    ~DataFormatListDlg() override;

    // False, with no rows and no entry list, when formatsText is empty.
    bool loadDataFormats(const QString &formatsText, const QString &value);
    void addEntryRow(DataFormatEntry *entry);
    void refreshSummary();

    // Null until loadDataFormats read a formats list.
    const QList<DataFormatEntry *> *entries() const { return m_entries.get(); }
    const QMap<int, QString> &formats() const { return m_formats; }
    DataFormatCmdConfig *config() const { return m_config; }
    QTableWidget *table() const { return m_table; }
    QPlainTextEdit *summary() const { return m_summary; }
    QPushButton *addButton() const { return m_btnAdd; }

    // The most formats an entry's one-character number can name.
    static constexpr int kMaxFormats = 10;

private:
    void initUi();
    int rowOf(QObject *cellWidget) const;
    void editRow(QObject *cellWidget);
    void deleteRow(QObject *cellWidget);
    void addEntry();
    void activateMainWindow();

    DataFormatCmdConfig *m_config = nullptr;
    QMap<int, QString> m_formats;
    std::unique_ptr<QList<DataFormatEntry *>> m_entries;
    QTableWidget *m_table = nullptr;
    QPlainTextEdit *m_summary = nullptr;
    QPushButton *m_btnAdd = nullptr;
};
