/*
 * Implements the "LUASCRIPT" control. createWidget reads the device's length limit and function
 * names, builds the editor and function list, and wires text changes to the status and focus loss
 * to updateValue. checkScript and updateValue both go through syntaxCheck, so the length limit and
 * the compile check gate the status and the value alike.
 */
#include "ZDLuaControl.h"

#include "ScriptText.h"
#include "ZDQsciScintilla.h"

#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "devicelist/CurrentEditDevice.h"

#include <Qsci/qscilexerlua.h>

#include <QLabel>

namespace {

QPointer<ZDDeviceCommand> editedCommand()
{
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    return device ? device->deviceCommand() : nullptr;
}

} // namespace

bool ZDLuaControl::createWidget(QWidget *parent)
{
    const QPointer<ZDDeviceCommand> command = editedCommand();
    if (!command)
        return false;
    // "@^" entries (the command model's defaultValue list).
    const QString limit = command->defaultValueString(QStringLiteral("LUAQAS"));
    // A limit that is not a number gives toInt's 0, after which only an empty program passes.
    if (!limit.isEmpty())
        m_maxLength = limit.toInt();
    const QStringList names = command->defaultValueString(QStringLiteral("LUAQAA")).split(QLatin1Char('|'));
    QStringList words = names;
    words += ZDDeviceConfigs::instance()->scriptCmds(QStringLiteral("Lua"));
    buildEditor(parent, false, true, 460, new QsciLexerLua, words);
    connect(m_editor, &QsciScintilla::textChanged, this, &ZDLuaControl::on_textEdit_CheckLua);
    connect(m_editor, &ZDQsciScintilla::lostFocus, this, &ZDLuaControl::on_textEdit_lostFocus);
    addAssistance(names);
    return ZDControlBase::createWidget(parent);
}

bool ZDLuaControl::syntaxCheck(const QString &program, QString &error) const
{
    error.clear();
    if (program.isEmpty())
        return true;
    if (program.size() > m_maxLength) {
        // Example: with the limit 1024 the error is the translated text followed by "[1024].".
        error = QStringLiteral("%1[%2].").arg(translateText(QStringLiteral("#ID_FRDTEXT_LUAERROR1"))).arg(m_maxLength);
        return false;
    }
    // A compile failure leaves `error` empty, so showStatus gets no text for it.
    return scripttext::luaChunkCompiles(program.toUtf8());
}

bool ZDLuaControl::checkScript()
{
    if (!m_editor)
        return false;
    const QString text = m_editor->text();
    if (text.isEmpty()) {
        clearStatus();
        return false;
    }
    QString error;
    const bool ok = syntaxCheck(text, error);
    showStatus(ok, error);
    return ok;
}

bool ZDLuaControl::updateValue(bool notify)
{
    if (!m_editor)
        return false;
    const QString text = m_editor->text();
    QString error;
    if (!syntaxCheck(text, error))
        return false;
    const QString previous = m_valueText;
    m_valueText = scripttext::utf8Hex(text);
    // An empty previous value is not excluded, so a first value from focus loss notifies;
    // setWidgetValue passes false.
    if (notify && m_valueText != previous)
        notifyValueChanged(true);
    return true;
}

void ZDLuaControl::setWidgetValue(const QVariant &v)
{
    // Without an edited device or an editor nothing loads, and the base setWidgetValue is skipped
    // too.
    if (!editedCommand() || !m_editor)
        return;
    const QString program = hexToUtf8Text(v.toString());
    const bool blocked = m_editor->blockSignals(true);
    m_editor->setText(program);
    m_editor->blockSignals(blocked);
    checkScript();
    // A loaded program that fails the check, for example one too long, leaves m_valueText as it
    // was.
    updateValue(false);
    ZDControlBase::setWidgetValue(v);
}

void ZDLuaControl::on_textEdit_CheckLua()
{
    checkScript();
}

void ZDLuaControl::on_textEdit_lostFocus()
{
    checkScript();
    updateValue(true);
}

ScriptEditorControl::FileTexts ZDLuaControl::fileTexts() const
{
    return {"lua (*.lua)", "#IDS_Import_Lua", "#IDS_Import_Lua_Failed", "#IDS_Import_Lua_Success",
            "#IDS_Export_Lua", "#IDS_Export_Lua_Failed", "#IDS_Export_Lua_Success"};
}

ZD_REGISTER_CONTROL("LUASCRIPT", ZDLuaControl, "");
