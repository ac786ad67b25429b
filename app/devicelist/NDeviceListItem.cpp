/*
 * Shows one device row and holds its state in members, so that its child widgets can be made late.
 * Texts, picture path, button visibility and the filter match are kept in members. buildContent
 * creates the labels, buttons and layout once, on first need through parts() or a paint, and then
 * applies what is held. Each setter updates the members and touches widgets only once m_built is
 * set. setDeviceInfo turns a report into the name line, an address line of alias or serial number
 * with the IP in brackets, the picture and the status buttons. One of three style sheets, for the
 * selected, hovered or normal state, is set only when it changes.
 */
#include "devicelist/NDeviceListItem.h"

#include "device/ZDDeviceConfigs.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LabelEx.h"
#include "widgets/ZDIconHelper.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kToolTipStyle = QStringLiteral(
    "QToolTip{border:1px solid #dbdbdb; padding:1px; color:#000000; background:#F0F0F0; font-size:14px;}");
// What the children need is in the row's one sheet: a sheet per child made every row parse and
// polish eight sheets, most of the cost of listing a device. The glyph buttons are 24 px wide:
// without padding of their own they took the program's 10 px a side and their glyphs were cut.
const QString kChildStyle = QStringLiteral("QPushButton{background-color: transparent;border: none;padding:0px;}"
                                           "QLabel#deviceName{font-size:16px;}QLabel#deviceAddress{font-size:12px;}");
// The three sheets differ only in text colours; each carries the child rules and the tool tip
// rule.
const QString kSelectedStyle = QStringLiteral("QLabel,QPushButton{color:#ffffff;}") + kChildStyle + kToolTipStyle;
const QString kHoverStyle =
    QStringLiteral("QLabel{color:#595959;}QPushButton{color:#ffffff;}") + kChildStyle + kToolTipStyle;
const QString kNormalStyle =
    QStringLiteral("QLabel{color:#595959;}QPushButton{color:#bfbfbf;}") + kChildStyle + kToolTipStyle;

