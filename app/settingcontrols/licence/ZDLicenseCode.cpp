/*
 * Holds the driver-licence element tables, turns a selection of entries plus two options into the
 * DLPSET value text and back, and shows that selection in a list under two check boxes.
 * buildFieldTables fills three vectors of LicenseFieldEntry once. The selection, the list items
 * and LicenseCodeInfoDlg all keep raw pointers into those vectors, so the vectors must not be
 * resized afterwards. setWidgetValue parses an incoming value into m_selection and the two flags.
 * The check boxes and the dialog edit that state, and updateValue recomposes m_value from it and
 * reports the change. clearOnDevice talks to the edited device directly and then resets all local
 * state to the value it reads back.
 */
#include "ZDLicenseCode.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ModalGuard.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// First element list. Each text starts with its three-letter identifier in parentheses, which
// licenseIdOf extracts for numbering. buildFieldTables marks these entries as kind 0.
const char *const kLicenseFirst[] = {
    "(DAC)Customer First Name", "(DAD)Customer Middle Name(s)", "(DAG)Address \u2013 Street1",
    "(DAH)Address \u2013 Street2", "(DAI)Address \u2013 City", "(DAJ)Address \u2013 Jurisdiction Code",
    "(DAK)Address \u2013 Postal Code", "(DAQ)Customer ID Number", "(DAU)Physical Description \u2013 Height",
    "(DAW)Weight (pounds)", "(DAY)Physical Description \u2013 Eye Color", "(DAZ)Hair color",
    "(DBA)Document Expiration Date", "(DBB)Date of Birth", "(DBC)Physical Description \u2013 Sex",
    "(DBD)Document Issue Date", "(DBG)Alias / AKA Given Name", "(DCA)Jurisdiction-specific vehicle class",
    "(DCB)Jurisdiction-specific restriction codes", "(DCD)Jurisdiction-specific endorsement codes",
    "(DCE)Physical Description \u2013 Weight Range", "(DCF)Document Discriminator", "(DCG)Country Identification",
    "(DCJ)Audit information", "(DCK)Inventory control number", "(DCS)Customer Family Name", "(DCU)Name Suffix",
    "(DDA)Compliance Type", "(DDB)Card Revision Date", "(DDC)HAZMAT Endorsement Expiration Date",
    "(DDD)Limited Duration Document Indicator", "(DDE)Family name truncation", "(DDF)First name truncation",
    "(DDG)Middle name truncation"};

// Second element list, kind 1. Its identifiers are sorted together with the first list's, so the
// codes of the two lists interleave.
const char *const kLicenseSecond[] = {
    "(DAA)Driver License Name", "(DAB)Driver Last Name", "(DAE)Driver Name Suffix",
    "(DAL)Driver Residence Street Address 1", "(DAM)Driver Residence Street Address 2", "(DAN)Driver Residence City",
    "(DAO)Driver Residence Jurisdiction Code", "(DAP)Driver Residence Postal Code",
    "(DAR)Driver License Classification Code", "(DAS)Driver License Restriction Code",
    "(DAT)Driver License Endorsements Code", "(DAV)Height (CM)", "(DBE)Issue Timestamp", "(DBF)Number of Duplicates",
    "(DBH)Organ Donor", "(DBI)Non-Resident Indicator", "(DBJ)Unique Customer Identifier",
    "(DBK)Social Security Number", "(DCH)Federal Commercial Vehicle Codes", "(DCT)Customer Given Names"};

// Labels for character codes 0 to 32, indexed by code and used only for separator labels. It has
// exactly 33 entries, which matches the i <= 0x20 branch in buildFieldTables.
const char *const kLicenseControlNames[] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "S0",  "SI", "DLE",
    "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SPACE"};

// Code of the alphabetically first identifier. The 54 identifiers get consecutive codes from here,
// 5 to 58.
constexpr quint8 kLicenseFirstCode = 5;
// Group markers that parseValue recognises. compose writes only kMarkAdvanced, kMarkExtract and
// kMarkSeparator; the two skip markers are only consumed when reading.
constexpr quint8 kMarkSkip8 = 0x5B;
constexpr quint8 kMarkSkipCounted = 0x5C;
constexpr quint8 kMarkAdvanced = 0x5D;
constexpr quint8 kMarkExtract = 0x5E;
constexpr quint8 kMarkSeparator = 0x5A;
const QString kLicenseCmd = QStringLiteral("DLPSET");

