#pragma once
// The test button row both workflow editor pages carry: "ID_TEST" (checkable, run and stop) and
// "ID_TEST_ONE" / "ID_TEST_ONCE" (test once); other ids give no button. GUI thread.

#include "base/ZDI18nUtil.h"

#include <QLayout>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

// Deletes every push button below `box` and appends one per known test id.
template<typename Page>
void buildWorkflowTestButtons(Page *page, QWidget *box, const QStringList &ids)
{
    const QList<QPushButton *> old = box->findChildren<QPushButton *>();
    for (QPushButton *b : old)
        delete b;
    for (const QString &id : ids) {
        QPushButton *button = nullptr;
        if (id == QLatin1String("ID_TEST")) {
            button = new QPushButton(translateText(QStringLiteral("#IDS_Run_Test")), box);
            button->setCheckable(true);
            button->setChecked(false);
            QObject::connect(button, &QPushButton::clicked, page, &Page::OnBtnTestClicked);
        } else if (id == QLatin1String("ID_TEST_ONE") || id == QLatin1String("ID_TEST_ONCE")) {
            button = new QPushButton(translateText(QStringLiteral("#IDS_Test_Once")), box);
            QObject::connect(button, &QPushButton::clicked, page, &Page::OnBtnTestOnceClicked);
        } else {
            continue;
        }
        button->setObjectName(id);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setAutoDefault(false);
        box->layout()->addWidget(button);
    }
}

