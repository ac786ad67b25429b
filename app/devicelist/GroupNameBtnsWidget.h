#pragma once
// The widget in a group row of the network-group editor's tree: the group name with its member
// count and the row's buttons (remove, rename, add devices), shown only while the row is
// selected. The editor connects the buttons and finds the row from the button's parent and its
// object name "groupItemWidget". GUI thread only.

#include <QWidget>

class QLabel;
class QPushButton;

class GroupNameBtnsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GroupNameBtnsWidget(QWidget *parent = nullptr);

    void setGroupName(const QString &name);
    QString getGroupName() const { return groupName; }
    void setGroupKey(const QString &key) { groupKey = key; }
    QString getGroupKey() const { return groupKey; }
    // Shows the stored group name with `count` ("\nName(4)\n"); `name` is not used.
    void setMemberCount(const QString &name, int count);
    void setSelected(bool selected);

    QLabel *label() const { return textLabel; }
    QPushButton *getRemoveButton() const { return removeButton; }
    QPushButton *getRenameButton() const { return renameButton; }
    QPushButton *getAddDeviceButton() const { return addDeviceButton; }

private:
    QPushButton *removeButton = nullptr;
    QPushButton *renameButton = nullptr;
    QPushButton *addDeviceButton = nullptr;
    QLabel *textLabel = nullptr;
    QString groupName;
    QString groupKey;
};
