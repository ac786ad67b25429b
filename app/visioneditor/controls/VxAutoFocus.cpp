/*
 * A property control for a focus position: a spin box and, when a device is being edited, a button
 * opening a modal focus dialog. The dialog grabs camera images and runs automatic or click-point
 * focusing by sending commands and polling until the camera reports completion. It then emits the
 * position, which the control writes into the spin box and reports once. Every device exchange is
 * a blocking call on the GUI thread, so after each one the dialog checks a guarded pointer to
 * itself before touching members. Point focus takes two steps: start turns on click mode, and a
 * click on the image runs the focus.
 */
#include "visioneditor/controls/VxAutoFocus.h"

#include "base/JsonHelpers.h"
#include "base/NamedFieldBlock.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDControlHelpers.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "widgets/ImageClipLabel.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/SpinSlider.h"
#include "widgets/StyleConstants.h"
#include "widgets/WaittingWidget.h"

#include <QCheckBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

// Registers the control under the name "VxAutoFocus", the control type a property item uses to get
// this widget.
ZD_REGISTER_CONTROL("VxAutoFocus", ZDVxAutoFocus, "");

namespace {

// Each command waits up to 60000 ms for its reply; between status polls the loop sleeps 25 ms.
constexpr int kCommandTimeoutMs = 60000;
constexpr int kPollSleepMs = 25;

QString focusText(const char *key)
{
    return translateText(QString::fromLatin1(key));
}

// A decimal integer and nothing else; a device reply such as "x" or "" is no position.
bool readInt(const QByteArray &text, int *value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}

// Logs the first and last 30 bytes in hex, so large image replies stay short in the log.
QByteArray headTail(const QByteArray &data)
{
    return data.left(30).toHex() + "..." + data.right(30).toHex();
}

} // namespace

// --- ZDVxAutoFocus -------------------------------------------------------------------------------

void ZDVxAutoFocus::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // An empty value leaves the spin box as it is, while a non-numeric text such as "abc" sets 0.
    if (m_spinBox && zdcontrols::hasText(v))
        m_spinBox->setValue(v.toString().toInt());
}

QVariant ZDVxAutoFocus::value()
{
    // The value is a decimal string, such as "120", and is invalid only before createWidget.
    return m_spinBox ? QVariant(QString::number(m_spinBox->value())) : QVariant();
}

bool ZDVxAutoFocus::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    m_container->setMinimumWidth(200);
    m_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);

    m_spinBox = new SpinBoxEx(m_container);
    m_spinBox->clear();
    applyWidthLimits(m_spinBox, 100, 0);
    applyHeightLimits(m_spinBox, 0, 28);
    layout->addWidget(m_spinBox);

    // Minimum, Maximum and Step attributes come first; a limit text below, when present, overrides
    // the range they set.
    zdcontrols::forEachAttribute(m_item, [this](const QString &name, const QString &text) {
        if (zdcontrols::named(name, "Minimum"))
            m_spinBox->setMinimum(text.toInt());
        else if (zdcontrols::named(name, "Maximum"))
            m_spinBox->setMaximum(text.toInt());
        else if (zdcontrols::named(name, "Step"))
            m_spinBox->setSingleStep(text.toInt());
    });
    // For example "0-1000_x" reads 0..1000 from the part before "_", and "0|1000" does not split
    // on "-" into two parts, so it falls back to the "|" form.
    if (!m_item->limit.isEmpty()) {
        // A negative bound such as "-10-10" splits into more than two parts and is not read.
        QStringList parts = m_item->limit.section(QLatin1Char('_'), 0, 0).split(QLatin1Char('-'));
        if (parts.size() != 2)
            parts = m_item->limit.split(QLatin1Char('|'));
        if (parts.size() == 2) {
            m_spinBox->setMinimum(parts.at(0).toInt());
            m_spinBox->setMaximum(parts.at(1).toInt());
        }
    }

    // Without a device being edited there is no focus button, and the control is a plain spin box.
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    if (device) {
        m_button = new QPushButton(focusText("#IDS_AutoFocus"), m_container);
        m_button->setCursor(Qt::PointingHandCursor);
        m_button->setStyleSheet(PrimaryButtonStyle);
        applyWidthLimits(m_button, 80, 0);
        applyHeightLimits(m_button, 0, 28);
        layout->addWidget(m_button);
        // The device pointer is captured by value, so each click uses the device that was current
        // when the widget was built. A new dialog is built per click and released only after its
        // modal run ends.
        connect(m_button, &QPushButton::clicked, this, [this, device] {
            auto *dialog = new AutoFocusDlg;
            connect(dialog, &AutoFocusDlg::valueChanged, this, &ZDVxAutoFocus::onFocusValue);
            dialog->setDevice(device);
            dialog->exec();
            dialog->deleteLater();
        });
    }

    // The initial value is set before the valueChanged connection exists, so building the widget
    // reports no change.
    setWidgetValue(m_item->value);
    connect(m_spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int) {
        notifyValueChanged(true);
        m_spinBox->setFocus();
    });
    return ZDControlBase::createWidget(parent);
}

