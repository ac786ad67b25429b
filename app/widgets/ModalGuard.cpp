#include "widgets/ModalGuard.h"

#include <QDialog>

std::optional<int> execModalFor(const QObject *owner, QDialog *dialog)
{
    // `destroyed` comes from ~QObject, after the owner's own members went: the dialog only
    // closes, it touches nothing of the owner.
    const QMetaObject::Connection closing = QObject::connect(owner, &QObject::destroyed, dialog, &QDialog::reject);
    const std::optional<int> result = runModalFor(owner, [dialog] { return dialog->exec(); });
    // A connection whose owner or dialog has gone is undone already; this is harmless then.
    QObject::disconnect(closing);
    return result;
}
