/*
 * Builds the builder's two answer widgets and the dialogs around them. The count widget offers six
 * preset quantifiers and a validated free count. The fixed-characters widget turns typed text into
 * an escaped group. Both widgets set their public pattern and text and then emit signal_ok, which
 * the connection from setAnswerWidget copies before accepting, so the fields must be assigned
 * before the emit.
 */
#include "widgets/RegExpCustomDialogs.h"

#include "base/ZDI18nUtil.h"
#include "widgets/RegExpBlocks.h"
#include "widgets/StyleConstants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// translateText on a key (a name that member functions cannot take for QObject::tr).
QString ids(const char *key)
{
    return translateText(QLatin1String(key));
}

QLabel *namedLabel(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

QPushButton *okButton(QWidget *parent)
{
    auto *button = new QPushButton(ids("#IDS_OK"), parent);
    button->setObjectName(QStringLiteral("pushButton_OK"));
    button->setMinimumWidth(60);
    return button;
}

} // namespace

RegExpAnswerDialog::RegExpAnswerDialog(QWidget *parent, const QSize &size)
    : NDialogEx(parent)
{
    initFrame();
    // The dialog gets a fixed size, which the single answer widget fills: 450x450 for the count
    // dialog and 500x140 for the fixed-characters dialog.
    setFixedSize(size);
}

void RegExpAnswerDialog::fillContent(QWidget *widget)
{
    // Runs after initFrame in the constructor; with zero margins and spacing the layout gives the
    // whole content area to the one answer widget.
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(widget);
}

RegExpCustomCountWidget::RegExpCustomCountWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(namedLabel(QStringLiteral("label_Info"), ids("#IDS_REGEXP_SELECTREPET"), this));

    struct Choice
    {
        const char *caption;
        const char *quantifier;
    };
    // The caption feeds describeQuantifier and the quantifier becomes the pattern; '1' and '{1}'
    // describe alike because the braces are stripped.
    const Choice choices[] = {{"1", "{1}"}, {"2", "{2}"}, {"3", "{3}"}, {"+", "+"}, {"*", "*"}, {"?", "?"}};
    auto *row = new QHBoxLayout;
    // Six matches the size of choices; each lambda copies its own caption and quantifier.
    for (int i = 0; i < 6; ++i) {
        const QString caption = QLatin1String(choices[i].caption);
        const QString quantifier = QLatin1String(choices[i].quantifier);
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QStringLiteral("pushButton_%1").arg(i + 1));
        connect(button, &QPushButton::clicked, this,
                [this, caption, quantifier] { choose(quantifier, describeQuantifier(caption)); });
        row->addWidget(button);
    }
    layout->addLayout(row);

    layout->addWidget(namedLabel(QStringLiteral("label_des"), ids("#IDS_REGEXP_LEGEND"), this));
    // Keys 1 to 6 are formatted at run time, so translateText gets a QString instead of going
    // through ids.
    for (int i = 1; i <= 6; ++i) {
        const QString key = QStringLiteral("#IDS_REGEXP_%1_EXACTLY").arg(i);
        layout->addWidget(namedLabel(QStringLiteral("label_%1").arg(i), translateText(key), this));
    }

    auto *customRow = new QHBoxLayout;
    customRow->addWidget(namedLabel(QStringLiteral("label_7"), ids("#IDS_REGEXP_7_EXACTLY"), this));
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    // Accepts 'n', 'n,m', 'n,' and ',m', each side up to four digits, e.g. '2,5' and ',3'.
    m_validator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(
            "([0-9]{1,4},[0-9]{1,4}|[0-9]{1,4},[0-9]{0,4}|[0-9]{0,4},[0-9]{1,4}|[0-9]{1,4})")),
        this);
    m_lineEdit->setValidator(m_validator);
    customRow->addWidget(m_lineEdit);
    customRow->addStretch();
    QPushButton *ok = okButton(this);
    connect(ok, &QPushButton::clicked, this, &RegExpCustomCountWidget::confirmCustomCount);
    customRow->addWidget(ok);
    layout->addLayout(customRow);
    // Focus goes to OK, not to the line edit.
    ok->setFocus(Qt::OtherFocusReason);
}

RegExpCustomCountWidget::~RegExpCustomCountWidget() = default;

void RegExpCustomCountWidget::choose(const QString &quantifier, const QString &described)
{
    // The fields are set before the emit because the dialog's slot reads them at once and accepts.
    pattern = quantifier;
    text = described;
    emit signal_ok();
}

void RegExpCustomCountWidget::confirmCustomCount()
{
    QString count = m_lineEdit->text();
    int position = 0;
    // "" and "," are Intermediate: nothing to confirm yet.
    if (m_validator->validate(count, position) != QValidator::Acceptable)
        return;
    // ",m" is literal text to PCRE2 and other engines; "{0,m}" repeats in every dialect.
    if (count.startsWith(QLatin1Char(',')))
        count.prepend(QLatin1Char('0'));
    // For example, '2,5' gives the pattern '{2,5}' and the wording ' x 2 to 5 times' in the loaded
    // language, and ',3' arrives here as '0,3' and gives '{0,3}'.
    choose(QStringLiteral("{%1}").arg(count), describeQuantifier(count));
}

RegExpCustomCountDialog::RegExpCustomCountDialog(QWidget *parent)
    : RegExpAnswerDialog(parent, QSize(450, 450))
{
    // The widget is parented to the dialog.
    setAnswerWidget(new RegExpCustomCountWidget(this));
}

RegExpCustomCountDialog::~RegExpCustomCountDialog() = default;

RegExpCustomFixedCharacters::RegExpCustomFixedCharacters(QWidget *parent)
    : QWidget(parent)
{
    // The rule applies by class name to this widget, and GrayButtonStyle is appended for its OK
    // button.
    setStyleSheet(QStringLiteral("RegExpCustomFixedCharacters{background-color:#f0f0f0; border-radius:0px;}")
                  + GrayButtonStyle);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(namedLabel(QStringLiteral("label"), ids("#IDS_REGEXP_ENTER_FIXED"), this));
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    row->addWidget(m_lineEdit);
    layout->addLayout(row);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *ok = okButton(this);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        const QString characters = m_lineEdit->text();
        // Empty input emits nothing, so the dialog stays open.
        if (characters.isEmpty())
            return;
        // The text is escaped and wrapped in a group, e.g. 'a.b' gives `(a\.b)`, so it matches
        // literally and a later quantifier repeats the whole string, which the parse-back then
        // keeps as one custom block.
        pattern = QStringLiteral("(%1)").arg(QRegularExpression::escape(characters));
        text = QStringLiteral("\"%1\"").arg(characters);
        emit signal_ok();
    });
    ok->setFocus(Qt::OtherFocusReason);
}

RegExpCustomFixedCharacters::~RegExpCustomFixedCharacters() = default;

RegExpCustomFixedCharactersDialog::RegExpCustomFixedCharactersDialog(QWidget *parent)
    : RegExpAnswerDialog(parent, QSize(500, 140))
{
    // Only this dialog sets a title; the count dialog sets none.
    setTitle(ids("#IDS_REGEXP_CUSTOM_FIXED_CHAR"));
    setAnswerWidget(new RegExpCustomFixedCharacters(this));
}

RegExpCustomFixedCharactersDialog::~RegExpCustomFixedCharactersDialog() = default;
