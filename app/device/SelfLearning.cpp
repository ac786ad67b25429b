#include "device/SelfLearning.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDButtonControls.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/MainFrameHandle.h"

int runSelfLearning(const QPointer<ZDDeviceConnector> &connector, const QPointer<ZDDeviceCommand> &model,
                    const QString &itemId)
{
    showWaitingDlg(translateText(QStringLiteral("#IDS_SelfLearning")));
    const int previousTimeout = connector ? connector->setTimeOut_7E01(ZDButton::kLearningTimeoutMs) : -1;
    EDataResult result = DataResult_NAK;
    if (model) {
        QByteArray reply;
        result = model->sendCmd(Protocol_7E01, QLatin1Char('@') + itemId, reply, QByteArray(), nullptr,
                                ZDButton::kLearningSendTimeoutMs);
    }
    // The device learnt for a while in a nested event loop: the panel, the connection and the
    // model may be gone now.
    if (connector)
        connector->setTimeOut_7E01(previousTimeout);
    if (result == DataResult_ACK) {
        if (model)
            model->syncSettingsEx(true, false); // reports the settings the learning changed
        closeWaitingDlg();
    } else {
        closeWaitingDlg();
        showToast(translateText(QStringLiteral("#IDS_SelfLearning_Failed")), 3000, 12, -1, -1);
    }
    return result;
}
