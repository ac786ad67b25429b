#pragma once
// "LUASCRIPT": a Lua program the scanner runs, edited like the JavaScript one. The check
// compiles the program with Lua 5.1 (never runs it) and enforces the device's maximum program
// length ("LUAQAS", 1024 when the device gives none). The value is the program's UTF-8 bytes as
// upper-case hex; the command model sends it to the device in chunks. GUI thread.

#include "ScriptEditorControl.h"

class ZDLuaControl : public ScriptEditorControl
{
    Q_OBJECT
public:
    using ScriptEditorControl::ScriptEditorControl;

    void setWidgetValue(const QVariant &v) override;
    bool createWidget(QWidget *parent) override;

    // An empty program passes; a longer one than the limit (UTF-16 units) fails with `error`
    // set; otherwise it passes when it compiles.
    bool syntaxCheck(const QString &program, QString &error) const;
    bool checkScript() override;
    bool updateValue(bool notify) override;
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length) { m_maxLength = length; }

public slots:
    void on_textEdit_CheckLua();
    void on_textEdit_lostFocus();

protected:
    FileTexts fileTexts() const override;

private:
    int m_maxLength = 1024;
};
