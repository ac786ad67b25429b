#pragma once
// Shared pieces of the solution conversion tests: small solutions built from XML pieces, and one
// call of vxParamFromPellarin2AlgNloh through the library as built against the fixture toolkit.

#include "VxKitInternal.h"
#include "VxKitTestKit.h"

#include <QDir>
#include <QTemporaryDir>

namespace vxtest {

// A solution with one workflow holding `nodes`, and an output configuration.
inline QByteArray solution(const QByteArray &nodes,
                           const QByteArray &outputParams = "<Param Id=\"output_image\">NULL</Param>")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Solution ZDVision=\"1.0\"><WorkflowSetting>"
           "<Workflow Uuid=\"wf\" DisplayName=\"w\" TriggerId=\"1\" NeedFullResult=\"1\"><Nodes>"
        + nodes
        + "</Nodes></Workflow></WorkflowSetting><OutputConfig><Config><Property><Page><Group>" + outputParams
        + "</Group></Page></Property></Config></OutputConfig></Solution>";
}

// One tool node whose setting page holds `groups`.
inline QByteArray tool(const char *method, const char *uuid, const QByteArray &groups)
{
    return QByteArray("<Node Method=\"") + method + "\" Uuid=\"" + uuid + "\"><Property><Page Id=\"ID_Page_Setting\">"
        + groups + "</Page></Property></Node>";
}

inline QByteArray group(const char *id, const QByteArray &params)
{
    return QByteArray("<Group Id=\"") + id + "\">" + params + "</Group>";
}

inline QByteArray param(const char *id, const QByteArray &text, const char *flags = nullptr)
{
    return QByteArray("<Param Id=\"") + id + "\"" + (flags ? QByteArray(" Flags=\"") + flags + "\"" : QByteArray())
        + ">" + text + "</Param>";
}

struct Conversion
{
    int result = 99;
    QByteArray workflow; // "<missing>" when not written
    QByteArray params;
    QString out;
    QString err;
    QString workflowPath;
    QString paramsPath;

    vxkit::Json workflowJson() const { return vxkit::Json::parse(workflow.toStdString()); }
    vxkit::Json paramsJson() const { return vxkit::Json::parse(params.toStdString()); }
};

// Runs the export on `xml` in `dir`. Empty output paths get fresh names in `dir`. A write limit
// other than 0 holds for the call only.
inline Conversion convertSolution(const QTemporaryDir &dir, const QByteArray &xml, QString paramsPath = {},
                                  QString workflowPath = {}, QString descriptionPath = {}, rlim_t writeLimit = 0)
{
    static int calls = 0;
    ++calls;
    const QString solutionPath = dir.filePath(QStringLiteral("solution%1.xml").arg(calls));
    writeFile(solutionPath, xml);
    Conversion c;
    c.paramsPath = paramsPath.isEmpty() ? dir.filePath(QStringLiteral("params%1.json").arg(calls)) : paramsPath;
    c.workflowPath = workflowPath.isEmpty() ? dir.filePath(QStringLiteral("workflow%1.json").arg(calls)) : workflowPath;
    if (descriptionPath.isEmpty())
        descriptionPath = fixture("toolkit/vxParams_description.json");
    const QByteArray s = solutionPath.toUtf8(), d = descriptionPath.toUtf8(),
                     f = fixture("toolkit/function_params.json").toUtf8(), p = c.paramsPath.toUtf8(),
                     w = c.workflowPath.toUtf8();
    const SolutionConvertArgs args {s.constData(), d.constData(), f.constData(), p.constData(), w.constData()};
    CapturedOutput captured;
    if (writeLimit) {
        const WriteLimit limit(writeLimit);
        c.result = limit.active() ? Library::instance().paramFromPellarin(&args) : -99;
    } else {
        c.result = Library::instance().paramFromPellarin(&args);
    }
    c.out = captured.out();
    c.err = captured.err();
    c.workflow = readFile(c.workflowPath);
    c.params = readFile(c.paramsPath);
    return c;
}

} // namespace vxtest
