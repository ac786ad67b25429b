/*
 * Implements the "JS" control on ScriptEditorControl. createWidget reads the device's function
 * names, declares them to the Zd_JS check, and builds the editor and function list. Each text
 * change only refreshes the status; focus loss also runs updateValue, which stores a composed
 * value only for text the check accepts. setWidgetValue loads a value into the editor with its
 * signals blocked.
 */
#include "ZDJavaScript.h"

#include "ScriptText.h"
#include "ZDQsciScintilla.h"

#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "devicelist/CurrentEditDevice.h"
#include "widgets/GuiHelpers.h"

#include "ZDJS.h"

#include <Qsci/qscilexerjavascript.h>

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {

bool jsAccepts(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The check gets the UTF-8 bytes with their length and accepts only a return of exactly 1.
    return Zd_JSOK(bytes.constData(), bytes.size()) == 1;
}

} // namespace

void CJsCustomFunction::registerFunctions(const QString &names)
{
    Zd_JSUnRegistrationAll();
    for (const QString &name : names.split(QLatin1Char('|')))
        Zd_JSRegistrationFunction(name.toUtf8().constData());
}

bool ZDJavaScript::createWidget(QWidget *parent)
{
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    const QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    if (!command)
        return false;
    // The "@^" entries: the command model's defaultValue list is the accepted-values one.
    QString names = command->defaultValueString(QStringLiteral("SCRQFN"));
    // When both lists are empty, split yields one empty name: it is declared to the check, while
    // setUp drops it as a completion word.
    if (names.isEmpty())
        names = command->defaultValueString(QStringLiteral("SCRQAA"));
    m_functions.registerFunctions(names);

    const QStringList nameList = names.split(QLatin1Char('|'));
    QStringList words = nameList;
    words += ZDDeviceConfigs::instance()->scriptCmds(QStringLiteral("JavaScript"));
    // Help button wanted, tool buttons not primary, editor 400 pixels high.
    buildEditor(parent, true, false, 400, new QsciLexerJavaScript, words);
    connect(m_help, &QPushButton::clicked, this, &ZDJavaScript::showHelp);
    connect(m_editor, &QsciScintilla::textChanged, this, &ZDJavaScript::on_textEdit_CheckJS);
    connect(m_editor, &ZDQsciScintilla::lostFocus, this, &ZDJavaScript::on_textEdit_lostFocus);
    addAssistance(nameList);
    return ZDControlBase::createWidget(parent);
}

bool ZDJavaScript::checkScript()
{
    if (!m_editor)
        return false;
    const QString text = m_editor->text();
    // An empty editor clears the status instead of showing a failure, yet still reports false.
    if (text.isEmpty()) {
        clearStatus();
        return false;
    }
    const bool ok = jsAccepts(text);
    showStatus(ok);
    return ok;
}

bool ZDJavaScript::updateValue(bool notify)
{
    if (!m_editor)
        return false;
    const QString text = m_editor->text();
    if (!jsAccepts(text))
        return false;
    const QString previous = m_valueText;
    m_valueText = scripttext::composeScriptValue(text);
    // A first value (previous empty) is taken silently, so filling the control is not a user
    // change; an unchanged value notifies nothing either.
    if (notify && m_valueText != previous && !previous.isEmpty())
        notifyValueChanged(true);
    return true;
}

void ZDJavaScript::setWidgetValue(const QVariant &v)
{
    if (!v.isValid()) {
        const QString previous = m_valueText;
        // An invalid variant stands for an empty program; the editor's text is left as it is.
        m_valueText = QStringLiteral("0M0L");
        if (m_valueText != previous && !previous.isEmpty())
            notifyValueChanged(true);
        ZDControlBase::setWidgetValue(v);
        return;
    }
    if (m_editor) {
        QString program;
        if (scripttext::parseScriptValue(v.toString(), program)) {
            // Blocked so setText fires no textChanged; checkScript then runs once by hand.
            const bool blocked = m_editor->blockSignals(true);
            m_editor->setText(program);
            m_editor->blockSignals(blocked);
            checkScript();
        } else {
            // A value that does not parse leaves the editor's text, and updateValue then builds
            // the value from whatever the editor holds.
            m_export->hide();
        }
        updateValue(false);
    }
    ZDControlBase::setWidgetValue(v);
}

void ZDJavaScript::showHelp()
{
    const QString path = resourceDocPath(QStringLiteral("%1/doc/js_%2.pdf"));
    // Nothing opens when the resolved file does not exist.
    if (QFileInfo::exists(path))
        openLocalFile(path);
}

void ZDJavaScript::on_textEdit_CheckJS()
{
    checkScript();
}

void ZDJavaScript::on_textEdit_lostFocus()
{
    checkScript();
    updateValue(true);
}

ScriptEditorControl::FileTexts ZDJavaScript::fileTexts() const
{
    return {"js (*.js)", "#IDS_Import_JS", "#IDS_Import_JS_Failed", "#IDS_Import_JS_Success",
            "#IDS_Export_JS", "#IDS_Export_JS_Failed", "#IDS_Export_JS_Success"};
}

ZD_REGISTER_CONTROL("JS", ZDJavaScript, "");
