/*
 * FtpSettingWidget builds one row per setting, each a label of fixed width and its editor.
 * loadSettings then fills the rows from the "ftp" group, using defaults where nothing is stored.
 * saveSettings checks the required fields and the port, and writes every key only after all checks
 * pass. FtpSettingDialog places the widget in its content area, and its onConfirm returns what
 * saveSettings returns.
 */
#include "tools/ftp/FtpSettingDialog.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Every key this file reads or writes lives in this group.
const QString kGroup = QStringLiteral("ftp");

// A TCP port: 1..65535, no leading zero.
class PortValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // An empty field is Intermediate so the user can clear it and type again; saveSettings
        // checks for emptiness itself.
        if (input.isEmpty())
            return Intermediate;
        // The first digit must be 1..9, so "0" and "021" are refused. Up to five digits pass the
        // pattern, and the range check then refuses values like "65536".
        static const QRegularExpression digits(QStringLiteral("^[1-9]\\d{0,4}$"));
        if (!digits.match(input).hasMatch() || input.toInt() > 65535)
            return Invalid;
        return Acceptable;
    }
};

QLabel *rowLabel(const QString &key, QWidget *parent)
{
    // The translated key with a colon. The fixed width of 120 lines the editors of all rows up.
    auto *label = new QLabel(QStringLiteral("%1:").arg(translateText(key)), parent);
    label->setFixedWidth(120);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(true);
    return label;
}

QHBoxLayout *addRow(QVBoxLayout *rows)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    rows->addLayout(row);
    return row;
}

QVariant stored(const char *key, const QVariant &defaultValue)
{
    // Returns defaultValue when the key is absent from the group.
    return ZDSettings::instance()->value(QLatin1String(key), kGroup, defaultValue);
}

void toast(QWidget *near, const QString &key)
{
    // Shown on the main frame when there is one, else on the widget's own window, for 3000 ms.
    ToastLabel::showToast(mainFrame ? mainFrame : near->window(), translateText(key), 3000, 12);
}

} // namespace

FtpSettingWidget::FtpSettingWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FtpSettingWidget"));
    resize(279, 221);
    setStyleSheet(QStringLiteral("color:#1f1f1f; font-size:14px;"));
    auto *rows = new QVBoxLayout(this);
    rows->setSpacing(0);
    rows->setContentsMargins(12, 0, 12, 0);

    // A count from 1 to 99999999 with no leading zero; only the max-count field uses it.
    auto *countValidator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[1-9]\\d{0,7}$")), this);

    QHBoxLayout *row = addRow(rows);
    row->addWidget(rowLabel(QStringLiteral("#IDS_FTP_Port"), this));
    m_portLineEdit = new QLineEdit(this);
    m_portLineEdit->setObjectName(QStringLiteral("portLineEdit"));
    m_portLineEdit->setValidator(new PortValidator(this));
    row->addWidget(m_portLineEdit);

    row = addRow(rows);
    row->addWidget(rowLabel(QStringLiteral("#IDS_FTP_Username"), this));
    m_userLineEdit = new QLineEdit(this);
    m_userLineEdit->setObjectName(QStringLiteral("userLineEdit"));
    row->addWidget(m_userLineEdit);

    row = addRow(rows);
    row->addWidget(rowLabel(QStringLiteral("#IDS_FTP_Password"), this));
    m_pwdLineEdit = new QLineEdit(this);
    m_pwdLineEdit->setObjectName(QStringLiteral("pwdLineEdit"));
    m_pwdLineEdit->setEchoMode(QLineEdit::Password);
    row->addWidget(m_pwdLineEdit);

    row = addRow(rows);
    row->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_dirBtn = new QPushButton(translateText(QStringLiteral("#IDS_FTP_Folder")), this);
    m_dirBtn->setObjectName(QStringLiteral("dirBtn"));
    m_dirBtn->setFixedWidth(80);
    m_dirBtn->setStyleSheet(GrayButtonStyle);
    row->addWidget(m_dirBtn);
    row->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_dirLineEdit = new QLineEdit(this);
    m_dirLineEdit->setObjectName(QStringLiteral("dirLineEdit"));
    // Read-only, so the folder changes only through the button's dialog.
    m_dirLineEdit->setReadOnly(true);
    row->addWidget(m_dirLineEdit);
    connect(m_dirBtn, &QPushButton::clicked, this, &FtpSettingWidget::dirBtnOnClicked);

    row = addRow(rows);
    row->addWidget(rowLabel(QStringLiteral("#IDS_Image_Remove_Strategy"), this));
    m_strategyComboBox = new ComboBoxEx(this);
    m_strategyComboBox->setObjectName(QStringLiteral("ftpStrategyComboBox"));
    // The item order is the stored ftpRemoveStrategy value: index 0 prunes by date, index 1 by
    // count.
    for (const char *key : {"#IDS_Remove_By_Date", "#IDS_Remove_By_Count"})
        m_strategyComboBox->addItem(translateText(QLatin1String(key)));
    row->addWidget(m_strategyComboBox);

    row = addRow(rows);
    row->addWidget(rowLabel(QStringLiteral("#IDS_Image_SaveDate"), this));
    m_saveDateComboBox = new ComboBoxEx(this);
    m_saveDateComboBox->setObjectName(QStringLiteral("ftpSaveDateComboBox"));
    // The index 0..7 is what is stored as ftpSaveDate, so the default 7 is the 90-day item.
    for (const char *days : {"1", "3", "7", "10", "15", "30", "60", "90"})
        m_saveDateComboBox->addItem(translateText(QStringLiteral("#IDS_Image_SaveDate_%1D").arg(QLatin1String(days))));
    row->addWidget(m_saveDateComboBox);

    for (QComboBox *box : {m_strategyComboBox, m_saveDateComboBox})
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    row = addRow(rows);
    row->addWidget(rowLabel(QStringLiteral("#IDS_Image_Save_Max_Count"), this));
    m_saveMaxCountLineEdit = new QLineEdit(this);
    m_saveMaxCountLineEdit->setObjectName(QStringLiteral("saveMaxCountLineEdit"));
    m_saveMaxCountLineEdit->setValidator(countValidator);
    row->addWidget(m_saveMaxCountLineEdit);

    // Runs last, after every editor it fills exists.
    loadSettings();
}

