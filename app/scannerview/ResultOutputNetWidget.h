#pragma once
// The table pane of decoded results: its own parser turns each message into rows; at most
// 30 000 rows are kept (the oldest drop out), a burst scrolls to the bottom once. Copy, export
// (.xls or .txt) and the choice of shown columns, stored per pane kind under m_strHeadKey.
#include "scannerview/BarcodeParse.h"
#include "scannerview/ResultOutputBaseWidget.h"

#include <QStringList>

class QTableView;
class QTimer;
class ResultOutputTableViewModel;
class ResultOutputTableViewDelegate;

class ResultOutputNetWidget : public ResultOutputBaseWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 30000;

    explicit ResultOutputNetWidget(QWidget *parent = nullptr);
    ~ResultOutputNetWidget() override;

    void appendData(const QByteArray &message, bool flag) override;
    void clearResults() override;
    QWidget *toolButtons() override;
    void initUi() override;
    virtual void setupPane();
    virtual void appendTestReport(const QByteArray &message);
    virtual void buildHeaders();

    // The table as tab-separated text: a tab after every shown cell, "\r\n" after every line.
    QString copyText() const;
    void exportResults();
    // `written`, when given, gets the files put in place (a large table is split over several).
    bool exportTo(const QString &path, QStringList *written = nullptr);
    void chooseColumns();
    void applyColumnVisibility();

    QTableView *tableView() const { return m_tableView; }
    ResultOutputTableViewModel *model() const { return m_model; }
    BarcodeParse &parser() { return m_parser; }

    QTableView *m_tableView = nullptr;
    ResultOutputTableViewModel *m_model = nullptr;
    ResultOutputTableViewDelegate *m_delegate = nullptr;
    QStringList m_listHeaders;
    QString m_strHeadKey;
    BarcodeParse m_parser;
    QTimer *m_scrollTimer = nullptr;

public slots:
    virtual void addRow(STRUCT_BARCODE_INFO &info);

signals:
    void onSignalShowBQ(STRUCT_BQ struBQ);

protected:
    // Starts the single-shot scroll unless it runs already.
    void scheduleScroll();
    // Drops rows from the top so that `adding` more rows keep the table within kMaxRows.
    void makeRoomFor(int adding);
    void setCell(int row, int column, const QString &text);
    // Shown titles and the shown cells row by row.
    QStringList shownHeaders() const;
    QStringList shownCells() const;
};