// Buttons start hidden at 24 pixels with a 16-pixel glyph; only the clickable ones get the
// pointing cursor.
QPushButton *makeButton(QWidget *parent, int glyph, bool pointing)
{
    auto *button = new QPushButton(parent);
    button->setFixedWidth(24);
    button->hide();
    ZDIconHelper::setIcon(button, glyph, 16);
    if (pointing)
        button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Device pictures scaled to the 32 x 32 picture label, by path and badge: every row of a model
// shows the same picture, and loading and scaling it per row was a good part of adding one.
QPixmap devicePixmap(QLabel *label, const QString &path, bool badged)
{
    static QHash<QString, QPixmap> cache;
    const QSize size = label->size();
    // Example: a 32 x 32 label with a badge gives the key "32x32:1:" followed by the path.
    const QString key = QStringLiteral("%1x%2:%3:").arg(size.width()).arg(size.height()).arg(int(badged)) + path;
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const QPixmap picture = badged ? badgedIconPixmap(path, QStringLiteral(":/res/icon/mainDevice.png")) : QPixmap(path);
    // A file that fails to load is cached as a null pixmap, so it is not read again for every row.
    const QPixmap pixmap =
        picture.isNull() ? QPixmap() : picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // At 256 entries the whole cache is emptied rather than one entry dropped.
    if (cache.size() >= 256)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

bool containsText(const QMap<QString, QString> &info, const QString &key, const QString &text)
{
    auto it = info.constFind(key);
    // A missing key never matches; otherwise the match is a case-insensitive substring.
    return it != info.constEnd() && it->contains(text, Qt::CaseInsensitive);
}

} // namespace

NDeviceListItem::NDeviceListItem(QWidget *parent)
    : NBaseDeviceListItem(parent)
{
    // The height is fixed from the start, before any part exists.
    setFixedHeight(56);
    // Runs the filter with the held text, so m_matched and the row's visibility are set from
    // construction on.
    applyFilter(m_filterText);
}

const NDeviceListItem *NDeviceListItem::parts() const
{
    // The const accessor builds the parts on demand, so it casts away const to do so.
    const_cast<NDeviceListItem *>(this)->buildContent();
    return this;
}

void NDeviceListItem::buildContent()
{
    if (m_built)
        return;
    m_built = true;
    // The sheet goes on before the parts exist: each part is then styled once, when shown.
    updateStyle();
    m_rowLayout = new QHBoxLayout(this);
    // Handheld rows are indented 48 pixels instead of 24.
    m_rowLayout->setContentsMargins(m_handheld ? 48 : 24, 1, 16, 1);
    m_rowLayout->addSpacing(10);

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setAlignment(Qt::AlignCenter);
    m_pictureLabel->setScaledContents(true);
    m_pictureLabel->setFixedSize(32, 32);
    m_rowLayout->addWidget(m_pictureLabel);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 3, 0, 3);
    m_nameLabel = new LabelEx(this);
    m_nameLabel->setAlignment(Qt::AlignVCenter);
    m_nameLabel->setObjectName(QStringLiteral("deviceName"));
    m_nameLabel->setText(m_nameText);
    m_addressLabel = new LabelEx(this);
    m_addressLabel->setAlignment(Qt::AlignVCenter);
    m_addressLabel->setObjectName(QStringLiteral("deviceAddress"));
    m_addressLabel->setText(m_addressText);
    texts->addWidget(m_nameLabel);
    texts->addWidget(m_addressLabel);
    m_rowLayout->addLayout(texts, 1);

    m_connectedButton = makeButton(this, 0xE650, false);
    m_lostButton = makeButton(this, 0xF127, false);
    m_addGroupButton = makeButton(this, 0xF067, true);
    m_blinkButton = makeButton(this, 0xF041, true);
    m_aliasButton = makeButton(this, 0xF040, true);
    for (QPushButton *button : {m_connectedButton, m_lostButton, m_addGroupButton, m_blinkButton, m_aliasButton})
        m_rowLayout->addWidget(button);

    connect(m_addGroupButton, &QPushButton::clicked, this, &NDeviceListItem::onAddGroupBtnClicked);
    connect(m_blinkButton, &QPushButton::clicked, this, &NDeviceListItem::onblinkBtnClicked);
    connect(m_aliasButton, &QPushButton::clicked, this, &NDeviceListItem::onAliasBtnClicked);

    // An expand button asked for before building is made now, with the visibility and arrow that
    // were stored.
    if (m_expandMade)
        makeExpandButton();
    applyButtons();
    // updatePicture returns early for a set, unchanged path; clearing the flag first makes it put
    // the stored picture on the new label.
    if (m_pictureSet) {
        m_pictureSet = false;
        updatePicture();
    }
    // Parts added to a shown row would otherwise wait for a queued show; placed at once, they
    // are painted with the row in the same pass.
    if (isVisible()) {
        m_pictureLabel->show();
        m_nameLabel->show();
        m_addressLabel->show();
        m_rowLayout->activate();
    }
}

void NDeviceListItem::applyButtons()
{
    if (!m_built)
        return;
    m_aliasButton->setVisible(m_aliasShown);
    m_blinkButton->setVisible(m_blinkShown);
    m_connectedButton->setVisible(m_connectedShown);
    m_lostButton->setVisible(m_lostShown);
}

void NDeviceListItem::setDeviceInfo(const QMap<QString, QString> &info)
{
    m_info = info;
    // An offline report hides alias and blink. In mode 0 alias is shown, and blink is shown for
    // the local group or for a network device that reports blink support. Other modes leave both
    // flags as they were.
    if (m_info.contains(QStringLiteral("offLine"))) {
        m_aliasShown = false;
        m_blinkShown = false;
    } else if (m_mode == 0) {
        m_aliasShown = true;
        if (m_groupId == QLatin1String("ID_DEVGROUP_LOCAL")
            || (m_groupId == QLatin1String("ID_DEVGROUP_NETWORK")
                && m_info.value(QStringLiteral("Supp Blink Notify")) == QLatin1String("1")))
            m_blinkShown = true;
    }
    // Before the parts exist this does nothing; buildContent applies the style then.
    updateStyle();

    auto name = m_info.constFind(QStringLiteral("Product Name"));
    // A report without a product name keeps the previous name.
    if (name != m_info.constEnd()) {
        m_nameText = *name;
        if (m_built)
            m_nameLabel->setText(m_nameText);
    }

    // A non-empty P Alias wins and is copied into L Alias. A P Alias that is present but empty
    // falls back to the serial number. Without a P Alias, a non-empty L Alias wins, else the
    // serial number.
    if (m_info.contains(QStringLiteral("Serial Number"))) {
        QString text = m_info.value(QStringLiteral("Serial Number"));
        auto deviceAlias = m_info.constFind(QStringLiteral("P Alias"));
        if (deviceAlias != m_info.constEnd()) {
            if (!deviceAlias->isEmpty()) {
                text = *deviceAlias;
                m_info.insert(QStringLiteral("L Alias"), text);
            }
        } else {
            const QString localAlias = m_info.value(QStringLiteral("L Alias"));
            if (!localAlias.isEmpty())
                text = localAlias;
        }
        showAddressLine(text);
    }

    updatePicture();
    // The connected and lost marks follow each report, shown only for the value "1".
    m_connectedShown = m_info.value(QStringLiteral("Is Connected To Configtool")) == QLatin1String("1");
    m_lostShown = m_info.value(QStringLiteral("Device Lost")) == QLatin1String("1");
    applyButtons();
    update();
}

