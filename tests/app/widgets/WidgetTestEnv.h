#pragma once
// Shared set-up of the widget tests: data root from the test wrapper, resources, and a way to
// act on the modal dialog a call under test is about to run.

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "widgets/ToastLabel.h"
#include "widgets/ZDAppInit.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QChildEvent>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QDeadlineTimer>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>
#include <functional>

namespace widgettest {

// Start-up of the look-check galleries: the program's resources, English texts, style sheet and
// font. Returns the folder named after --grab (empty: show on the display).
inline QString startGallery(QApplication &app)
{
    initWidgetResources();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    QFile sheet(QStringLiteral(":/qss/wsdefault.css"));
    if (sheet.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(sheet.readAll());
        app.setPalette(QPalette(QColor(text.mid(20, 7))));
        app.setStyleSheet(text);
        app.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    }
    ZDAppInit::instance()->start();
    const QStringList args = app.arguments();
    const int grabAt = args.indexOf(QStringLiteral("--grab"));
    return grabAt >= 0 && grabAt + 1 < args.size() ? args.at(grabAt + 1) : QString();
}

inline void initEnvironment()
{
    ZDConfig::instance()->setDataRootForTest(QString::fromLocal8Bit(qgetenv("ZD_DATA_PATH")));
    initWidgetResources();
}

// The texts of the toasts shown over a widget while this lives, taken as each is shown: a toast
// closes itself after a few seconds, which a loaded machine may reach before the test looks.
class ToastsSeen : public QObject
{
public:
    explicit ToastsSeen(QWidget *over) : m_over(over) { over->installEventFilter(this); }
    ~ToastsSeen() override
    {
        if (m_over)
            m_over->removeEventFilter(this);
    }
    // The texts seen since the last call.
    QStringList take()
    {
        QStringList seen;
        seen.swap(m_texts);
        return seen;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            if (auto *toast = qobject_cast<ToastLabel *>(static_cast<QChildEvent *>(event)->child()))
                m_texts << toast->text();
        }
        return false;
    }

private:
    QPointer<QWidget> m_over;
    QStringList m_texts;
};

// Calls `action` with the next modal widget of type T that appears (polling for at most
// ten seconds, so a dialog that never opens cannot hang the test). Delete the returned poll
// timer to call the action off.
template <typename T>
QTimer *whenModal(std::function<void(T *)> action, QWidget *notThis = nullptr)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    const QDeadlineTimer deadline(10000);
    QObject::connect(poll, &QTimer::timeout, poll, [=]() {
        auto *modal = dynamic_cast<T *>(QApplication::activeModalWidget());
        const bool found = modal && modal != notThis;
        if (!found && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (found)
            action(modal);
    });
    poll->start();
    return poll;
}

// Answers an open dialog as a user would: a file dialog with `path`, any other dialog with OK.
inline void answerModal(QDialog *dialog, const QString &path = QString())
{
    if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
        // selectFile leaves the name field alone while it has the focus.
        files->selectFile(path);
        if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
    }
    dialog->accept();
}

// What dropWhileModal saw: how many dialogs it was called in, and whether the dialog closed with
// what was dropped (false when it had to be answered).
struct ModalDrop
{
    int dialogs = 0;
    bool closed = false;
};

// Calls `drop` from inside the next modal dialog's event loop (a timer, as a device's disconnect
// closing a frame would), then answers the dialog when it is still open (see answerModal). What
// happened goes to `seen` when given. Returns the poll timer, as whenModal does.
inline QTimer *dropWhileModal(std::function<void()> drop, const QString &path = QString(), ModalDrop *seen = nullptr)
{
    return whenModal<QDialog>([drop, path, seen](QDialog *dialog) {
        const QPointer<QDialog> open(dialog);
        drop();
        const bool closed = !open || !open->isVisible();
        if (seen) {
            ++seen->dialogs;
            seen->closed = closed;
        }
        if (!closed)
            answerModal(open, path);
    });
}

// dropWhileModal for the usual drop: `victim` is deleted.
inline QTimer *deleteWhileModal(QObject *victim, const QString &path = QString(), ModalDrop *seen = nullptr)
{
    const QPointer<QObject> target(victim);
    return dropWhileModal([target] { delete target.data(); }, path, seen);
}

} // namespace widgettest