// Copies at most 127 bytes so the last byte of the buffer stays the terminator. The memset first
// clears any bytes left by a previous, longer text.
void setEntry(LicenseFieldEntry &e, int kind, const QByteArray &text, quint8 code)
{
    e.kind = kind;
    std::memset(e.text, 0, sizeof e.text);
    std::memcpy(e.text, text.constData(), size_t(qMin(text.size(), int(sizeof e.text) - 1)));
    e.code = code;
}

// The identifier between the parentheses.
QByteArray licenseIdOf(const char *text)
{
    const QByteArray t(text);
    // Example: for "(DAC)Customer First Name", indexOf(')') is 4, so mid(1, 3) gives "DAC".
    return t.mid(1, t.indexOf(')') - 1);
}

// A character that is neither a digit nor a letter counts as 0.
int hexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    return 0;
}

// Returns null when no device is being edited. Every device access in this file goes through this
// function and checks for null.
QPointer<ZDDeviceCommand> editedCommand()
{
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    return device ? device->deviceCommand() : QPointer<ZDDeviceCommand>();
}

} // namespace

ZDLicenseCode::ZDLicenseCode(QObject *parent)
    : ZDControlBase(parent)
{
}

ZDLicenseCode::~ZDLicenseCode() = default;

void ZDLicenseCode::buildFieldTables()
{
    if (!m_first.isEmpty())
        return; // entries are pointed to by the selection: built once
    // Codes come from each identifier's position among all 54 identifiers sorted together. "DAA"
    // sorts first and gets 5, and "DAB" gets 6, so "DAC", the first entry of the first list, gets
    // 7.
    QList<QByteArray> ids;
    for (const char *t : kLicenseFirst)
        ids << licenseIdOf(t);
    for (const char *t : kLicenseSecond)
        ids << licenseIdOf(t);
    std::sort(ids.begin(), ids.end());
    // indexOf finds every identifier here, because each one looked up was added to ids above.
    auto codeOf = [&ids](const char *t) { return quint8(kLicenseFirstCode + ids.indexOf(licenseIdOf(t))); };

    m_first.resize(int(std::size(kLicenseFirst)));
    for (int i = 0; i < m_first.size(); ++i)
        setEntry(m_first[i], 0, kLicenseFirst[i], codeOf(kLicenseFirst[i]));
    m_second.resize(int(std::size(kLicenseSecond)));
    for (int i = 0; i < m_second.size(); ++i)
        setEntry(m_second[i], 1, kLicenseSecond[i], codeOf(kLicenseSecond[i]));
    // Builds one separator per byte value, with a code equal to that byte. This lets parseValue
    // index m_separators directly with the byte that follows kMarkSeparator.
    m_separators.resize(256);
    // Label examples: 0x0D gives "[0D CR]", 0x41 gives "[41  A]" and 0x80 gives "[80   ]".
    for (int i = 0; i < 256; ++i) {
        char text[32] = {};
        if (i <= 0x20)
            std::snprintf(text, sizeof text, "[%02X %s]", i, kLicenseControlNames[i]);
        else if (i <= 0x7E)
            std::snprintf(text, sizeof text, "[%2x  %c]", i, char(i));
        else
            std::snprintf(text, sizeof text, "[%2x   ]", i);
        setEntry(m_separators[i], 2, text, quint8(i));
    }
}

// Searches the two element lists only. Separator codes overlap element codes, so separators are
// told apart by kMarkSeparator instead. Returns null for a code no element has.
LicenseFieldEntry *ZDLicenseCode::elementOf(quint8 code)
{
    for (LicenseFieldEntry &e : m_first)
        if (e.code == code)
            return &e;
    for (LicenseFieldEntry &e : m_second)
        if (e.code == code)
            return &e;
    return nullptr;
}

