#pragma once
// The common body of the stand-in dialogs of this folder: a small dialog that says the tool it
// stands for is not built yet. GUI thread.
#include "base/ZDI18nUtil.h"
#include "widgets/NDialogEx.h"

#include <QLabel>
#include <QVBoxLayout>

class StandInDialog : public NDialogEx
{
    Q_OBJECT
public:
    explicit StandInDialog(const QString &name, QWidget *parent = nullptr)
        : NDialogEx(parent)
    {
        setObjectName(name);
        initFrame();
        setTitle(name);
        auto *layout = new QVBoxLayout(contentWidget);
        auto *text = new QLabel(translateText(QStringLiteral("#IDS_NotBuiltYet")), contentWidget);
        text->setObjectName(QStringLiteral("labelNotBuilt"));
        text->setWordWrap(true);
        layout->addWidget(text);
        setButtonBox(true, false);
        resize(360, 180);
    }
};
