/*
 * Edits one device's alias along two paths, chosen by whether the kept map holds "P Alias". A
 * device-held alias goes out through the kit's changeDeviceAlias. The dialog then stays open,
 * locked and showing a waiting display, until deviceAliasChanged arrives for the same serial and
 * MAC or the single-shot timer fires. A local alias is only checked against other devices'
 * aliases, then accepted. setDeviceInfo must run before OK, since both paths read the kept map.
 */
#include "DeviceAliasEditDlg.h"

#include "ZDDeviceInfoKeys.h"
#include "ZDDeviceKit.h"
#include "base/ZDDeviceAlias.h"
#include "base/ZDI18nUtil.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

const QString kDeviceAlias = QStringLiteral("P Alias");
const QString kLocalAlias = QStringLiteral("L Alias");
constexpr QLatin1String kSerial = ZDDeviceInfoKey::SerialNumber;
constexpr QLatin1String kMac = ZDDeviceInfoKey::MacAddress;

// The editor refuses longer input, so no alias reaching either path exceeds 18 characters.
constexpr int kAliasMaxLength = 18;
constexpr int kReplyWaitMs = 20000;

} // namespace

DeviceAliasEditDlg::DeviceAliasEditDlg()
    : NDialogEx(nullptr)
{
    initFrame();
    setFixedSize(300, 200);
    setTitle(translateText(QStringLiteral("#IDS_DeviceAlias")));

    auto *layout = new QHBoxLayout(contentWidget);
    layout->setSpacing(20);
    layout->setContentsMargins(12, 6, 12, 0);
    auto *label = new QLabel(translateText(QStringLiteral("#IDS_DeviceAlias")), contentWidget);
    layout->addWidget(label);
    m_aliasEditor = new QLineEdit(contentWidget);
    m_aliasEditor->setObjectName(QStringLiteral("aliasEditor"));
    m_aliasEditor->setMaxLength(kAliasMaxLength);
    layout->addWidget(m_aliasEditor);

    setButtonBox(true, true);

    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(kReplyWaitMs);
    connect(&m_replyTimer, &QTimer::timeout, this, &DeviceAliasEditDlg::onReplyTimeout);
    // Every alias change the kit reports reaches this dialog; OnDeviceAliasChanged drops those of
    // other devices.
    connect(ZDDeviceKit::Instance(), &ZDDeviceKit::deviceAliasChanged, this, &DeviceAliasEditDlg::OnDeviceAliasChanged);
}

DeviceAliasEditDlg::~DeviceAliasEditDlg()
{
    // Ends a waiting display started by onConfirm when the dialog goes away before an answer or
    // time-out.
    closeWaitingDlg();
}

void DeviceAliasEditDlg::setDeviceInfo(const ZDDeviceInfoMap &info)
{
    m_info = info;
    QString shown;
    // A present "P Alias" wins even when empty; with neither key the editor starts empty.
    if (info.contains(kDeviceAlias))
        shown = info.value(kDeviceAlias);
    else if (info.contains(kLocalAlias))
        shown = info.value(kLocalAlias);
    // The device request is a run of "key=value;" items without escaping, so a device-held alias
    // cannot carry these two characters; a local alias is stored as JSON and keeps them.
    if (isDeviceHeld()) {
        static const QRegularExpression noSeparators(QStringLiteral("^[^;=]*$"));
        m_aliasEditor->setValidator(new QRegularExpressionValidator(noSeparators, m_aliasEditor));
    } else {
        // A validator left by an earlier call for a device-held alias must not restrict a local
        // one.
        m_aliasEditor->setValidator(nullptr);
    }
    m_aliasEditor->setText(shown);
}

QString DeviceAliasEditDlg::aliasText() const
{
    return m_aliasEditor->text();
}

bool DeviceAliasEditDlg::isDeviceHeld() const
{
    return m_info.contains(kDeviceAlias);
}

void DeviceAliasEditDlg::setWaiting(bool waiting)
{
    m_aliasEditor->setEnabled(!waiting);
    if (QAbstractButton *ok = okButton())
        ok->setEnabled(!waiting);
}

bool DeviceAliasEditDlg::onConfirm()
{
    const QString alias = aliasText();
    if (isDeviceHeld()) {
        // The new alias travels under the local-alias key, and m_info keeps it afterwards even
        // when sending fails.
        m_info.insert(kLocalAlias, alias);
        const int result = ZDDeviceKit::Instance()->changeDeviceAlias(m_info);
        qDebug() << "DeviceAliasEditDlg::onConfirm..." << m_info.value(kSerial) << alias << result;
        // Zero means the request went out; only then is an answer awaited.
        if (result == 0) {
            showWaitingDlg(translateText(QStringLiteral("#IDS_DeviceAliasChanging")));
            m_replyTimer.start();
            setWaiting(true);
        } else {
            // Not sent (no discovery running, or a value the request cannot carry): say so
            // rather than leave OK looking dead.
            ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_SetNetworkFail_Tips")), 3000, 12);
        }
        // The device path never accepts here; acceptance comes only from OnDeviceAliasChanged.
        return false;
    }
    // An empty alias skips the check, so clearing a local alias is always allowed.
    if (!alias.isEmpty() && ZDDeviceAlias::instance()->isAliasTaken(m_info.value(kSerial), alias)) {
        ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_AliasIsExist_Tips")), 3000, 12);
        return false;
    }
    return true;
}

void DeviceAliasEditDlg::OnDeviceAliasChanged(QString device_sn, QString device_mac, int result)
{
    // Both serial and MAC must match, so another device's broadcast answer is ignored.
    if (device_sn != m_info.value(kSerial) || device_mac != m_info.value(kMac))
        return;
    qDebug() << "DeviceAliasEditDlg::OnDeviceAliasChanged..." << device_sn << device_mac << result;
    closeWaitingDlg();
    m_replyTimer.stop();
    setWaiting(false);
    // Accepts whatever result the device reports; the result is only logged.
    accept();
}

void DeviceAliasEditDlg::onReplyTimeout()
{
    qDebug() << "DeviceAliasEditDlg::onReplyTimeout..." << m_info.value(kSerial);
    closeWaitingDlg();
    ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_SetNetworkFail_Tips")), 3000, 12);
    m_replyTimer.stop();
    // The dialog stays open with editor and OK enabled again, so the user can retry or cancel.
    setWaiting(false);
}
