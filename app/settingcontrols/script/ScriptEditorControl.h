#pragma once
// What the JavaScript and the Lua script controls share: the container with its tool row
// (status label, export, import and optionally help buttons) above the code editor, the
// function list beside it, the value text, and importing and exporting the program as a file.
// The value follows the editor only on focus loss, after an import and when a value is put in.
// GUI thread.

#include "controls/ZDControlBase.h"
#include "ZDQsciScintilla.h"
#include "ZDScriptAssistance.h"

#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QsciLexer;

class ScriptEditorControl : public ZDControlBase
{
    Q_OBJECT
public:
    explicit ScriptEditorControl(QObject *parent = nullptr) : ZDControlBase(parent) {}
    ~ScriptEditorControl() override;

    QWidget *widget() override { return m_widget; }
    bool wantsWholeRow() const override { return true; }
    QVariant value() override { return m_valueText; }

    // The status display of the editor's text; true when it passes.
    virtual bool checkScript() = 0;
    // Makes the editor's text the value when it passes; false (value kept) otherwise.
    virtual bool updateValue(bool notify) = 0;

    void importScript();
    void exportScript();

    ZDQsciScintilla *editor() const { return m_editor.data(); }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *helpButton() const { return m_help; }
    ZDScriptAssistance *assistance() const { return m_assistance; }

protected:
    struct FileTexts
    {
        const char *filter;
        const char *importCaption;
        const char *importFailed;
        const char *importSuccess;
        const char *exportCaption;
        const char *exportFailed;
        const char *exportSuccess;
    };
    // The container, the tool row and the editor (set up with `lexer` and `apiWords`).
    void buildEditor(QWidget *parent, bool withHelp, bool primaryButtons, int height, QsciLexer *lexer,
                     const QStringList &apiWords);
    // The function list beside the editor column, when the description file of the user
    // interface language exists and gives rows.
    void addAssistance(const QStringList &names);
    void showStatus(bool passed, const QString &errorText = QString());
    void clearStatus();
    void toast(const QString &key);
    static QString resourceDocPath(const QString &pattern);

    virtual FileTexts fileTexts() const = 0;

    QWidget *m_widget = nullptr;
    QPointer<ZDQsciScintilla> m_editor; // the editor may go with its page before the control
    QLabel *m_status = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_help = nullptr;
    QPointer<ZDScriptAssistance> m_assistance;
    QHBoxLayout *m_outer = nullptr;
    QsciLexer *m_lexer = nullptr;
    QString m_valueText;
};
