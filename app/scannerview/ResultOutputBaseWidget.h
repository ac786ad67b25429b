#pragma once
// The result panes of the scanner editor's quick-settings page. The page hands every device
// message to appendData (after setNoReadMessages) and afterwards reads m_bLastWasRead (and, for
// the trigger test, m_bTriggerEnded). GUI thread only.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class ToolButtonEx;

// The look of every result pane's tool button: 24 x 24, transparent, the four icon paths in the
// order normal, hover, checked, disabled.
void initOutputToolButton(ToolButtonEx *button, const QString &normalIcon, const QString &hoverIcon,
                          const QString &checkedIcon, const QString &disabledIcon, const QString &toolTip);

// Writes the file whole or not at all: a failed or short write leaves an earlier file as it was.
bool writeResultFile(const QString &path, const QByteArray &bytes);

// The folder the result exports start in, and storing the folder of a chosen file.
QString resultExportFolder();
void storeResultExportFolder(const QString &filePath);

class ResultOutputBaseWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ResultOutputBaseWidget(QWidget *parent = nullptr);
    ~ResultOutputBaseWidget() override;

    virtual void appendData(const QByteArray &message, bool flag);
    virtual void clearResults();
    // True when the message equals one of the device's no-read strings.
    virtual bool isNoReadMessage(const QByteArray &message);
    virtual QWidget *toolButtons();
    virtual void initUi();

    void setNoReadMessages(const QList<QByteArray> &messages);

    // Read by the owner after each appendData.
    bool m_bLastWasRead = true;
    bool m_bTriggerEnded = false;
    QList<QByteArray> m_listNoRead;
    // Compact mode: only the data column; set by the owner before setupPane.
    bool m_bDataOnly = false;
    // Made on first request without a parent: the owner places it in its own layout. Guarded, as
    // the owner's widgets may go first; deleted with the pane when nobody took it.
    QPointer<QWidget> m_toolBar;

signals:
    void btnClearCliked();

protected:
    // The pane's frame: 14 px text, a column with one row holder; returns the row, whose parent
    // widget holds the pane's view.
    QHBoxLayout *createPaneRow();
    // The tool strip's widget with its layout (alignment, margins, spacing) and one button added.
    QWidget *createToolStrip();
    ToolButtonEx *addToolButton(const QString &objectName, const QString &picture, const QString &toolTip);
};