// Writes the two option pairs first, then one byte per element or two bytes per separator. It then
// renders the flag digit, the three-digit byte count and the lower-case hex. Example: the "DAC"
// element (code 7) and the CR separator, with both options clear, give bytes 5D 00 5E 00 07 5A 0D,
// so the text is "0007" followed by "5d005e00075a0d".
QString ZDLicenseCode::compose(const QList<LicenseFieldEntry *> &selection, bool advanced, bool extract)
{
    QByteArray bytes;
    bytes.append(char(kMarkAdvanced)).append(char(advanced ? 1 : 0));
    bytes.append(char(kMarkExtract)).append(char(extract ? 1 : 0));
    for (const LicenseFieldEntry *e : selection) {
        // Null entries are skipped and add nothing to the byte count.
        if (!e)
            continue;
        if (e->kind == 2)
            bytes.append(char(kMarkSeparator));
        bytes.append(char(e->code));
    }
    // The count is zero-padded to three digits. For example, emptyComposition gives
    // "00045d005e00".
    return QStringLiteral("%1%2%3")
        .arg(advanced ? QLatin1Char('1') : QLatin1Char('0'))
        .arg(bytes.size(), 3, 10, QLatin1Char('0'))
        .arg(QString::fromLatin1(bytes.toHex()));
}

// Clears the selection but not the two flags, so a value without option groups keeps the earlier
// flags. setWidgetValue resets the flags beforehand.
void ZDLicenseCode::parseValue(const QString &text)
{
    m_selection.clear();
    // The tables must exist before any pointer into them is stored in the selection.
    buildFieldTables();
    // Skips the flag digit and the three count digits that compose writes. The count itself is not
    // checked; the loop relies on the hex length instead.
    const QString hex = text.mid(4);
    // An empty or odd-length hex part leaves the selection empty and the flags unchanged.
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return;
    QByteArray b;
    b.reserve(hex.size() / 2);
    for (int i = 0; i + 1 < hex.size(); i += 2)
        b.append(char((hexDigitValue(hex.at(i)) * 16 + hexDigitValue(hex.at(i + 1))) & 0xFF));

    const int n = b.size();
    auto at = [&b](int i) { return quint8(b.at(i)); };
    int pos = 0;
    // Within one pass the groups are tried in a fixed order: skip 8, counted skip, advanced,
    // extract, then one separator or element. An element byte is therefore read in the same pass
    // as any groups that precede it.
    while (pos < n) {
        // Each step consumes its whole group; a group the data cuts short ends the reading.
        if (at(pos) == kMarkSkip8) {
            // The kMarkSkip8 byte and the eight bytes after it are dropped unread.
            if (pos + 9 > n)
                return;
            pos += 9;
            if (pos >= n)
                return;
        }
        if (at(pos) == kMarkSkipCounted) {
            if (pos + 3 > n)
                return;
            const char d1 = b.at(pos + 1);
            const char d2 = b.at(pos + 2);
            // The count is the two ASCII digits after the marker. For example, 5C '1' '2' skips
            // the marker, both digits and 12 more bytes, 15 bytes in all. Any non-digit makes the
            // count 0, so only the three bytes are skipped.
            const int count = (d1 >= '0' && d1 <= '9' && d2 >= '0' && d2 <= '9') ? (d1 - '0') * 10 + (d2 - '0') : 0;
            if (pos + 3 + count > n)
                return;
            pos += 3 + count;
            if (pos >= n)
                return;
        }
        if (at(pos) == kMarkAdvanced) {
            if (pos + 2 > n)
                return;
            // Only the byte value 1 turns the option on; any other value turns it off.
            m_advanced = at(pos + 1) == 1;
            pos += 2;
            if (pos >= n)
                break;
        }
        if (at(pos) == kMarkExtract) {
            if (pos + 2 > n)
                return;
            m_extract = at(pos + 1) == 1;
            pos += 2;
            if (pos >= n)
                break;
        }
        if (at(pos) == kMarkSeparator) {
            if (pos + 2 > n)
                return;
            // The byte after the marker is 0 to 255, so it always indexes one of the 256
            // separators.
            m_selection << &m_separators[at(pos + 1)];
            pos += 2;
        } else {
            // An element byte with no matching code is consumed but adds nothing to the selection.
            if (LicenseFieldEntry *e = elementOf(at(pos)))
                m_selection << e;
            pos += 1;
        }
    }
}

// Stores both flags and mirrors them in whichever check boxes exist. setChecked does not emit
// clicked, so this never re-enters ckbAdvancedChanged or ckbExtractChanged.
void ZDLicenseCode::setOptions(bool advanced, bool extract)
{
    m_advanced = advanced;
    m_extract = extract;
    if (m_advancedBox)
        m_advancedBox->setChecked(advanced);
    if (m_extractBox)
        m_extractBox->setChecked(extract);
}

