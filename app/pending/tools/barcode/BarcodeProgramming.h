#pragma once
// Stand-in for the setting-code sheet until the maintenance tools land: it records the product
// name and the commands it was given and whether the codes were made. GUI thread.
#include "standin/PendingToolDialog.h"

#include <QPair>
#include <QStringList>

class BarcodeProgramming : public PendingToolDialog
{
    Q_OBJECT
public:
    explicit BarcodeProgramming(QWidget *parent = nullptr)
        : PendingToolDialog(QStringLiteral("#IDS_SettingCode"), parent)
    {
    }
    void setProductName(const QString &name) { productName = name; }
    void clearCommands() { commands.clear(); }
    void addCommand(const QString &cmd, const QString &data) { commands << qMakePair(cmd, data); }
    void makeCodes() { codesMade = true; }

    QString productName;
    QList<QPair<QString, QString>> commands;
    bool codesMade = false;
};
