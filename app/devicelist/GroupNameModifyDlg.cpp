/*
 * Builds the rename page: a labelled line edit held to setGroupNameInputRules and a confirm
 * button. The page emits comfirm only for a non-empty name, and the dialog places the page in its
 * content area and connects that signal to its comfirmSlot.
 */
#include "GroupNameModifyDlg.h"

#include "base/ZDI18nUtil.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

void setGroupNameInputRules(QLineEdit *edit)
{
    // Limits the name to 30 characters; the validator is parented to the edit, so it is deleted
    // with it.
    edit->setMaxLength(30);
    // A validator refuses a paste holding either character as it refuses typing it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;=]*")), edit));
}

GroupNameModifyWidget::GroupNameModifyWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GroupNameModifyWidget"));
    resize(276, 77);
    setStyleSheet(QStringLiteral("QWidget{font-size:14px; color:#000000;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    nameLabel = new QLabel(translateText(QStringLiteral("#IDS_GroupName")), this);
    nameLabel->setObjectName(QStringLiteral("groupNameLabel"));
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("groupNameLineEdit"));
    setGroupNameInputRules(nameEdit);
    row->addWidget(nameLabel);
    row->addWidget(nameEdit);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->addStretch(5);
    btnOK = new QPushButton(translateText(QStringLiteral("#IDS_Confirm")), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setMinimumWidth(75);
    btnOK->setStyleSheet(PrimaryButtonStyle);
    buttons->addWidget(btnOK, 2);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &GroupNameModifyWidget::on_btnOK_clicked);
}

void GroupNameModifyWidget::setName(const QString &name)
{
    // Stores the name and shows it; the stored name changes again only when OK is pressed.
    groupName = name;
    nameEdit->setText(name);
}

void GroupNameModifyWidget::on_btnOK_clicked()
{
    // Stored before the check, so an empty entry leaves the stored name empty; a name of only
    // spaces is not empty and passes.
    groupName = nameEdit->text();
    if (groupName.isEmpty()) {
        // An empty name shows a hint and returns without emitting comfirm.
        showToast(translateText(QStringLiteral("#IDS_NetGroup_Name_Tips")), 3000, 12);
        return;
    }
    emit comfirm();
}

GroupNameModifyDlg::GroupNameModifyDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setTitle(translateText(QStringLiteral("#IDS_ModifyGroupName")));
    setFixedSize(300, 200);
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(0);
    page = new GroupNameModifyWidget(contentWidget);
    layout->addWidget(page);
    connect(page, &GroupNameModifyWidget::comfirm, this, &GroupNameModifyDlg::comfirmSlot);
}
