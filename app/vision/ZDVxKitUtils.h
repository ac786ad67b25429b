#pragma once
// The vision kit's parameter descriptions of a tool function, read through the kit library
// (vxKit.h) from the two data files of a camera's resource package
// (<package>/vxkit/<language>/function_params.json and vxParams_description.json): the
// function's input and output parameter maps, and a property description with one group of
// simple inputs and one group per complex parameter. The kit writes into buffers allocated here,
// always at the kit's own caps (vxKit.h) whatever capacity a caller names, and nothing beyond
// those caps is read back. GUI thread (any thread: no state).

#include <QMap>
#include <QString>
#include <QVector>

struct PropertyDescInfo;
struct _tagZDPropertyInfo;
struct _tagZDPropertyItem;

using VxKitParamList = QVector<QMap<QString, QString>>;

namespace ZDVxKitUtils {

// The two data files for the current language; the folders and files are found as the package
// finds its files (case-insensitive fallback). Always true.
bool paramFilePaths(const QString &kitDir, const QString &label, QString &functionParamsPath,
                    QString &descriptionPath);
// Appends the function's inputs (plus its condition or loop map) and outputs; true when inputs
// is non-empty afterwards.
bool getVxKitFunctionParams(const QString &kitDir, const QString &functionName, const QString &label,
                            VxKitParamList &inputs, VxKitParamList &outputs, unsigned capacity);
// A new description owned by the caller; null when the function has no parameter lists or no
// group got an item.
_tagZDPropertyInfo *getVxKitPropertyInfo(const QString &kitDir, const QString &functionName, const QString &label,
                                         unsigned capacity);
_tagZDPropertyItem *parsePropertyItem(const QMap<QString, QString> &input);
_tagZDPropertyItem *parsePropertyDesc(const PropertyDescInfo &desc);
QString controlTypeOf(const QString &kitControlType);
QString inputControlTypeOf(const QString &type, const QString &typeEnum);

} // namespace ZDVxKitUtils
