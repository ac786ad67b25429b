#pragma once
// "JS": a JavaScript program the scanner runs, edited with colouring, completion of the device's
// script functions and a syntax check; only a program the check accepts becomes the value,
// "0M<count>L<HEX>" (ScriptText.h). The device's function names are declared to the check each
// time a control is made. GUI thread.

#include "ScriptEditorControl.h"

// Declares the device's function names to the JavaScript check, replacing earlier ones.
class CJsCustomFunction
{
public:
    virtual ~CJsCustomFunction() = default;
    // `names`: "|"-separated, empty parts kept and declared as they are.
    void registerFunctions(const QString &names);
};

class ZDJavaScript : public ScriptEditorControl
{
    Q_OBJECT
public:
    using ScriptEditorControl::ScriptEditorControl;

    void setWidgetValue(const QVariant &v) override;
    bool createWidget(QWidget *parent) override;

    bool checkScript() override;
    bool updateValue(bool notify) override;
    void showHelp();

public slots:
    void on_textEdit_CheckJS();
    void on_textEdit_lostFocus();

protected:
    FileTexts fileTexts() const override;

private:
    CJsCustomFunction m_functions;
};