// Rebuilds the visible list from m_selection. Each item keeps its entry pointer under
// Qt::UserRole, as the dialog's items do.
void ZDLicenseCode::refillList()
{
    if (!m_list)
        return;
    m_list->clear();
    for (LicenseFieldEntry *e : qAsConst(m_selection)) {
        auto *item = new QListWidgetItem(e->displayText(), m_list);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(e)));
    }
}

// Resets the selection, the list and both options before parsing, so an invalid variant leaves an
// empty selection with both options off. An empty text and "0000" are both read as the empty
// composition. updateValue(false) then recomposes m_value from the parsed state without reporting
// a change.
void ZDLicenseCode::setWidgetValue(const QVariant &v)
{
    m_selection.clear();
    if (m_list)
        m_list->clear();
    setOptions(false, false);
    if (v.isValid()) {
        QString t = v.toString();
        if (t.isEmpty() || t == QLatin1String("0000"))
            t = emptyComposition();
        parseValue(t);
        // Pushes the parsed flags into the check boxes.
        setOptions(m_advanced, m_extract);
        refillList();
    }
    updateValue(false);
    ZDControlBase::setWidgetValue(v);
}

bool ZDLicenseCode::createWidget(QWidget *parent)
{
    m_widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    m_advancedBox = new QCheckBox(translateText(QStringLiteral("#IDS_DataFormat_Advanced_Enable")), m_widget);
    m_extractBox = new QCheckBox(translateText(QStringLiteral("#IDS_DataFormat_Extract_Enable")), m_widget);
    layout->addWidget(m_advancedBox);
    layout->addWidget(m_extractBox);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    m_infoButton = new QPushButton(translateText(QStringLiteral("#IDS_LicenseCodeInfo")), m_widget);
    m_infoButton->setStyleSheet(PrimaryButtonStyle);
    m_clearButton = new QPushButton(translateText(QStringLiteral("#IDS_Clear")), m_widget);
    m_clearButton->setStyleSheet(PrimaryButtonStyle);
    buttons->addWidget(m_infoButton);
    buttons->addWidget(m_clearButton);
    layout->addLayout(buttons);
    m_list = new QListWidget(m_widget);
    m_list->setFixedHeight(200);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContentsMargins(5, 2, 5, 2);
    m_list->setSpacing(5);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setFrameShape(QFrame::Box);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item:selected{color:#FFFFFF;background:#0c3484;}"
                                         "QListWidget::item:hover{padding:3px;background:none;color:#0c3484;}"));
    layout->addWidget(m_list);

    connect(m_infoButton, &QPushButton::clicked, this, &ZDLicenseCode::onBtnLicenseCodeInfo);
    connect(m_advancedBox, &QCheckBox::clicked, this, &ZDLicenseCode::ckbAdvancedChanged);
    connect(m_extractBox, &QCheckBox::clicked, this, &ZDLicenseCode::ckbExtractChanged);
    connect(m_clearButton, &QPushButton::clicked, this, &ZDLicenseCode::clearOnDevice);

    // The item's MaxLength attribute, matched case-insensitively and clamped to 0..999, sets the
    // limit. Without that attribute, m_limit keeps its default of 500.
    for (auto it = m_item->attributes.cbegin(); it != m_item->attributes.cend(); ++it)
        if (it.key().compare(QLatin1String("MaxLength"), Qt::CaseInsensitive) == 0) {
            m_limit = qBound(0, it.value().toInt(), 999);
            break;
        }
    // The tables are built here, before the dialog or parseValue can need them.
    buildFieldTables();
    // When a device is being edited, its DLPQSZ default value replaces the attribute limit.
    if (const QPointer<ZDDeviceCommand> command = editedCommand())
        m_limit = command->defaultValueString(QStringLiteral("DLPQSZ")).toInt(); // 0 when no number
    return ZDControlBase::createWidget(parent);
}

// The reference is the device's current DLPSET value when a device is being edited, otherwise the
// item's value. A device reporting "0000" counts as holding the empty composition, so only a
// different text is a change.
bool ZDLicenseCode::isChanged(const QVariant &v)
{
    QString reference = m_item ? m_item->value.toString() : QString();
    if (const QPointer<ZDDeviceCommand> command = editedCommand())
        reference = command->currentValueString(kLicenseCmd);
    const QString text = v.toString();
    if (text == reference)
        return false;
    if (reference == QLatin1String("0000"))
        return text != emptyComposition();
    return true;
}

