/*
 * Declares the row widget and the dialog that drives it. The dialog puts one
 * ZDDeviceLogUpdatingWidget for each registry device under an item that checks all devices and
 * collects the checked rows when a run starts. It binds each row to its device's connection for
 * that row's download only. A row follows its connection's signals from bindConnection until its
 * first result. The dialog counts ends per batch and starts the next batch when the count is full.
 */
#pragma once
// The download of the stored logs of several devices into one folder: one row per device of the
// log registry, downloads in batches of at most three, each on a thread of its own, and a result
// line per row. GUI thread; the downloads run on their own threads.
#include "tools/devicelog/ZDDeviceLogConnect.h"
#include "widgets/NDialogEx.h"

#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStandardItem;
class QThread;
class QTreeView;

// One device's line in the list: check box, picture, name and either a busy bar or a result line.
class ZDDeviceLogUpdatingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZDDeviceLogUpdatingWidget(const QMap<QString, QString> &info, QWidget *parent = nullptr);

    bool isChecked() const;
    // Without stateChanged.
    void setCheckState(Qt::CheckState state);
    void clearStatus();
    QString ipAddress() const;
    void setSelected(bool selected);
    void bindConnection(ZDDeviceLogConnect *connection);
    void unbindConnection();

    // For tests.
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *pictureLabel() const { return m_pictureLabel; }
    QLabel *statusText() const { return statusLabel; }
    QProgressBar *busyIndicator() const { return busyBar; }
    QCheckBox *checkButton() const { return checkBox; }
    ZDDeviceLogConnect *boundConnection() const { return connection; }

    // The device info the row was built from, keyed by field names such as Ip Address; ipAddress()
    // reads it.
    QMap<QString, QString> info;

signals:
    // Forwarded from the check box: emitted on user toggles and on setChecked, not by
    // setCheckState.
    void stateChanged(int state);

public slots:
    // Public so the dialog can fail a row directly when it has no connection or has lost pieces.
    void connectFailSlot();
    void connectSuccSlot();
    void logUploadFailSlot();
    void finishLogUploadSlot();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showResult(bool ok);

    QLabel *statusLabel = nullptr;
    QProgressBar *busyBar = nullptr;
    QCheckBox *checkBox = nullptr;
    // Null while unbound; a QPointer, so a destroyed connection also reads as null.
    QPointer<ZDDeviceLogConnect> connection;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_pictureLabel = nullptr;
    // The four links made by bindConnection, which unbindConnection removes together.
    QList<QMetaObject::Connection> m_bound;
};

class ZDDeviceLogUpdateDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDDeviceLogUpdateDlg(QWidget *parent = nullptr);
    ~ZDDeviceLogUpdateDlg() override;

    void setControlsEnabled(bool enabled);
    // Also called by batchEnd after each complete batch; it ends the run when no rows are left.
    void startNextBatch();
    bool isRunning() const { return m_running; }

    // For tests.
    const QList<ZDDeviceLogUpdatingWidget *> &rowWidgets() const { return rows; }
    QStandardItem *allDevicesItem() const { return allItem; }
    QTreeView *deviceTree() const { return tree; }
    QLineEdit *pathField() const { return pathEdit; }
    QPushButton *selectPathButton() const { return selectButton; }
    QPushButton *beginButton() const { return startButton; }
    // The time stamp of each batch started, in order.
    QStringList batchTimes() const { return m_batchTimes; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onSlelectPathBtnClicked();
    void onBeginBtnClicked();
    void onStateChanged(int value);
    void onItemChanged(QStandardItem *item);
    void onTreeSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);

private:
    void buildTree();
    // Takes null arguments for a row that never got a connection.
    void batchEnd(QThread *thread, ZDDeviceLogConnect *connection, ZDDeviceLogUpdatingWidget *row);

    QLineEdit *pathEdit = nullptr;
    QPushButton *selectButton = nullptr;
    QPushButton *startButton = nullptr;
    QTreeView *tree = nullptr;
    QStandardItemModel *model = nullptr;
    // Every row in sorted order; selected is the checked part of it for the current run, in the
    // same order.
    QList<ZDDeviceLogUpdatingWidget *> rows;
    QList<ZDDeviceLogUpdatingWidget *> selected;
    QStandardItem *allItem = nullptr;
    QString path;
    // startedInBatch and finishedInBatch count the current batch; finishedTotal and nextIndex
    // count the run and move together, by one for each row that ends.
    int startedInBatch = 0;
    int finishedTotal = 0;
    int nextIndex = 0;
    int finishedInBatch = 0;

    // True from a run's first batch to its end; while set, it refuses start, close and reject.
    bool m_running = false;
    QStringList m_batchTimes;
};
