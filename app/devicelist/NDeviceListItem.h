#pragma once
// One device row of the device list: picture, model name, alias or serial number with the IP
// address, the lost and connected indicators, and the add-to-group, blink and alias buttons
// (plus the fold button when it is the base row of a cordless base). Button clicks become
// signals that the group passes on.
// The parts (labels, buttons, their layout and style sheet) are made when the row first comes
// into view, is painted or a part is asked for: a long list then costs little for the rows
// nobody scrolled to. Until then the row keeps what the parts will show.
// GUI thread only. A slot on a signal may run a nested event loop in which the row is deleted:
// the row touches itself after an emit only through a guard.

#include "devicelist/NBaseDeviceListItem.h"

#include <QColor>

class LabelEx;
class QHBoxLayout;
class QLabel;
class QPushButton;

class NDeviceListItem : public NBaseDeviceListItem
{
    Q_OBJECT
public:
    explicit NDeviceListItem(QWidget *parent = nullptr);

    void setDeviceInfo(const QMap<QString, QString> &info) override;
    void setAlias(const QString &alias) override;
    void setSelected(bool selected, const QString &deviceId) override;
    bool applyFilter(const QString &text) override;
    bool isMatched() const override { return m_matched; }

    void updateStyle();
    void showExpandButton();
    void hideExpandButton();
    // The fold button's arrow: up while the handheld row is folded away.
    void setExpandArrowUp(bool up);
    void makeHandheldRow();
    void buildContent() override;
    bool isContentBuilt() const { return m_built; }

    // The parts the group and the tests look at; asking for one makes them.
    QPushButton *addGroupButton() const { return parts()->m_addGroupButton; }
    QPushButton *aliasButton() const { return parts()->m_aliasButton; }
    QPushButton *blinkButton() const { return parts()->m_blinkButton; }
    QPushButton *lostButton() const { return parts()->m_lostButton; }
    QPushButton *connectedButton() const { return parts()->m_connectedButton; }
    QPushButton *expandButton() const { return parts()->m_expandButton; }
    QLabel *pictureLabel() const { return parts()->m_pictureLabel; }
    QString nameText() const { return m_nameText; }
    QString addressText() const { return m_addressText; }

signals:
    void addDevToNetGroup(QMap<QString, QString> mapDevInfos);
    void editAlias(QString device_id);
    void deviceBlink(QString device_id, QMap<QString, QString> device_infos);
    void expandClicked();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private slots:
    void onAddGroupBtnClicked();
    void onblinkBtnClicked();
    void onAliasBtnClicked();

private:
    const NDeviceListItem *parts() const;
    // The second line: the text, then the IP address in brackets when the map has the key.
    void showAddressLine(QString text);
    void updatePicture();
    // The kept state onto the made parts.
    void applyButtons();
    void makeExpandButton();

    QHBoxLayout *m_rowLayout = nullptr;
    QLabel *m_pictureLabel = nullptr;
    LabelEx *m_nameLabel = nullptr;
    LabelEx *m_addressLabel = nullptr;
    QPushButton *m_lostButton = nullptr;
    QPushButton *m_connectedButton = nullptr;
    QPushButton *m_addGroupButton = nullptr;
    QPushButton *m_aliasButton = nullptr;
    QPushButton *m_blinkButton = nullptr;
    QPushButton *m_expandButton = nullptr;
    bool m_hovered = false;
    QColor m_normalColor{240, 240, 240};
    QColor m_hoverColor{210, 210, 210};
    QColor m_selectedColor{12, 52, 132};
    QString m_currentStyle;
    // The picture shown: reloaded only when its path or badge changes.
    QString m_picturePath;
    bool m_pictureBadged = false;
    bool m_pictureSet = false;
    // What the parts show, kept while they are not made.
    bool m_built = false;
    QString m_nameText;
    QString m_addressText;
    bool m_aliasShown = false;
    bool m_blinkShown = false;
    bool m_connectedShown = false;
    bool m_lostShown = false;
    bool m_expandShown = false;
    bool m_expandMade = false; // made once asked for, then only shown or hidden
    bool m_expandArrowUp = true;
    bool m_handheld = false;
};
