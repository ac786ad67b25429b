#pragma once
// The text result pane for serial and USB devices: every message one line (the view keeps the
// newest 30 000; copy and export take the whole stored history), clear, copy and .txt export.
#include "scannerview/ResultOutputBaseWidget.h"

class LazyPlainTextEdit;

class ResultOutputWidget : public ResultOutputBaseWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 30000;

    explicit ResultOutputWidget(QWidget *parent = nullptr);
    ~ResultOutputWidget() override;

    void appendData(const QByteArray &message, bool flag) override;
    void clearResults() override;
    QWidget *toolButtons() override;
    void initUi() override;

    void copyText();
    void exportResults();
    // Writes every stored line to `path` as UTF-8; false when it could not be written whole.
    bool exportTo(const QString &path);

    LazyPlainTextEdit *textEdit() const { return m_textEdit; }

    LazyPlainTextEdit *m_textEdit = nullptr;
};
