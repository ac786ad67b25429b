/*
 * The row widgets of the local settings dialog. When constructed, ZDLocalCtrlBase reads the row's
 * current value as text into m_value. A registry item is read from the registry store; any other
 * item comes from the settings, under its group and with its default. Each subclass shows m_value
 * in its own editor and writes edits back into it, and save() stores the result.
 * createLocalControl picks the subclass from the item's Type.
 */
#include "shell/ZDLocalControls.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
bool isRegistryItem(const QString &key)
{
    return key == QLatin1String(ZDLocalCtrlBase::kRegistryItem);
}
} // namespace

ZDLocalCtrlBase::ZDLocalCtrlBase(const ZDLocalCtrlInfo &info, QWidget *parent)
    : QWidget(parent)
    , m_info(info)
{
    // Items without a key, such as group headings, keep an empty value, and save() succeeds
    // without storing anything.
    if (m_info.ConfigNode.isEmpty())
        return;
    if (isRegistryItem(m_info.ConfigNode))
        m_value = ZDSettings::registryValue(m_info.ConfigNode, QStringLiteral("0")).toString();
    else
        m_value = ZDSettings::instance()->value(m_info.ConfigNode, m_info.ConfigGroup, m_info.Default).toString();
}

QString ZDLocalCtrlBase::caption() const
{
    // The Label is a translation key without its '#', which is added here.
    return translateText(QLatin1Char('#') + m_info.Label);
}

void ZDLocalCtrlBase::initLayout()
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_layout->setSpacing(kSpacing);
    // A fixed 30-pixel indent comes before the caption.
    m_layout->addSpacerItem(new QSpacerItem(30, 10, QSizePolicy::Fixed, QSizePolicy::Expanding));
    auto *label = new QLabel(QStringLiteral("%1:").arg(caption()), this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A fixed caption width lines up the editors of all rows; long captions wrap instead of
    // widening the row.
    label->setMinimumWidth(kCaptionWidth);
    label->setMaximumWidth(kCaptionWidth);
    label->setWordWrap(true);
    m_layout->addWidget(label);
}

bool ZDLocalCtrlBase::save()
{
    if (m_info.ConfigNode.isEmpty())
        return true;
    if (isRegistryItem(m_info.ConfigNode))
        return ZDSettings::setRegistryValue(m_info.ConfigNode, m_value);
    // A settings item is also published as an application property before the file is written. The
    // running program therefore sees the new value even when the write fails; registry items are
    // not published.
    const QByteArray property = QByteArrayLiteral("localSetting_") + m_info.ConfigNode.toUtf8();
    qApp->setProperty(property.constData(), QVariant(m_value));
    return ZDSettings::instance()->setValue(m_info.ConfigNode, m_value, m_info.ConfigGroup);
}

QString ZDLocalCtrlBase::storeFilePath() const
{
    // This is the file named to the user when save() fails.
    return isRegistryItem(m_info.ConfigNode) ? ZDSettings::registryFilePath()
                                             : ZDSettings::instance()->settingsFilePath();
}

ZDLocalCheckBox::ZDLocalCheckBox(const ZDLocalCtrlInfo &info, QWidget *parent)
    : ZDLocalCtrlBase(info, parent)
{
    initLayout();
    m_check = new QCheckBox(caption(), this);
    // Any stored text other than "0", such as "1" or "yes", shows as checked. The text is
    // normalised to "1" or "0" only after a click; until then it is saved unchanged.
    m_check->setChecked(m_value != QLatin1String("0"));
    m_layout->addWidget(m_check);
    // clicked fires only on user action, not on the setChecked call above.
    connect(m_check, &QCheckBox::clicked, this, &ZDLocalCheckBox::onClicked);
}

void ZDLocalCheckBox::onClicked(bool checked)
{
    m_value = checked ? QStringLiteral("1") : QStringLiteral("0");
}

ZDLocalFileSelect::ZDLocalFileSelect(const ZDLocalCtrlInfo &info, QWidget *parent)
    : ZDLocalCtrlBase(info, parent)
{
    // The placeholder is replaced by the user's download folder, and that folder, not the
    // placeholder, is what OK saves.
    if (m_value == QLatin1String("%USERDOWNLOAD%"))
        m_value = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    initLayout();
    m_edit = new QLineEdit(this);
    m_edit->setReadOnly(true);
    if (!m_value.isEmpty())
        m_edit->setText(m_value);
    m_layout->addWidget(m_edit);

    const QString buttonText = translateText(QStringLiteral("#IDS_Image_Path_Select"));
    m_button = new QPushButton(buttonText, this);
    m_button->setStyleSheet(GrayButtonStyle);
    fitWidthToText(m_button, buttonText, m_button->font(), 2 * kMargin, kMinButtonWidth);
    m_layout->addWidget(m_button);

    // The edit is read-only, so the text changes only through setText in onBtnClicked; this
    // connection carries that change into m_value.
    connect(m_edit, &QLineEdit::textChanged, this, &ZDLocalFileSelect::onTextChanged);
    connect(m_button, &QPushButton::clicked, this, &ZDLocalFileSelect::onBtnClicked);
}

