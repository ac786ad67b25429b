/*
 * Builds the not-built dialog body inside the NDialogEx frame: a translated title, a wrapped
 * translated note, and a button box. exec logs the class name, runs the dialog modally, and
 * discards its result.
 */
#include "standin/PendingToolDialog.h"

#include "base/ZDI18nUtil.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

PendingToolDialog::PendingToolDialog(const QString &titleKey, QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    setTitle(translateText(titleKey));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *label = new QLabel(translateText(QStringLiteral("#IDS_ToolNotBuilt")), contentWidget);
    label->setObjectName(QStringLiteral("labNotBuilt"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size:14px;"));
    layout->addWidget(label);
    setButtonBox(true, false);
    resize(420, 200);
}

PendingToolDialog::~PendingToolDialog() = default;

int PendingToolDialog::exec()
{
    // className names the most derived class, e.g. CompareWidget, so the log tells which tool was
    // opened.
    qInfo() << metaObject()->className() << ": this tool is not built yet";
    NDialogEx::exec();
    // Returns 0 whatever button closed the dialog.
    return 0;
}
