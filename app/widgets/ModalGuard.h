#pragma once
// A modal dialog runs an event loop of its own, and the whole program goes on inside it: a
// device's disconnect or a panel switch may delete the frame, and with it the pane or control
// that opened the dialog, before the dialog returns. What the caller does afterwards with itself
// must wait for the answer to these two helpers.
//
// A dialog whose parent may go while it is open lives on the heap (QDialog::exec survives its own
// deletion; a dialog on the caller's stack deleted by its parent does not).

#include <QPointer>

#include <optional>
#include <type_traits>
#include <utility>

class QDialog;

// Runs `dialog` (a call that opens a modal dialog or another nested event loop) for `owner`.
// Its answer when `owner` outlived it; none when `owner` was deleted meanwhile. For a call
// without an answer: whether `owner` is still there.
template <typename Dialog>
auto runModalFor(const QObject *owner, Dialog &&dialog)
{
    const QPointer<const QObject> alive(owner);
    using Answer = std::invoke_result_t<Dialog>;
    if constexpr (std::is_void_v<Answer>) {
        std::forward<Dialog>(dialog)();
        return !alive.isNull();
    } else {
        Answer answer = std::forward<Dialog>(dialog)();
        return alive ? std::optional<Answer>(std::move(answer)) : std::nullopt;
    }
}

// Runs `dialog` modally for `owner`: its result, or none when `owner` went while it was open.
// The dialog is rejected as soon as `owner` goes, so it never works on for what no longer exists
// (some dialogs edit their owner's data in place). The caller keeps the dialog.
std::optional<int> execModalFor(const QObject *owner, QDialog *dialog);
