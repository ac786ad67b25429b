#pragma once
// A wait overlay: covers a window (or one area of it) with a nearly transparent layer that
// catches the mouse, and shows a white panel with a busy animation, a message and an optional
// cancel button. Owners end the wait with close(), which deletes the overlay.

#include <QPointer>
#include <QWidget>

class QLabel;
class QMovie;
class QPushButton;

class WaittingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WaittingWidget(const QString &id, QWidget *parent = nullptr);
    ~WaittingWidget() override;

    void setCoverWidgets(QWidget *window, QWidget *area = nullptr);
    void showWaiting(const QString &text, const QString &buttonText = QString());
    void updateCoverGeometry();

    QString id() const { return m_id; }

signals:
    void canceled(QString id);
    void closed(QString id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void onBtnCancelClicked();

private:
    QString m_id;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_area;
    QWidget *m_panel = nullptr;
    QMovie *m_movie = nullptr;
    QLabel *m_messageLabel = nullptr;
    QWidget *m_buttonRow = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