// Recomposes m_value on every call. It reports only when notify is set, the text changed and a
// value had been composed before, so the first composition after creation is never reported.
void ZDLicenseCode::updateValue(bool notify)
{
    const QString old = m_value;
    m_value = compose(m_selection, m_advanced, m_extract);
    if (!notify || m_value == old || old.isEmpty())
        return;
    // When everything is cleared and the device already holds "0000", the pending DLPSET change is
    // removed instead of reported.
    if (m_selection.isEmpty() && !m_advanced && !m_extract) {
        const QPointer<ZDDeviceCommand> command = editedCommand();
        if (command && command->currentValueString(kLicenseCmd) == QLatin1String("0000")) {
            // Back to what the device holds: nothing to send.
            command->removeChangedCmd(kLicenseCmd);
            return;
        }
    }
    notifyValueChanged(true);
}

// A missing check box counts as unchecked.
void ZDLicenseCode::ckbAdvancedChanged()
{
    m_advanced = m_advancedBox && m_advancedBox->isChecked();
    updateValue(true);
}

void ZDLicenseCode::ckbExtractChanged()
{
    m_extract = m_extractBox && m_extractBox->isChecked();
    updateValue(true);
}

void ZDLicenseCode::onBtnLicenseCodeInfo()
{
    // The dialog works on this control's lists in place: it closes when the control goes (the
    // panel rebuilt its page), so it never writes into them afterwards.
    auto *dlg = new LicenseCodeInfoDlg(this, &m_selection, m_first.data(), m_first.size(), m_second.data(),
                                       m_second.size(), m_separators.data(), m_separators.size());
    // The dialog has already written its result into m_selection on OK. Only a result of 1, which
    // accept() gives, refreshes the list and reports the change.
    const std::optional<int> result = execModalFor(this, dlg);
    dlg->deleteLater();
    if (result != 1)
        return;
    refillList();
    updateValue(true);
}

// Sends @DLPCLR, then @DLPSET with "*" to read the value back, each with a 60 s timeout. Any reply
// other than DataResult_ACK shows a toast and stops, leaving local state untouched. After each
// send, the QPointer checks stop the method if the control or the command object was destroyed
// meanwhile.
void ZDLicenseCode::clearOnDevice()
{
    QPointer<ZDDeviceCommand> command = editedCommand();
    if (!command)
        return;
    const QPointer<ZDLicenseCode> self(this);
    const QString failed = translateText(QStringLiteral("#IDS_SaveChangedCmds_Failed_2"));
    QByteArray reply;
    if (command->sendCmd(Protocol_7E01, QStringLiteral("@DLPCLR"), reply, QByteArray(), nullptr, 60000)
        != DataResult_ACK) {
        showToast(failed, 3000, 12);
        return;
    }
    if (!self || !command)
        return;
    reply.clear();
    if (command->sendCmd(Protocol_7E01, QStringLiteral("@DLPSET"), reply, QByteArray("*"), nullptr, 60000)
        != DataResult_ACK) {
        showToast(failed, 3000, 12);
        return;
    }
    if (!self || !command)
        return;
    // The read-back becomes the device's current value, so isChanged and updateValue compare
    // against it from now on.
    command->updateCurrentValue(kLicenseCmd, reply + char(0x06));
    // Local state is reset without going through updateValue, so no change is reported. m_value
    // takes the raw reply text, and the pending DLPSET change is removed.
    m_selection.clear();
    if (m_list)
        m_list->clear();
    setOptions(false, false);
    m_value = QString::fromUtf8(reply);
    command->removeChangedCmd(kLicenseCmd);
    updateChangedMark(m_value);
}

// ---- LicenseCodeInfoDlg