void NDeviceListItem::updatePicture()
{
    const QString path = ZDDeviceConfigs::instance()->devicePicture(m_info.value(QStringLiteral("Product Name")),
                                                                    m_info.value(QStringLiteral("PRNQRY")));
    // Group masters (Gr En "1", Gr Role "1") get the badged picture.
    const bool badged = m_info.value(QStringLiteral("Gr En")) == QLatin1String("1")
                        && m_info.value(QStringLiteral("Gr Role")) == QLatin1String("1");
    // Every report of every device lands here: loading and scaling the file each time would
    // make a busy network cost a disk read per reply.
    if (m_pictureSet && path == m_picturePath && badged == m_pictureBadged)
        return;
    m_picturePath = path;
    m_pictureBadged = badged;
    m_pictureSet = true;
    // Before the parts exist, only the wanted picture is remembered.
    if (!m_built)
        return;
    // Cleared first, so a picture that fails to load leaves the label empty instead of showing the
    // old one.
    m_pictureLabel->clear();
    const QPixmap pixmap = devicePixmap(m_pictureLabel, path, badged);
    if (!pixmap.isNull())
        m_pictureLabel->setPixmap(pixmap);
}

void NDeviceListItem::showAddressLine(QString text)
{
    auto ip = m_info.constFind(QStringLiteral("Ip Address"));
    if (ip != m_info.constEnd())
        text = QStringLiteral("%1(%2)").arg(text, *ip);
    m_addressText = text;
    if (m_built)
        m_addressLabel->setText(text);
}

void NDeviceListItem::setAlias(const QString &alias)
{
    m_info.insert(QStringLiteral("L Alias"), alias);
    // P Alias is overwritten only when present and the new alias is not empty; an empty alias
    // shows the serial number.
    if (m_info.contains(QStringLiteral("P Alias")) && !alias.isEmpty())
        m_info.insert(QStringLiteral("P Alias"), alias);
    showAddressLine(alias.isEmpty() ? m_info.value(QStringLiteral("Serial Number")) : alias);
}

void NDeviceListItem::setSelected(bool selected, const QString &deviceId)
{
    NBaseDeviceListItem::setSelected(selected, deviceId);
    updateStyle();
}

bool NDeviceListItem::applyFilter(const QString &text)
{
    m_filterText = text;
    if (text.isEmpty()) {
        m_matched = true;
    } else {
        const QString localAlias = m_info.value(QStringLiteral("L Alias"));
        // The serial number is searched only while there is no local alias, so a row with an alias
        // no longer matches on its serial.
        m_matched = containsText(m_info, QStringLiteral("Product Name"), text)
                    || containsText(m_info, QStringLiteral("L Alias"), text)
                    || (localAlias.isEmpty() && containsText(m_info, QStringLiteral("Serial Number"), text))
                    || containsText(m_info, QStringLiteral("Ip Address"), text);
    }
    // The row hides itself on a miss; the result lets the caller count matches.
    setVisible(m_matched);
    return m_matched;
}

void NDeviceListItem::updateStyle()
{
    // Selected takes precedence over hovered, and hovered over normal.
    const QString &wanted = m_selected ? kSelectedStyle : m_hovered ? kHoverStyle : kNormalStyle;
    // Comparing with the sheet in place avoids parsing and polishing the same sheet again on each
    // report or hover.
    if (!m_built || wanted == m_currentStyle)
        return;
    m_currentStyle = wanted;
    setStyleSheet(wanted);
    update();
}