void ZDVxAutoFocus::onFocusValue(int value)
{
    // A negative position is ignored.
    if (value < 0 || !m_spinBox)
        return;
    // Blocking the spin box keeps its own valueChanged handler from firing, so the change is
    // reported once and focus is not moved.
    const QSignalBlocker blocker(m_spinBox);
    m_spinBox->setValue(value);
    notifyValueChanged(true);
}

// --- AutoFocusDlg --------------------------------------------------------------------------------

AutoFocusDlg::AutoFocusDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    // The frame's popup flag is cleared so the dialog behaves as a normal modal dialog.
    setWindowFlags((windowFlags() & ~Qt::Popup) | Qt::Dialog);
    setFixedSize(1012, 694);
    setTitle(focusText("#IDS_AutoFocus"));
    buildForm();
    // The on_<name>_clicked slots bind to the buttons by object name, so this must run after
    // buildForm has created and named them.
    QMetaObject::connectSlotsByName(this);
    // The image button shows the waiting overlay, unlike the silent refreshes during focusing.
    connect(findChild<QPushButton *>(QStringLiteral("btnGetImage")), &QPushButton::clicked, this,
            [this] { updateImage(true); });
}

AutoFocusDlg::~AutoFocusDlg() = default;

void AutoFocusDlg::buildForm()
{
    auto *column = new QVBoxLayout(contentWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_widgetTool = new QWidget(contentWidget);
    m_widgetTool->setObjectName(QStringLiteral("widgetTool"));
    m_widgetTool->setFixedHeight(40);
    m_widgetTool->setStyleSheet(PrimaryButtonStyle);
    auto *toolRow = new QHBoxLayout(m_widgetTool);
    toolRow->setContentsMargins(8, 4, 8, 4);

    m_widgetBtns = new QWidget(m_widgetTool);
    m_widgetBtns->setObjectName(QStringLiteral("widgetBtns"));
    auto *btnRow = new QHBoxLayout(m_widgetBtns);
    btnRow->setContentsMargins(0, 0, 0, 0);
    // Each button gets its object name from the same call, and those names are what
    // connectSlotsByName matches.
    auto button = [&](QWidget *owner, QHBoxLayout *row, const char *name, const char *key) {
        auto *b = new QPushButton(focusText(key), owner);
        b->setObjectName(QLatin1String(name));
        b->setMinimumWidth(70);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
        return b;
    };
    auto separator = [&] {
        auto *line = new QFrame(m_widgetBtns);
        line->setFrameShape(QFrame::VLine);
        btnRow->addWidget(line);
    };
    button(m_widgetBtns, btnRow, "btnGetImage", "#IDS_GetImage");
    separator();
    button(m_widgetBtns, btnRow, "btnAutoFocus", "#IDS_AutoFocus");
    button(m_widgetBtns, btnRow, "btnStartPointFocus", "#IDS_PointFocus_2");
    // Live images are on by default during focusing.
    m_chkPlayImage = new QCheckBox(focusText("#IDS_AutoFocus_PlayImage") + QLatin1Char(' '), m_widgetBtns);
    m_chkPlayImage->setObjectName(QStringLiteral("chkPlayImage"));
    m_chkPlayImage->setChecked(true);
    btnRow->addWidget(m_chkPlayImage);
    separator();
    auto *intervalLabel = new QLabel(focusText("#IDS_AutoFocus_PlayInterval"), m_widgetBtns);
    intervalLabel->setObjectName(QStringLiteral("label_2"));
    btnRow->addWidget(intervalLabel);
    m_sbPlayInterval = new SpinBoxEx(m_widgetBtns);
    m_sbPlayInterval->setObjectName(QStringLiteral("sbPlayInterval"));
    // The play interval is in milliseconds, 50 to 60000 and 100 by default; doFocus reads it once
    // when a run starts.
    m_sbPlayInterval->setRange(50, 60000);
    m_sbPlayInterval->setValue(100);
    m_sbPlayInterval->setStyleSheet(QStringLiteral("QSpinBox::up-button, QSpinBox::down-button {width:0px;}"));
    btnRow->addWidget(m_sbPlayInterval);
    // The interval can only be edited while live images are on.
    connect(m_chkPlayImage, &QCheckBox::clicked, this, [this](bool on) {
        m_sbPlayInterval->setEnabled(on);
        if (on)
            m_sbPlayInterval->setFocus();
    });
    toolRow->addWidget(m_widgetBtns);
    toolRow->addStretch();

    // This Cancel row replaces the button row while point focus waits for a click.
    m_widgetPointFocus = new QWidget(m_widgetTool);
    m_widgetPointFocus->setObjectName(QStringLiteral("widgetPointFocus"));
    auto *pointRow = new QHBoxLayout(m_widgetPointFocus);
    pointRow->setContentsMargins(0, 0, 0, 0);
    button(m_widgetPointFocus, pointRow, "btnStopPointFocus", "#IDS_Cancel");
    // The cancel row starts hidden, and only on_btnStartPointFocus_clicked shows it.
    m_widgetPointFocus->hide();
    toolRow->addWidget(m_widgetPointFocus);
    column->addWidget(m_widgetTool);

    m_widgetImageView = new QWidget(contentWidget);
    m_widgetImageView->setObjectName(QStringLiteral("widgetImageView"));
    m_widgetImageView->setAttribute(Qt::WA_StyledBackground);
    m_widgetImageView->setStyleSheet(QStringLiteral("#widgetImageView{background-color:black;}"));
    auto *imageLayout = new QVBoxLayout(m_widgetImageView);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    m_labImageView = new ImageClipLabel(m_widgetImageView);
    m_labImageView->setObjectName(QStringLiteral("labImageView"));
    imageLayout->addWidget(m_labImageView);
    column->addWidget(m_widgetImageView, 1);

    auto *status = new QWidget(contentWidget);
    status->setObjectName(QStringLiteral("widgetStatus"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(8, 4, 8, 4);
    m_labTips = new QLabel(focusText("#IDS_SelectFocus_Tips"), status);
    m_labTips->setObjectName(QStringLiteral("labTips"));
    statusRow->addWidget(m_labTips, 1);
    m_progressBar = new ProgressWidget(status);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->hide();
    statusRow->addWidget(m_progressBar);
    column->addWidget(status);
}

bool AutoFocusDlg::setDevice(QPointer<ZDDeviceConnector> device)
{
    if (!device)
        return false;
    m_device = device;
    return true;
}

bool AutoFocusDlg::onClose()
{
    qInfo() << "AutoFocusDlg::onClose...start...";
    // Closing is allowed only while the button row is enabled. It reads as disabled both while a
    // point is awaited and while a run has the whole tool row disabled.
    if (m_widgetBtns->isEnabled())
        return true;
    NMessageBox::showMessage(focusText("#IDS_Tips"), focusText("#IDS_Focusing_Tips"), focusText("#IDS_MessageBox_OK"), 350);
    return false;
}

bool AutoFocusDlg::accepted(const QString &code, const QByteArray &payload, QByteArray &reply)
{
    // The reply is cleared first, so a failed call never leaves an earlier reply behind.
    reply.clear();
    if (!m_device || !m_device->deviceCommand())
        return false;
    // Only an ACK counts as accepted; every other result and a missing command channel give false.
    return m_device->deviceCommand()->sendCmd(Protocol_7E01, code, reply, payload, nullptr, kCommandTimeoutMs)
        == DataResult_ACK;
}

QString AutoFocusDlg::doFocus(bool point, QPoint pt)
{
    if (!m_device || !m_device->deviceCommand())
        return QString();
    // The guard is checked after every device call below; once the dialog is gone, the method
    // returns at once without touching any member.
    const QPointer<AutoFocusDlg> self(this);
    QByteArray reply;
    // An accepted progress query decides once, for the whole run, whether the bar is shown and
    // polled.
    const bool progress = accepted(QStringLiteral("ATLQPR"), QByteArray(), reply);
    if (!self)
        return QString();
    if (progress)
        m_progressBar->show();

    // Point focus sends the coordinates as "<x>X<y>Y", for example "120X80Y", while automatic
    // focus sends "1".
    const bool started = point
        ? accepted(QStringLiteral("@FOCPOT"), QStringLiteral("%1X%2Y").arg(pt.x()).arg(pt.y()).toLatin1(), reply)
        : accepted(QStringLiteral("@FOCAUT"), QByteArrayLiteral("1"), reply);
    if (!self || !started)
        return QString();

    m_labTips->setText(focusText("#IDS_Focusing_InProgress"));
    const bool play = m_chkPlayImage->isChecked();
    const int interval = m_sbPlayInterval->value();
    QElapsedTimer runTimer, imageTimer;
    runTimer.start();
    imageTimer.start();
    // Each pass polls progress when available, then the focus status, then either refreshes the
    // image or sleeps, until the run time passes runLimitMs.
    do {
        int number = 0;
        if (progress) {
            const bool ok = accepted(QStringLiteral("ATLQPR"), QByteArray(), reply);
            if (!self)
                return QString();
            if (ok) {
                // A progress or status reply that is no decimal integer ends the loop, and the run
                // fails.
                if (!readInt(reply, &number))
                    break;
                m_progressBar->setValue(number);
                qInfo() << "AutoFocusDlg::doFocus()..." << number;
            }
        }
        // A status of 0 is the only value that ends the run with a result; any other number keeps
        // polling.
        const bool statusOk = accepted(QStringLiteral("FOCQAT"), QByteArrayLiteral("*"), reply);
        if (!self)
            return QString();
        if (statusOk) {
            if (!readInt(reply, &number))
                break;
            // On completion the image is refreshed once more, so the view shows the focused
            // picture before the position is read.
            if (number == 0) {
                updateImage(false);
                if (!self)
                    return QString();
                const bool posOk = accepted(QStringLiteral("@FOCPOS"), QByteArrayLiteral("*"), reply);
                if (!self || !posOk)
                    return QString();
                // A position that is no decimal integer would read as 0 and be taken as the
                // new focus; it fails the run instead.
                int position = 0;
                if (!readInt(reply, &position))
                    return QString();
                return QString::fromLatin1(reply.trimmed());
            }
        }
        // An image is fetched only after the interval has passed; a pass without one sleeps
        // instead, so the loop neither spins nor waits twice.
        if (play && imageTimer.elapsed() >= interval) {
            updateImage(false);
            if (!self)
                return QString();
            imageTimer.restart();
        } else {
            QThread::msleep(kPollSleepMs);
        }
    } while (runTimer.elapsed() <= runLimitMs);
    // Reaching the time limit, or an unreadable reply, returns empty, which the caller reports as
    // failure.
    return QString();
}

void AutoFocusDlg::runFocus(bool point, QPoint pt)
{
    const QPointer<AutoFocusDlg> self(this);
    m_labTips->setText(focusText("#IDS_Focusing_Start_Tips"));
    // Disabling the tool row also disables every button in it, which is what onClose reads as a
    // run in progress.
    m_widgetTool->setEnabled(false);
    const QString result = doFocus(point, pt);
    if (!self)
        return;
    QString message;
    if (!result.isEmpty()) {
        // The trimmed decimal reply is converted back to an int for the message argument and the
        // signal.
        const int v = result.toInt();
        message = focusText("#IDS_Focus_Success_Tips").arg(v);
        emit valueChanged(v);
    } else {
        message = focusText("#IDS_Focus_Failed_Tips");
    }
    if (!self)
        return;
    m_progressBar->hide();
    // The button row is re-enabled explicitly because point focus disabled it before the click.
    m_widgetBtns->setEnabled(true);
    m_widgetTool->setEnabled(true);
    m_labTips->setText(focusText("#IDS_SelectFocus_Tips"));
    NMessageBox::showMessage(focusText("#IDS_Tips"), message, focusText("#IDS_MessageBox_OK"), 350);
}

void AutoFocusDlg::on_btnAutoFocus_clicked()
{
    // The whole image: the camera takes the point form at the origin as "focus automatically".
    runFocus(true, QPoint(0, 0));
}

void AutoFocusDlg::on_btnStartPointFocus_clicked()
{
    // Old connections from the image label are dropped first, so repeated starts leave one click
    // connection.
    disconnect(m_labImageView, nullptr, this, nullptr);
    connect(m_labImageView, &ImageClipLabel::mouseClick, this, &AutoFocusDlg::onPointFocusClicked,
            Qt::UniqueConnection);
    const QPointer<AutoFocusDlg> self(this);
    // With no image shown yet, one is fetched with the overlay, so there is something to click on.
    if (m_labImageView->imageRect().isEmpty())
        updateImage(true);
    if (!self)
        return;
    // Click mode makes the label report clicks through mouseClick, which onPointFocusClicked turns
    // into a run.
    m_labImageView->setClickMode(true);
    m_widgetBtns->setEnabled(false);
    m_widgetPointFocus->show();
    m_labTips->setText(focusText("#IDS_PointFocus_Click_Tips"));
}

void AutoFocusDlg::onPointFocusClicked(QPoint pt)
{
    m_widgetPointFocus->hide();
    runFocus(true, pt);
}

void AutoFocusDlg::on_btnStopPointFocus_clicked()
{
    // Dropping the label's connections means a later click no longer starts a focus run.
    disconnect(m_labImageView, nullptr, this, nullptr);
    m_labImageView->setClickMode(false);
    m_widgetBtns->setEnabled(true);
    m_widgetPointFocus->hide();
    m_labTips->setText(focusText("#IDS_SelectFocus_Tips"));
}

void AutoFocusDlg::updateImage(bool waitting)
{
    if (!m_device)
        return;
    if (waitting) {
        // The overlay is created on first use and reused; it covers the dialog and the image area.
        if (!m_waiting) {
            m_waiting = new WaittingWidget(QStringLiteral("AutoFocusDlg"), this);
            m_waiting->setCoverWidgets(this, m_widgetImageView);
        }
        m_waiting->showWaiting(focusText("#IDS_GetImage_ing"));
    }
    const QPointer<AutoFocusDlg> self(this);
    QByteArray reply;
    // The request asks for a bmp image as compact JSON; the reply is a set of named fields, of
    // which only imgData is shown.
    const QByteArray payload = jsonToBytes(QJsonObject{{QStringLiteral("imgType"), QStringLiteral("bmp")}}, QJsonDocument::Compact);
    const EDataResult result =
        m_device->sendCmd(Protocol_7E07, QStringLiteral("RUNQTR"), reply, payload, nullptr, kCommandTimeoutMs);
    if (!self)
        return;
    if (result == DataResult_ACK) {
        qInfo() << "AutoFocusDlg::updateImage()..." << headTail(reply);
        // An accepted reply without imgData leaves the current image on screen.
        const QMap<QString, QByteArray> fields = parseNamedFields(reply);
        if (fields.contains(QStringLiteral("imgData"))) {
            if (fields.contains(QStringLiteral("imgType")))
                qInfo() << "AutoFocusDlg::updateImage()...imgType..." << fields.value(QStringLiteral("imgType"));
            const QByteArray image = fields.value(QStringLiteral("imgData"));
            qInfo() << "AutoFocusDlg::updateImage()...imgData..." << headTail(image);
            // An empty rectangle is passed with the image, so no clip region is set.
            m_labImageView->setImage(image, QRect());
        }
        if (waitting && m_waiting)
            m_waiting->close();
    } else {
        qInfo() << "AutoFocusDlg::updateImage()...RUNQTR fail!!!";
        if (waitting && m_waiting)
            m_waiting->close();
        // A failed grab is reported by a 3000 ms toast.
        showToast(focusText("#IDS_GetImage_Failed"), 3000, 12);
    }
}
