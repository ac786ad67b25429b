// The script editors and the small field controls, to be looked at by eye:
//   script_gallery            opens them on the current display (for example under xvfb-run)
//   script_gallery --grab DIR writes each as a PNG into DIR and exits
// The JavaScript editor holds an accepted program with the function list of the shipped
// description file of the settings' language (Chinese by default) beside it (send and beep
// described, print not); the Lua editor holds a
// program with a syntax error on its fourth line; a page shows a date, a custom number and a
// hex text control.
#include "WidgetTestEnv.h"

#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/script/ZDJavaScript.h"
#include "settingcontrols/script/ZDLuaControl.h"

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerlua.h>

#include <QApplication>
#include <QDir>
#include <QDomDocument>

namespace {

const QStringList kNames{QStringLiteral("send"), QStringLiteral("beep"), QStringLiteral("print")};

class GalleryJs : public ZDJavaScript
{
public:
    QWidget *build()
    {
        buildEditor(nullptr, true, false, 400, new QsciLexerJavaScript, kNames);
        connect(m_editor, &QsciScintilla::textChanged, this, &ZDJavaScript::on_textEdit_CheckJS);
        addAssistance(kNames);
        return m_widget;
    }
};

class GalleryLua : public ZDLuaControl
{
public:
    QWidget *build()
    {
        buildEditor(nullptr, false, true, 460, new QsciLexerLua, kNames);
        connect(m_editor, &QsciScintilla::textChanged, this, &ZDLuaControl::on_textEdit_CheckLua);
        addAssistance(kNames);
        return m_widget;
    }
};

void grabTo(QWidget *w, const QString &dir, const QString &name)
{
    w->show();
    QApplication::processEvents();
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString grabDir = widgettest::startGallery(app);

    GalleryJs js;
    QWidget *jsWidget = js.build();
    jsWidget->resize(1000, 440);
    js.editor()->setText(QStringLiteral("// Wraps every code in brackets and beeps once.\n"
                                        "function onDecode(data) {\n"
                                        "    if (data.length > 0) {\n"
                                        "        beep(1);\n"
                                        "    }\n"
                                        "    return \"[\" + data + \"]\";\n"
                                        "}\n"));

    GalleryLua lua;
    QWidget *luaWidget = lua.build();
    luaWidget->resize(1000, 500);
    lua.editor()->setText(QStringLiteral("-- Sends the code twice\n"
                                         "function onDecode(data)\n"
                                         "    send(data)\n"
                                         "    send(data ..)\n"
                                         "end\n"));

    ZDPropertyWidget fields;
    QDomDocument doc;
    doc.setContent(QStringLiteral(
        "<Root><Pages><Page Id=\"P1\" DisplayName=\"Fields\"><Group Id=\"G1\" DisplayName=\"Small controls\">"
        "<Item Id=\"D\" DisplayName=\"Date\" ControlType=\"DATE\"/>"
        "<Item Id=\"C\" DisplayName=\"Number\" ControlType=\"COMBOBOXCUSTOM\" Limit=\"1-100_5:Five|10:Ten\"/>"
        "<Item Id=\"H\" DisplayName=\"Hex text\" ControlType=\"EDITTOHEX\"/>"
        "</Group></Page></Pages></Root>"));
    ZDParamTree values;
    values[QStringLiteral("P1")][QStringLiteral("G1")].insert(QStringLiteral("D"), ZDParamValue{QStringLiteral("20240229"), {}, {}});
    values[QStringLiteral("P1")][QStringLiteral("G1")].insert(QStringLiteral("C"), ZDParamValue{QStringLiteral("42"), {}, {}});
    values[QStringLiteral("P1")][QStringLiteral("G1")].insert(QStringLiteral("H"), ZDParamValue{QStringLiteral("4142|44"), {}, {}});
    fields.setProperty(parsePropertyInfo(doc, {}), values);
    fields.resize(600, 260);

    if (!grabDir.isEmpty()) {
        QDir().mkpath(grabDir);
        grabTo(jsWidget, grabDir, QStringLiteral("script_javascript"));
        grabTo(luaWidget, grabDir, QStringLiteral("script_lua"));
        grabTo(&fields, grabDir, QStringLiteral("field_controls"));
        delete jsWidget;
        delete luaWidget;
        return 0;
    }
    jsWidget->show();
    luaWidget->show();
    fields.show();
    const int rc = app.exec();
    delete jsWidget;
    delete luaWidget;
    return rc;
}
