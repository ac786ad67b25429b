/*
 * Draws one member row of a group editor tree: an icon, a text label and five buttons side by
 * side. setDevice decides the row's kind from the record's role and online state and writes its
 * text. setSelected then shows only the buttons that kind allows and recolours the text. setFirst,
 * setLast and setMoveEnabled only store flags, so they take effect on the next setSelected call.
 */
#include "GroupDeviceBtnsWidget.h"

#include "base/ZDI18nUtil.h"
#include "widgets/StyleConstants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

GroupDeviceBtnsWidget::GroupDeviceBtnsWidget(QWidget *parent) : QWidget(parent)
{
    setStyleSheet(GrayButtonStyle);
    textLabel = new QLabel(this);
    iconLabel = new QLabel(this);
    removeButton = new QPushButton(translateText(QStringLiteral("#IDS_Remove")), this);
    masterButton = new QPushButton(translateText(QStringLiteral("#IDS_SetMasterDevice")), this);
    attrButton = new QPushButton(translateText(QStringLiteral("#IDS_EditProperty")), this);
    upButton = new QPushButton(translateText(QStringLiteral("#IDS_MoveUp")), this);
    downButton = new QPushButton(translateText(QStringLiteral("#IDS_MoveDown")), this);
    iconLabel->setFixedSize(40, 40);
    iconLabel->setScaledContents(true);
    iconLabel->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(iconLabel);
    layout->addWidget(textLabel);
    layout->addStretch();
    layout->addWidget(masterButton);
    layout->addWidget(removeButton);
    layout->addWidget(attrButton);
    layout->addWidget(upButton);
    layout->addWidget(downButton);
    // Hides every button and makes the text black, as the kind is still KindNone here.
    setSelected(false);
}

void GroupDeviceBtnsWidget::setDevice(int rowIndex, const NetGroupDeviceInfo &device)
{
    deviceInfo = device;
    index = rowIndex;
    QString text;
    const QString role = device.getGrRole();
    if (role == QLatin1String("1") || role == QLatin1String("2")) {
        rowKind = role == QLatin1String("1") ? KindMaster : KindSlave;
        text = QStringLiteral("%1.%2_IP:%3\n").arg(index).arg(device.getProductName(), device.getIP());
    }
    text += device.getAlias().isEmpty() ? QStringLiteral("SN:") + device.getSN() : device.getAlias();
    // Off-line wins over the role: the text is replaced by number, IP and serial, and the master
    // button is disabled.
    if (!device.isOnline()) {
        rowKind = KindOffline;
        text = QStringLiteral("%1.IP:%2\nSN:%3").arg(index).arg(device.getIP(), device.getSN());
        masterButton->setEnabled(false);
    }
    textLabel->setText(text);
    if (rowKind == KindOffline)
        textLabel->setStyleSheet(QStringLiteral("color:gray;"));
}

void GroupDeviceBtnsWidget::setSelected(bool selected)
{
    const QList<QPushButton *> all{removeButton, masterButton, attrButton, upButton, downButton};
    for (QPushButton *b : all)
        b->hide();
    // Off-line rows stay gray even when selected; other rows turn white when selected, else black.
    QString color = QStringLiteral("color:black;");
    if (rowKind == KindOffline)
        color = QStringLiteral("color:gray;");
    else if (selected)
        color = QStringLiteral("color:white;");
    if (selected) {
        switch (rowKind) {
        case KindMaster:
            removeButton->show();
            attrButton->show();
            break;
        case KindSlave:
            removeButton->show();
            masterButton->show();
            // The first row gets no up button and the last no down button.
            if (moveEnabled) {
                upButton->setVisible(!first);
                downButton->setVisible(!last);
            }
            break;
        case KindOffline:
            removeButton->show();
            break;
        default:
            break;
        }
    }
    textLabel->setStyleSheet(color);
}
