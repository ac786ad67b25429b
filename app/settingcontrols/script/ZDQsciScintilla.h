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

// The editor's font: the CJK user-interface font the program ships with.
extern const char kScriptEditorFont[];
