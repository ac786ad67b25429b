#include "shell/AboutDlg.h"

#include "base/AppVersion.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "widgets/GuiHelpers.h"

#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// %1 is the bold caption, %2 the href and %3 the shown text. Document rows pass a marker href;
// website rows pass the address itself.
const QString kDocumentLink = QStringLiteral("<b>%1:</b> <a style='color:#0C3484; text-decoration:none' href='%2'>%3</a>");

QString text(const char *key)
{
    return translateText(QLatin1String(key));
}

} // namespace

AboutDlg::AboutDlg(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    setFixedSize(550, 550);
    setTitleIcon(QString());
    setTitle(text("#IDS_About"));

    // Every QLabel in the content gets 14px text; the name label's own stylesheet overrides this.
    contentWidget->setStyleSheet(QStringLiteral("QLabel{font-size:14px;}"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    QLabel *logo = createLabel(QString());
    logo->setObjectName(QStringLiteral("labLogo"));
    logo->setFixedHeight(40);
    setLabelImage(logo, QStringLiteral(":/res/icon/logo.png"));
    layout->addWidget(logo);

    QLabel *name = createLabel(QStringLiteral("Morvane"));
    name->setFixedHeight(30);
    name->setStyleSheet(QStringLiteral("font-size:20px;font-weight:bold;"));
    layout->addWidget(name);

    // Version and build are Latin-1 C strings, shown as version followed by the build in
    // parentheses.
    layout->addWidget(createLabel(QStringLiteral("<b>%1:</b> <font color='#595959'>%2 (%3)</font>")
                                      .arg(text("#IDS_VersionInfo"), QLatin1String(kProgramVersion), QLatin1String(kProgramBuild))));
    layout->addWidget(createSeparator());

    QLabel *agreement = createLabel(kDocumentLink.arg(text("#IDS_UserProtoco"), QStringLiteral("agreement"), text("#IDS_UserProtoco_Link")));
    agreement->setObjectName(QStringLiteral("labAgreement"));
    // External opening is off, so the marker href is not handed to the system. Instead,
    // linkActivated runs openUserAgreement, which ignores the link text.
    agreement->setOpenExternalLinks(false);
    connect(agreement, &QLabel::linkActivated, this, &AboutDlg::openUserAgreement);
    layout->addWidget(agreement);
    QLabel *privacy = createLabel(kDocumentLink.arg(text("#IDS_PrivacyPolicy"), QStringLiteral("privacy"), text("#IDS_PrivacyPolicy_Link")));
    privacy->setObjectName(QStringLiteral("labPrivacy"));
    privacy->setOpenExternalLinks(false);
    connect(privacy, &QLabel::linkActivated, this, &AboutDlg::openPrivacyPolicy);
    layout->addWidget(privacy);
    layout->addWidget(createSeparator());

    layout->addWidget(createLabel(QStringLiteral("<b>%1:</b>").arg(text("#IDS_OfficialWebsite"))));
    layout->addWidget(createLinkRow(QStringLiteral("#IDS_Region_CN"), QStringLiteral("#IDS_OfficialWebsite_CN")));
    layout->addWidget(createLinkRow(QStringLiteral("#IDS_Region_APAC_NALA"), QStringLiteral("#IDS_OfficialWebsite_APAC_NALA")));
    layout->addWidget(createLinkRow(QStringLiteral("#IDS_Region_EU"), QStringLiteral("#IDS_OfficialWebsite_EU")));
    layout->addWidget(createSeparator());

    layout->addWidget(createLabel(QStringLiteral("<b>%1:</b>").arg(text("#IDS_TechnicalSupport"))));
    layout->addWidget(createTextRow(QStringLiteral("#IDS_Region_CN"), QStringLiteral("#IDS_TechnicalSupport_CN")));
    layout->addWidget(createTextRow(QStringLiteral("#IDS_Region_APAC_NALA"), QStringLiteral("#IDS_TechnicalSupport_APAC_NALA")));
    layout->addWidget(createTextRow(QStringLiteral("#IDS_Region_EU"), QStringLiteral("#IDS_TechnicalSupport_EU")));
    layout->addWidget(createSeparator());

    layout->addWidget(createLabel(QStringLiteral("<b>%1:</b> <font color='#595959'>%2</font>")
                                      .arg(text("#IDS_Copyright"), text("#IDS_Copyright_Infos"))));
}

AboutDlg::~AboutDlg()
{
    qDebug() << "AboutDlg::~AboutDlg()...";
}

QLabel *AboutDlg::createLabel(const QString &text)
{
    // Labels are centered and parented to contentWidget, so they pick up its label stylesheet.
    auto *label = new QLabel(text, contentWidget);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel *AboutDlg::createLinkRow(const QString &regionKey, const QString &addressKey)
{
    const QString address = translateText(addressKey);
    // The translated address serves as both the href and the shown text; with external links on, a
    // click opens it in the system browser.
    QLabel *label = createLabel(kDocumentLink.arg(translateText(regionKey), address, address));
    label->setOpenExternalLinks(true);
    return label;
}

QLabel *AboutDlg::createTextRow(const QString &regionKey, const QString &textKey)
{
    return createLabel(QStringLiteral("<b>%1:</b> <font color='#595959'>%2</font>").arg(translateText(regionKey), translateText(textKey)));
}

QWidget *AboutDlg::createSeparator()
{
    // The line is parented to the dialog, but adding it to the layout reparents it to
    // contentWidget. The margin indents it 20px on each side.
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("background-color: #e6e7eb; margin:0 20px;"));
    return line;
}

QString AboutDlg::documentPath(const QString &fileKey)
{
    // The file name is itself a translated key, so each language can point at its own document:
    // the resources path, then /doc/, then that name.
    return QStringLiteral("%1/doc/%2").arg(ZDConfig::instance()->resourcesPath(), translateText(fileKey));
}

void AboutDlg::openDocument(const QString &fileKey)
{
    const QString path = documentPath(fileKey);
    // If the file is missing or is a directory, nothing opens and no message is shown.
    if (QFileInfo(path).isFile())
        openLocalFile(path);
}

void AboutDlg::openUserAgreement()
{
    openDocument(QStringLiteral("#IDS_UserProtoco_File"));
}

void AboutDlg::openPrivacyPolicy()
{
    openDocument(QStringLiteral("#IDS_PrivacyPolicy_File"));
}
