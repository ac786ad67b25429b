#pragma once
// The widget in a member row of the network-group editor's tree: the row text and the row's
// buttons (remove, set master, edit attributes, move up, move down), shown only while the row
// is selected. It emits nothing itself: the editor connects the buttons and finds the row from
// the button's parent and its object name "deviceItemWidget". GUI thread only.

#include "NetGroupDeviceInfo.h"

#include <QWidget>

class QLabel;
class QPushButton;

class GroupDeviceBtnsWidget : public QWidget
{
    Q_OBJECT
public:
    // What the row shows: 0 none of the others, 1 master, 2 slave, 3 off-line device.
    enum Kind { KindNone = 0, KindMaster = 1, KindSlave = 2, KindOffline = 3 };

    explicit GroupDeviceBtnsWidget(QWidget *parent = nullptr);

    void setDevice(int index, const NetGroupDeviceInfo &device);
    void setSelected(bool selected);
    void setFirst(bool on) { first = on; }
    void setLast(bool on) { last = on; }
    void setMoveEnabled(bool on) { moveEnabled = on; }

    int rowNumber() const { return index; }
    bool isFirst() const { return first; }
    bool isLast() const { return last; }
    bool isMoveEnabled() const { return moveEnabled; }
    NetGroupDeviceInfo device() const { return deviceInfo; }
    int kind() const { return rowKind; }
    QLabel *label() const { return textLabel; }
    QPushButton *getRemoveButton() const { return removeButton; }
    QPushButton *getMasterButton() const { return masterButton; }
    QPushButton *getAttrButton() const { return attrButton; }
    QPushButton *getUpButton() const { return upButton; }
    QPushButton *getDownButton() const { return downButton; }

private:
    QLabel *textLabel = nullptr;
    QLabel *iconLabel = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *masterButton = nullptr;
    QPushButton *attrButton = nullptr;
    QPushButton *upButton = nullptr;
    QPushButton *downButton = nullptr;
    int index = 0;
    NetGroupDeviceInfo deviceInfo;
    int rowKind = KindNone;
    bool first = false;
    bool last = false;
    bool moveEnabled = true;
};
