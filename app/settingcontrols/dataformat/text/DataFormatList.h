#pragma once
// Data-format entries: one entry of a data format as text, a data-format list read in the
// device's reply form or the canonical form, and the canonical text the command model compares
// and sends with DFMADD. The rule commands inside an entry are in DataFormatRules.h.
// Plain functions; any thread.

#include <QList>
#include <QString>

// One entry: the data format's number, the barcode length (9999 = any), the symbology as three
// digits ("999" = all) and the rule (concatenated edit commands).
struct DataFormatEntry
{
    int index = -1;
    int length = 9999;
    QString symbology = QStringLiteral("999");
    QString rule;

    // "<index>6999<symbology><length as 4 digits><rule>"; empty without index or rule.
    QString toText() const;
    // Reads an entry text; true when it holds a rule.
    bool fromText(const QString &text);
};

// Reads a data-format list (reply lines "key:entry|entry;" separated by CR LF, or the canonical
// form) into `list`, deleting what it held. Entries without a rule are dropped. Always true.
bool parseDataFormatEntries(const QString &text, QList<DataFormatEntry *> &list);
// The texts of the entries that have one, joined with '|'.
QString joinDataFormatEntries(const QList<DataFormatEntry *> &list);
// The canonical form of a data-format list in `out` (empty when it holds no valid entry). Always
// true: malformed text never fails, it only yields fewer entries.
bool parseDataFormatList(const QString &text, QString &out);