void NDeviceListItem::enterEvent(QEvent *event)
{
    NBaseDeviceListItem::enterEvent(event);
    m_hovered = true;
    updateStyle();
}

void NDeviceListItem::leaveEvent(QEvent *event)
{
    NBaseDeviceListItem::leaveEvent(event);
    m_hovered = false;
    updateStyle();
}

void NDeviceListItem::paintEvent(QPaintEvent *event)
{
    // Normally made when the row came into view; a row painted first makes its parts here.
    buildContent();
    NBaseDeviceListItem::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    // The fill colour follows the same precedence as the style sheet: selected, then hovered, then
    // normal.
    painter.setBrush(m_selected ? m_selectedColor : m_hovered ? m_hoverColor : m_normalColor);
    // The rounded fill is inset 10 pixels at the sides and 2 at the top and bottom; the line below
    // runs the full width at the bottom edge.
    painter.drawRoundedRect(QRectF(10, 2, width() - 20, height() - 4), 6, 6);
    painter.setPen(QPen(QColor(12, 52, 132), 0.1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(QPointF(0, height()), QPointF(width(), height()));
}

void NDeviceListItem::contextMenuEvent(QContextMenuEvent *event)
{
    // Swallowed: the event stays accepted and no parent menu opens over a row.
    Q_UNUSED(event)
}

void NDeviceListItem::onAddGroupBtnClicked()
{
    // The receiver gets its own copy of the row's device info.
    emit addDevToNetGroup(QMap<QString, QString>(m_info));
}

void NDeviceListItem::onblinkBtnClicked()
{
    // The blink request reaches the panel through direct connections and may wait in a nested
    // event loop, in which a refresh can delete this row.
    QPointer<QPushButton> button(m_blinkButton);
    // The button stays disabled while the slots run, and is enabled again only if it still exists
    // afterwards.
    button->setEnabled(false);
    emit deviceBlink(objectName(), m_info);
    if (button)
        button->setEnabled(true);
}

void NDeviceListItem::onAliasBtnClicked()
{
    // The device is named by the row's object name.
    emit editAlias(objectName());
}

void NDeviceListItem::showExpandButton()
{
    // The request is stored, so buildContent makes the button later when the parts do not exist
    // yet.
    m_expandShown = true;
    m_expandMade = true;
    if (!m_built)
        return;
    if (m_expandButton)
        m_expandButton->show();
    else
        makeExpandButton();
}

void NDeviceListItem::makeExpandButton()
{
    m_expandButton = new QPushButton(this);
    m_expandButton->setCursor(Qt::PointingHandCursor);
    m_expandButton->setFixedWidth(24);
    m_expandButton->setIcon(QIcon(m_expandArrowUp ? QStringLiteral(":/res/icon/arrow_up_normal.png")
                                                  : QStringLiteral(":/res/icon/arrow_down_normal.png")));
    m_expandButton->setVisible(m_expandShown);
    // Inserted at index 0, ahead of the leading spacing, so the button sits left of the picture.
    m_rowLayout->insertWidget(0, m_expandButton);
    connect(m_expandButton, &QPushButton::clicked, this, &NDeviceListItem::expandClicked);
}

void NDeviceListItem::hideExpandButton()
{
    m_expandShown = false;
    if (m_expandButton)
        m_expandButton->hide();
}

void NDeviceListItem::setExpandArrowUp(bool up)
{
    // Before the button exists only the wanted arrow is stored; makeExpandButton reads it.
    m_expandArrowUp = up;
    if (m_expandButton)
        m_expandButton->setIcon(QIcon(up ? QStringLiteral(":/res/icon/arrow_up_normal.png")
                                         : QStringLiteral(":/res/icon/arrow_down_normal.png")));
}

void NDeviceListItem::makeHandheldRow()
{
    m_handheld = true;
    // The flags are cleared, so a later applyButtons keeps these buttons hidden until a report
    // sets them again.
    m_aliasShown = m_blinkShown = m_lostShown = m_connectedShown = false;
    if (!m_built)
        return;
    m_rowLayout->setContentsMargins(48, 1, 16, 1);
    // The add-to-group button is hidden here too, although applyButtons does not manage it.
    for (QPushButton *button : {m_aliasButton, m_blinkButton, m_lostButton, m_connectedButton, m_addGroupButton})
        button->hide();
}
