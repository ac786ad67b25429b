/*
 * Builds a fixed-size form holding an address editor and a port field preset to 36520. OK checks
 * both fields, then asks the device kit to add the device at that address. Two of the kit's
 * answers become a toast and keep the dialog open.
 */
#include "AddDeviceDlg.h"

#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"
#include "widgets/GuiHelpers.h"
#include "widgets/IpEditWidget.h"
#include "widgets/ToastLabel.h"

#include <QDebug>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The kit's answers to addDevice.
constexpr int kAddressKnown = -10;
// Any other answer from addDevice makes onConfirm return true.
constexpr int kNotReached = -1;

} // namespace

AddDeviceDlg::AddDeviceDlg(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    setFixedSize(400, 220);
    setTitle(translateText(QStringLiteral("#IDS_AddDevice")));
    contentWidget->setStyleSheet(QStringLiteral("QLineEdit{font-size:16px;}"));

    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(20);
    layout->setContentsMargins(10, 30, 10, 10);

    m_addressEditor = new IpEditWidget(contentWidget);
    m_addressEditor->setObjectName(QStringLiteral("addressEditor"));
    m_addressEditor->setFieldHeight(30);
    layout->addWidget(createFormRow(translateText(QStringLiteral("#IDS_IPAddress")), m_addressEditor, 80));

    m_portEditor = new QLineEdit(QStringLiteral("36520"), contentWidget);
    m_portEditor->setObjectName(QStringLiteral("portEditor"));
    m_portEditor->setFixedSize(65, 30);
    m_portEditor->setAlignment(Qt::AlignCenter);
    // 0 to 65535 without leading zeros; OK refuses 0.
    m_portEditor->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^([0-9]|[1-9]\\d|[1-9]\\d{2}|[1-9]\\d{3}|[1-5]\\d{4}|6[0-4]\\d{3}|65[0-4]"
                                          "\\d{2}|655[0-2]\\d|6553[0-5])$")),
        m_portEditor));
    layout->addWidget(createFormRow(translateText(QStringLiteral("#IDS_Port")), m_portEditor, 80));
    layout->addStretch(1);

    setButtonBox(true, true);
    m_addressEditor->setFocus();
}

AddDeviceDlg::~AddDeviceDlg()
{
    qDebug() << "AddDeviceDlg::~AddDeviceDlg()...";
}

// Shows the translated text for 3000 ms; callers then return false.
void AddDeviceDlg::refuse(const char *textKey)
{
    ToastLabel::showToast(this, translateText(QLatin1String(textKey)), 3000, 12);
}

bool AddDeviceDlg::onConfirm()
{
    // The address is checked before the port, so a toast names only the first problem.
    if (!m_addressEditor->isComplete()) {
        refuse("#IDS_InvalidIP_Tips");
        return false;
    }
    // The validator admits only 0 to 65535 without leading zeros, so this check only has to reject
    // 0 and the empty field.
    const int port = m_portEditor->text().toInt(); // empty reads as 0
    if (port < 1 || port > 65535) {
        refuse("#IDS_InvalidPort_Tips");
        return false;
    }
    // Blocks while the kit tries the address. The port is passed as its text, which is already
    // known to be 1 to 65535.
    const int result = ZDDeviceKit::Instance()->addDevice(m_addressEditor->text(), m_portEditor->text());
    qDebug() << "AddDeviceDlg::onConfirm..." << m_addressEditor->text() << m_portEditor->text() << result;
    if (result == kAddressKnown) {
        refuse("#IDS_DeviceExist_Tips");
        return false;
    }
    if (result == kNotReached) {
        refuse("#IDS_DeviceUnconnect");
        return false;
    }
    return true;
}
