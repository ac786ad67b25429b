#pragma once
// The code editor of the script controls: QScintilla that reports losing the focus, shows no
// context menu of its own and pastes non-breaking spaces as ordinary spaces. GUI thread.

#include <Qsci/qsciscintilla.h>

#include <QStringList>

class QsciLexer;

class ZDQsciScintilla : public QsciScintilla
{
    Q_OBJECT
public:
    using QsciScintilla::QsciScintilla;

    // The look and behaviour both script editors share: `height` fixed, `lexer` (taken over by
    // the caller's control, not the editor) with `apiWords` for auto-completion.
    void setUp(int height, QsciLexer *lexer, const QStringList &apiWords);

signals:
    void lostFocus();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QByteArray fromMimeData(const QMimeData *source, bool &rectangular) const override;
};

// Deletes a lexer given to setUp. While its auto-completion words are still being prepared on
// QScintilla's worker thread, the lexer is kept until that preparation ends: deleting the word
// list then waits half a second for the worker and kills it when it has not stopped, which on a
// busy machine aborts the whole program ("QThread: Destroyed while thread is still running").
void releaseEditorLexer(QsciLexer *lexer);

// The editor's font: the CJK user-interface font the program ships with.
extern const char kScriptEditorFont[];
