// The script editors' keystroke latency: one key typed into the JavaScript editor (1 KB, 64 KB,
// 1 MB programs) and the Lua editor (1 KB, 64 KB, length limit raised) until the status label
// shows the check's answer, against a bare compile of the same text in the same run (Duktape's
// duk_pcompile_lstring on one reused heap; luaL_loadbuffer on one reused Lua state). Median of 5
// keystrokes each, and the check alone on the same text (what the check adds: a heap or state
// per check, the text's conversions, the status label). The editors are built as the controls
// build them, without a device (the device only adds function names). Offscreen.
#include "settingcontrols/script/ZDJavaScript.h"
#include "settingcontrols/script/ZDLuaControl.h"
#include "settingcontrols/script/ZDQsciScintilla.h"

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerlua.h>

#include <duktape.h>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msOf(const std::function<void()> &f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString program(int bytes, bool lua)
{
    QString out;
    for (int i = 0; out.size() < bytes; ++i)
        out += lua ? QStringLiteral("v%1 = { a = %2, b = 'text' }\n").arg(i % 150).arg(i)
                   : QStringLiteral("var v%1 = { a: %2, b: 'text' };\n").arg(i % 150).arg(i);
    return out; // whole lines, just over `bytes`
}

class BenchJs : public ZDJavaScript
{
public:
    void build(QWidget *parent)
    {
        buildEditor(parent, true, false, 400, new QsciLexerJavaScript, {});
        connect(m_editor, &QsciScintilla::textChanged, this, &ZDJavaScript::on_textEdit_CheckJS);
    }
};

class BenchLua : public ZDLuaControl
{
public:
    void build(QWidget *parent)
    {
        buildEditor(parent, false, true, 460, new QsciLexerLua, {});
        connect(m_editor, &QsciScintilla::textChanged, this, &ZDLuaControl::on_textEdit_CheckLua);
    }
};

// Five keystrokes at the end of the text (a space, then a backspace, ...), each until the
// status label holds an answer; the label is cleared before each one.
double keystrokes(ScriptEditorControl *control, const QString &text, bool *ok)
{
    ZDQsciScintilla *editor = control->editor();
    editor->setText(text);
    editor->setFocus();
    const int lastLine = editor->lines() - 1;
    editor->setCursorPosition(lastLine, editor->lineLength(lastLine));
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        control->statusLabel()->clear();
        times.push_back(msOf([&] { QTest::keyClick(editor, i % 2 ? Qt::Key_Backspace : Qt::Key_Space); }));
        if (control->statusLabel()->text() != QLatin1String("OK")) {
            std::printf("status: %s\n", qPrintable(control->statusLabel()->text()));
            *ok = false;
        }
    }
    return median(times);
}

// The key's editing alone (insertion, lexing, wrapping) with the check disconnected: what the
// editor widget costs whatever the check does. The check is connected again afterwards.
double editingAlone(ScriptEditorControl *control, const std::function<void()> &reconnect)
{
    ZDQsciScintilla *editor = control->editor();
    QObject::disconnect(editor, &QsciScintilla::textChanged, control, nullptr);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(msOf([&] { QTest::keyClick(editor, i % 2 ? Qt::Key_Backspace : Qt::Key_Space); }));
    reconnect();
    return median(times);
}

// The check alone on the editor's text (status included), without the key's editing.
double checks(ScriptEditorControl *control)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(msOf([&] { control->checkScript(); }));
    return median(times);
}

double bareDuktape(const QByteArray &text)
{
    duk_context *ctx = duk_create_heap_default();
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(msOf([&] {
            duk_pcompile_lstring(ctx, 0, text.constData(), text.size());
            duk_pop(ctx);
        }));
    duk_destroy_heap(ctx);
    return median(times);
}

double bareLua(const QByteArray &text)
{
    lua_State *state = luaL_newstate();
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(msOf([&] {
            luaL_loadbuffer(state, text.constData(), size_t(text.size()), "bench");
            lua_pop(state, 1);
        }));
    lua_close(state);
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget host;
    BenchJs js;
    js.build(&host);
    BenchLua lua;
    lua.build(&host);
    lua.setMaxLength(1 << 30);
    host.resize(1200, 900);
    host.show();

    std::printf("script check: keystroke to status label, median of 5, against a bare compile of the same text\n");
    std::printf("%-12s %8s %12s %10s %10s %12s %11s %10s %20s\n", "editor", "size", "keystroke ms", "check ms", "bare ms",
                "key / bare", "check / bare", "edit ms", "(key - edit) / bare");
    bool ok = true;
    for (int kb : {1, 64, 1024}) {
        const QString text = program(kb * 1024, false);
        const double editor = keystrokes(&js, text, &ok);
        const double check = checks(&js);
        const double edit = editingAlone(&js, [&] {
            QObject::connect(js.editor(), &QsciScintilla::textChanged, &js, &ZDJavaScript::on_textEdit_CheckJS);
        });
        const double bare = bareDuktape(text.toUtf8());
        std::printf("%-12s %6d KB %12.3f %10.3f %10.3f %12.2f %11.2f %10.3f %20.2f\n", "JavaScript", kb, editor, check,
                    bare, editor / bare, check / bare, edit, (editor - edit) / bare);
        std::fflush(stdout);
    }
    for (int kb : {1, 64}) {
        const QString text = program(kb * 1024, true);
        const double editor = keystrokes(&lua, text, &ok);
        const double check = checks(&lua);
        const double edit = editingAlone(&lua, [&] {
            QObject::connect(lua.editor(), &QsciScintilla::textChanged, &lua, &ZDLuaControl::on_textEdit_CheckLua);
        });
        const double bare = bareLua(text.toUtf8());
        std::printf("%-12s %6d KB %12.3f %10.3f %10.3f %12.2f %11.2f %10.3f %20.2f\n", "Lua", kb, editor, check, bare,
                    editor / bare, check / bare, edit, (editor - edit) / bare);
        std::fflush(stdout);
    }
    if (!ok)
        std::printf("warning: a status label did not show OK\n");
    return ok ? 0 : 1;
}
