// Writes the one-page help document of the JavaScript editor for one language:
//   ScriptHelpPdf <en|zh_cn> <output.pdf>
// Run at build time (offscreen); the program opens the document with the desktop's viewer.
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextDocument>

int main(int argc, char **argv)
{
    // Set before QGuiApplication is built so Qt loads the offscreen platform plugin and no display
    // is needed at build time.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A wrong argument count exits with 2 before any file is written.
    if (args.size() != 3)
        return 2;
    // Any language argument other than exactly "zh_cn", including "en" or a typo, selects the
    // English text.
    const bool chinese = args.at(1) == QLatin1String("zh_cn");
    const QString html = chinese
        ? QStringLiteral(
              "<h2>扫描器 JavaScript 脚本</h2>"
              "<p>脚本在扫描器中运行，按 ECMAScript 5.1 编写（不支持 let、箭头函数等新语法）。</p>"
              "<h3>事件函数</h3><ul>"
              "<li><b>onDecode(data)</b>：每次解码成功后调用，data 为条码内容；返回要输出的文本。</li></ul>"
              "<h3>设备函数</h3><p>编辑器右侧列出设备提供的函数，可按名称或说明搜索。</p>"
              "<h3>示例</h3><pre>function onDecode(data) {\n    return \"[\" + data + \"]\";\n}</pre>"
              "<p>状态显示 OK 时脚本语法正确，失去焦点后才会成为设置值。</p>")
        : QStringLiteral(
              "<h2>Scanner JavaScript scripts</h2>"
              "<p>Scripts run in the scanner and are written in ECMAScript 5.1 (no let, no arrow "
              "functions or other newer syntax).</p>"
              "<h3>Event functions</h3><ul>"
              "<li><b>onDecode(data)</b>: called after every successful decode with the code's "
              "content; returns the text to output.</li></ul>"
              "<h3>Device functions</h3><p>The list beside the editor shows the functions the device "
              "provides; search it by name or description.</p>"
              "<h3>Example</h3><pre>function onDecode(data) {\n    return \"[\" + data + \"]\";\n}</pre>"
              "<p>When the status shows OK the script's syntax is valid; it becomes the setting's "
              "value when the editor loses the focus.</p>");
    QPdfWriter writer(args.at(2));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 96 dpi the writer's device units match screen pixels, so width() below is measured in
    // those units.
    writer.setResolution(96);
    writer.setTitle(chinese ? QStringLiteral("JavaScript 脚本帮助") : QStringLiteral("JavaScript script help"));
    QPainter painter;
    // Returns 1 when the output path cannot be opened for painting.
    if (!painter.begin(&writer))
        return 1;
    QTextDocument doc;
    // This family is named so the Chinese text has glyphs; Qt falls back to another family when it
    // is not installed.
    doc.setDefaultFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 11));
    doc.setHtml(html);
    // Wraps lines at the page's printable width instead of laying each paragraph out on one
    // unbounded line.
    doc.setTextWidth(writer.width());
    // Everything is painted onto the first page; no page breaks are made.
    doc.drawContents(&painter);
    // end() completes the PDF file; if it fails, the exit code is 1.
    return painter.end() ? 0 : 1;
}