LicenseCodeInfoDlg::LicenseCodeInfoDlg(ZDLicenseCode *control, QList<LicenseFieldEntry *> *selection,
                                       LicenseFieldEntry *first, int firstCount, LicenseFieldEntry *second,
                                       int secondCount, LicenseFieldEntry *separators, int separatorCount,
                                       QWidget *parent)
    : NDialogEx(parent)
    , m_control(control)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("LicenseCodeInfoDlg"));
    setAttribute(Qt::WA_StyledBackground);
    initFrame();
    setFixedSize(900, 550);
    setTitle(translateText(QStringLiteral("#IDS_LicenseCodeInfo")));

    auto *outer = new QVBoxLayout(contentWidget);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *main = new QWidget(contentWidget);
    main->setObjectName(QStringLiteral("widgetMain"));
    main->setStyleSheet(QStringLiteral(
        "QWidget{font-size:14px; color:#000000;}QWidget#widgetMain{background-color:#f0f0f0;}"
        "QListWidget::item:selected{color:#FFFFFF;background:#0c3484;}"
        "QListWidget::item:hover{padding:3px;background:none;color:#0c3484;}"
        "QPushButton{border:1px solid #dbdbdb; border-radius:6px; background-color:#0c3484; color:#ffffff; "
        "min-height:20px;}QPushButton:hover{border-width:2px;}"));
    outer->addWidget(main);
    auto *columns = new QHBoxLayout(main);

    auto *left = new QWidget(main);
    left->setObjectName(QStringLiteral("widgetLeft"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(new QLabel(translateText(QStringLiteral("#IDS_DataField")), left));
    // Each source list stores pointers to the table entries, not copies. Items added to the
    // right-hand list therefore point into the control's vectors.
    listWidgetData1 = sourceList(left, QStringLiteral("listWidgetData1"), first, firstCount);
    leftLayout->addWidget(listWidgetData1);
    leftLayout->addWidget(new QLabel(translateText(QStringLiteral("#IDS_DataField_2")), left));
    listWidgetData2 = sourceList(left, QStringLiteral("listWidgetData2"), second, secondCount);
    leftLayout->addWidget(listWidgetData2);
    leftLayout->addWidget(new QLabel(translateText(QStringLiteral("#IDS_SeparateField")), left));
    listWidgetSep = sourceList(left, QStringLiteral("listWidgetSep"), separators, separatorCount);
    leftLayout->addWidget(listWidgetSep);
    columns->addWidget(left);

    auto *center = new QWidget(main);
    center->setObjectName(QStringLiteral("widgetCenter"));
    center->setFixedWidth(100);
    auto *centerLayout = new QVBoxLayout(center);
    centerLayout->setSpacing(10);
    centerLayout->setContentsMargins(0, 20, 0, 20);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, center);
        b->setObjectName(QLatin1String(name));
        centerLayout->addWidget(b);
        return b;
    };
    QPushButton *add = button("btnAdd", QStringLiteral(">>"));
    QPushButton *del = button("btnDel", QStringLiteral("<<"));
    QPushButton *up = button("btnMoveUp", translateText(QStringLiteral("#IDS_MoveUp")));
    QPushButton *down = button("btnMoveDown", translateText(QStringLiteral("#IDS_MoveDown")));
    QPushButton *clear = button("btnClearAll", translateText(QStringLiteral("#IDS_Clear")));
    centerLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    QPushButton *confirm = button("btnConfirm", translateText(QStringLiteral("#IDS_OK")));
    QPushButton *cancel = button("btnCancel", translateText(QStringLiteral("#IDS_Cancel")));
    columns->addWidget(center);

    auto *right = new QWidget(main);
    right->setObjectName(QStringLiteral("widget_3"));
    auto *rightLayout = new QVBoxLayout(right);
    // The header shows the allowed length range, 0 to the control's limit, or 0 to 0 when there is
    // no control.
    rightLayout->addWidget(new QLabel(QStringLiteral("[%1-%2]%3")
                                          .arg(0)
                                          .arg(control ? control->limit() : 0)
                                          .arg(translateText(QStringLiteral("#IDS_Byte"))),
                                      right));
    listWidgetSet = new QListWidget(right);
    listWidgetSet->setObjectName(QStringLiteral("listWidgetSet"));
    // The right-hand list starts from the control's current selection, in the same order.
    if (selection)
        for (LicenseFieldEntry *e : qAsConst(*selection)) {
            auto *item = new QListWidgetItem(e->displayText(), listWidgetSet);
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(e)));
        }
    rightLayout->addWidget(listWidgetSet);
    columns->addWidget(right);

    connect(add, &QPushButton::clicked, this, &LicenseCodeInfoDlg::addSelected);
    // Deleting the current item also removes it from the list; with no current item, nothing
    // happens.
    connect(del, &QPushButton::clicked, this, [this] { delete listWidgetSet->currentItem(); });
    connect(up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(clear, &QPushButton::clicked, listWidgetSet, &QListWidget::clear);
    // OK overwrites the control's selection with the right-hand list's entries in row order, then
    // accepts. Cancel leaves the selection untouched.
    connect(confirm, &QPushButton::clicked, this, [this] {
        if (m_selection)
            *m_selection = chosen();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &LicenseCodeInfoDlg::reject);
}

QListWidget *LicenseCodeInfoDlg::sourceList(QWidget *parent, const QString &name, LicenseFieldEntry *entries, int count)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    for (int i = 0; entries && i < count; ++i) {
        auto *item = new QListWidgetItem(entries[i].displayText(), list);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(&entries[i])));
    }
    // Clicks are passed to onSourceClicked together with the list they came from.
    connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem *item) { onSourceClicked(list, item); });
    return list;
}

