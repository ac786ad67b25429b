/*
 * Draws a group row of the editor tree: the group name and three buttons that appear only while
 * the row is selected.
 */
#include "GroupNameBtnsWidget.h"

#include "base/ZDI18nUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

GroupNameBtnsWidget::GroupNameBtnsWidget(QWidget *parent) : QWidget(parent)
{
    textLabel = new QLabel(this);
    removeButton = new QPushButton(translateText(QStringLiteral("#IDS_Remove")), this);
    renameButton = new QPushButton(translateText(QStringLiteral("#IDS_Rename")), this);
    addDeviceButton = new QPushButton(translateText(QStringLiteral("#IDS_AddDevice")), this);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(textLabel);
    layout->addStretch();
    layout->addWidget(removeButton);
    layout->addWidget(renameButton);
    layout->addWidget(addDeviceButton);
    // Buttons start hidden and the text black, matching the unselected state of setSelected.
    removeButton->hide();
    renameButton->hide();
    addDeviceButton->hide();
    textLabel->setStyleSheet(QStringLiteral("color:black;"));
}

void GroupNameBtnsWidget::setGroupName(const QString &name)
{
    groupName = name;
    // A group without a master gets no member count; it still shows its name.
    textLabel->setText(name);
}

void GroupNameBtnsWidget::setMemberCount(const QString &, int count)
{
    // Uses the stored name, so setGroupName must come first; "A" with count 4 gives "A(4)" between
    // two line breaks.
    textLabel->setText(QStringLiteral("\n%1(%2)\n").arg(groupName).arg(count));
}

void GroupNameBtnsWidget::setSelected(bool selected)
{
    // All three buttons show and hide together; selection also turns the text white.
    removeButton->setVisible(selected);
    renameButton->setVisible(selected);
    addDeviceButton->setVisible(selected);
    textLabel->setStyleSheet(selected ? QStringLiteral("color:white;") : QStringLiteral("color:black;"));
}
