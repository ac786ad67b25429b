#pragma once
// DeviceInfoWidget: the information pane of the main page. Shows the selected device's picture
// and a two-column table of its identity values (read-only fields the user can copy from, one
// value or all of them). Rows are built once and reused: a device with fewer values hides the
// surplus rows, which a later device shows again. GUI thread only.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class ZDDeviceConnector;

class DeviceInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceInfoWidget(QWidget *parent = nullptr);
    ~DeviceInfoWidget() override;

    // Shows one device; a null or deleted connector leaves the pane as it was.
    void setDevice(QPointer<ZDDeviceConnector> connector);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // For tests and the look program.
    QLabel *pictureLabel() const { return m_picture; }
    QScrollArea *tableArea() const { return m_scrollArea; }
    QString infoText() const { return m_infoText; }
    int rowCount() const { return m_rows.size(); }
    int usedRowCount() const;
    QLabel *rowLabel(int index) const { return m_rows.value(index).label; }
    QLineEdit *rowField(int index) const { return m_rows.value(index).field; }
    bool isRowUsed(int index) const { return m_rows.value(index).used; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Row
    {
        QLabel *label = nullptr;
        QLineEdit *field = nullptr;
        bool used = false;
    };

    bool setRow(int index, const QString &key, const QString &value);
    void updateTableHeight();
    // The two entries of a value field's context menu.
    void copyField(QLineEdit *field);
    void copyAll();

    QLabel *m_picture = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_pictureColumn = nullptr;
    QList<Row> m_rows;
    QString m_infoText;
};