QString FtpSettingWidget::defaultFolder()
{
    const QString root = ZDConfig::instance()->dataRoot();
    return root.isEmpty() ? QString() : root + QStringLiteral("/ftp");
}

void FtpSettingWidget::loadSettings()
{
    const QString dir = stored("dir", defaultFolder()).toString();
    // A stored folder that has gone missing is created again at load.
    if (!dir.isEmpty() && !QFileInfo(dir).isDir())
        QDir().mkpath(dir);
    m_portLineEdit->setText(QString::number(stored("port", 21).toInt()));
    m_userLineEdit->setText(stored("user", QStringLiteral("qelto")).toString());
    m_pwdLineEdit->setText(stored("password", QStringLiteral("qelto")).toString());
    m_dirLineEdit->setText(dir);
    m_dirLineEdit->setToolTip(dir);
    const int strategy = stored("ftpRemoveStrategy", 0).toInt();
    // A stored index outside the items falls back to 0 (by date).
    m_strategyComboBox->setCurrentIndex(strategy >= 0 && strategy < 2 ? strategy : 0);
    const int saveDate = stored("ftpSaveDate", 7).toInt();
    // A stored index outside 0..7 falls back to 7.
    m_saveDateComboBox->setCurrentIndex(saveDate >= 0 && saveDate < 8 ? saveDate : 7);
    m_saveMaxCountLineEdit->setText(stored("ftpSaveMaxCount", QStringLiteral("50000")).toString());
}

bool FtpSettingWidget::saveSettings()
{
    // Checked in this order, so only the first empty field is reported.
    const struct { QLineEdit *edit; const char *emptyKey; } required[] = {
        {m_portLineEdit, "#IDS_FTP_Port_IsEmpty"},
        {m_userLineEdit, "#IDS_FTP_Username_IsEmpty"},
        {m_pwdLineEdit, "#IDS_FTP_Password_IsEmpty"},
        {m_dirLineEdit, "#IDS_FTP_Folder_IsEmpty"},
    };
    for (const auto &field : required) {
        if (field.edit->text().isEmpty()) {
            toast(this, QLatin1String(field.emptyKey));
            return false;
        }
    }
    int pos = 0;
    QString port = m_portLineEdit->text();
    // loadSettings sets the stored port text without validation, so a stored "0" can be shown; it
    // is refused here under the empty-port message.
    if (PortValidator().validate(port, pos) != QValidator::Acceptable) {
        toast(this, QStringLiteral("#IDS_FTP_Port_IsEmpty"));
        return false;
    }
    static const QRegularExpression digitsOnly(QStringLiteral("^\\d+$"));
    QString maxCount = m_saveMaxCountLineEdit->text();
    // An empty or non-digit max count keeps the value already stored rather than failing the save.
    if (!digitsOnly.match(maxCount).hasMatch())
        maxCount = stored("ftpSaveMaxCount", QStringLiteral("50000")).toString();

    ZDSettings *settings = ZDSettings::instance();
    // Reached only when every check above passed, so a refused OK writes no key at all.
    settings->setValue(QStringLiteral("port"), port.toInt(), kGroup);
    settings->setValue(QStringLiteral("user"), m_userLineEdit->text(), kGroup);
    settings->setValue(QStringLiteral("password"), m_pwdLineEdit->text(), kGroup);
    settings->setValue(QStringLiteral("dir"), m_dirLineEdit->text(), kGroup);
    settings->setValue(QStringLiteral("ftpRemoveStrategy"), m_strategyComboBox->currentIndex(), kGroup);
    settings->setValue(QStringLiteral("ftpSaveDate"), m_saveDateComboBox->currentIndex(), kGroup);
    settings->setValue(QStringLiteral("ftpSaveMaxCount"), maxCount, kGroup);
    return true;
}

void FtpSettingWidget::dirBtnOnClicked()
{
    const QStringList chosen = showFileDialog(QStringLiteral("opendir"), translateText(QStringLiteral("#IDS_FTP_SelectFolder")),
                                              QString(), QString(), nullptr, m_dirLineEdit->text());
    // Cancelling, or anything other than one folder, leaves the field as it was.
    if (chosen.size() != 1)
        return;
    m_dirLineEdit->setText(chosen.first());
    m_dirLineEdit->setToolTip(chosen.first());
}

FtpSettingDialog::FtpSettingDialog(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    // Deleted when closed, so the caller must not keep a pointer past close.
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle(translateText(QStringLiteral("#IDS_FTP_Settings")));
    setFixedSize(450, 450);
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_page = new FtpSettingWidget(contentWidget);
    layout->addWidget(m_page);
    setButtonBox(true, true, translateText(QStringLiteral("#IDS_OK")), translateText(QStringLiteral("#IDS_Cancel")));
}

bool FtpSettingDialog::onConfirm()
{
    // False means nothing was written and a toast already said why.
    return m_page->saveSettings();
}