void ZDLocalFileSelect::onBtnClicked()
{
    const QStringList chosen = showFileDialog(QStringLiteral("opendir"), translateText(QStringLiteral("#IDS_ImagePath_SelectFolder")),
                                              QString(), QString(), nullptr, m_edit->text());
    // Cancelling, or anything but exactly one chosen folder, leaves the value unchanged.
    if (chosen.size() != 1)
        return;
    m_edit->setText(chosen.first());
    m_edit->setToolTip(chosen.first());
}

void ZDLocalFileSelect::onTextChanged(const QString &text)
{
    m_value = text;
}

ZDLocalComboBox::ZDLocalComboBox(const ZDLocalCtrlInfo &info, QWidget *parent)
    : ZDLocalCtrlBase(info, parent)
{
    initLayout();
    m_combo = new ComboBoxEx(this);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const QString &entry : m_info.Values)
        m_combo->addItem(translateText(QLatin1Char('#') + entry));
    m_combo->setCurrentIndex(m_value.toInt()); // not a number: 0; beyond the list: no entry
    m_layout->addWidget(m_combo);
    // Connected after setCurrentIndex, so the initial selection does not overwrite m_value. A
    // stored "7" with five entries stays "7" unless the user picks an entry.
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ZDLocalComboBox::onCurrentIndexChanged);
}

void ZDLocalComboBox::onCurrentIndexChanged(int index)
{
    // The chosen position is stored as decimal text, for example "2" for the third entry.
    m_value = QString::number(index);
}

ZDLocalLineEdit::ZDLocalLineEdit(const ZDLocalCtrlInfo &info, QWidget *parent)
    : ZDLocalCtrlBase(info, parent)
{
    initLayout();
    m_edit = new QLineEdit(this);
    // The validator accepts 1 to 8 digits without a leading zero: "12345678" passes, while "0" and
    // "012" do not.
    if (m_info.InputType == QLatin1String("int"))
        m_edit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[1-9]\\d{0,7}$"), Qt::CaseSensitive), m_edit));
    m_edit->setText(m_value);
    m_layout->addWidget(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &ZDLocalLineEdit::onTextChanged);
}

void ZDLocalLineEdit::onTextChanged(const QString &text)
{
    if (m_info.InputType == QLatin1String("int")) {
        static const QRegularExpression nonDigit(QStringLiteral("[^0-9]"));
        // For int items, an emptied field or text with a non-digit keeps the last value. Clearing
        // the field and pressing OK therefore saves the previous number.
        if (text.isEmpty() || text.contains(nonDigit))
            return;
    }
    m_value = text;
}

ZDLocalGroupItem::ZDLocalGroupItem(const ZDLocalCtrlInfo &info, QWidget *parent)
    : ZDLocalCtrlBase(info, parent)
{
    // A heading row builds its own layout, with a small coloured marker and a bold caption,
    // instead of initLayout's caption and editor.
    setFixedHeight(40);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(10, 0, 0, 0);
    m_layout->setSpacing(10);
    m_layout->setAlignment(Qt::AlignLeft);
    auto *marker = new QLabel(this);
    marker->setStyleSheet(QStringLiteral("max-width:4px;max-height:14px;min-height:14px;background-color:#0c3484;"));
    m_layout->addWidget(marker);
    auto *heading = new QLabel(QStringLiteral("%1:").arg(caption()), this);
    heading->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:#000000;"));
    m_layout->addWidget(heading);
}

ZDLocalCtrlBase *createLocalControl(const ZDLocalCtrlInfo &info, QWidget *parent)
{
    if (info.Type == QLatin1String("CheckBox"))
        return new ZDLocalCheckBox(info, parent);
    if (info.Type == QLatin1String("PathSelect"))
        return new ZDLocalFileSelect(info, parent);
    if (info.Type == QLatin1String("ComboBox"))
        return new ZDLocalComboBox(info, parent);
    if (info.Type == QLatin1String("LineEdit"))
        return new ZDLocalLineEdit(info, parent);
    if (info.Type == QLatin1String("GroupItem"))
        return new ZDLocalGroupItem(info, parent);
    // An unknown Type gives null, and the dialog skips that item.
    return nullptr;
}