QListWidgetItem *LicenseCodeInfoDlg::remembered(QListWidget *list) const
{
    if (list == listWidgetData1)
        return m_remembered[0];
    if (list == listWidgetData2)
        return m_remembered[1];
    if (list == listWidgetSep)
        return m_remembered[2];
    return nullptr;
}

// Each source list remembers at most one clicked item. Clicking the remembered item again
// deselects and forgets it, so the next Add takes nothing from that list. Any list other than the
// two element lists counts as the separator list.
void LicenseCodeInfoDlg::onSourceClicked(QListWidget *list, QListWidgetItem *item)
{
    const int i = list == listWidgetData1 ? 0 : list == listWidgetData2 ? 1 : 2;
    if (m_remembered[i] == item) {
        item->setSelected(false);
        m_remembered[i] = nullptr;
    } else {
        m_remembered[i] = item;
    }
}

static LicenseFieldEntry *licenseEntryOf(const QListWidgetItem *item)
{
    return item ? static_cast<LicenseFieldEntry *>(item->data(Qt::UserRole).value<void *>()) : nullptr;
}

// Returns entries in display order and skips items without a pointer.
QList<LicenseFieldEntry *> LicenseCodeInfoDlg::chosen() const
{
    QList<LicenseFieldEntry *> out;
    for (int i = 0; i < listWidgetSet->count(); ++i)
        if (LicenseFieldEntry *e = licenseEntryOf(listWidgetSet->item(i)))
            out << e;
    return out;
}

// Composes with both options clear, so the check counts the two option pairs, which take the same
// room whatever their values. Each element adds 2 characters and each separator adds 4. Example:
// one element alone gives 4 + 10 = 14 characters.
bool LicenseCodeInfoDlg::exceedsLimit(const QList<LicenseFieldEntry *> &candidates)
{
    const QString text = ZDLicenseCode::compose(chosen() + candidates, false, false);
    if (text.size() <= (m_control ? m_control->limit() : 0))
        return false;
    ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_AddDataFormatField_Max_Error")), 3000, 12);
    return true;
}

// Adds the remembered item of each source list, in the order first list, second list, separators.
// Either all of them are added or, if the limit would be passed, none. The remembered items are
// kept, so pressing Add again adds the same entries again.
void LicenseCodeInfoDlg::addSelected()
{
    QList<LicenseFieldEntry *> candidates;
    for (QListWidgetItem *item : m_remembered)
        if (LicenseFieldEntry *e = licenseEntryOf(item))
            candidates << e;
    if (candidates.isEmpty() || exceedsLimit(candidates))
        return;
    for (LicenseFieldEntry *e : qAsConst(candidates)) {
        auto *item = new QListWidgetItem(e->displayText(), listWidgetSet);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(e)));
    }
}

// Example: row 2 with step -1 moves to row 1 and stays current. The first row cannot move up and
// the last row cannot move down.
void LicenseCodeInfoDlg::moveCurrent(int step)
{
    const int r = listWidgetSet->currentRow();
    const int t = r + step;
    if (r < 0 || t < 0 || t >= listWidgetSet->count())
        return;
    QListWidgetItem *item = listWidgetSet->takeItem(r);
    listWidgetSet->insertItem(t, item);
    listWidgetSet->setCurrentRow(t);
}

ZD_REGISTER_CONTROL("LICENSECODE", ZDLicenseCode, "");
