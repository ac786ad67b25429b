/*
 * Edits one data-format rule as an ordered list of rule commands. The dialog holds a tool box of
 * command tiles, one page per classification, a parameter editor (DataFormatCmdEdit) and the
 * command list. Clicking a tile loads that command's empty fields into the editor with Add shown;
 * clicking a list item loads its parameters back with Update shown, bound to that item. The
 * editor's event filter shows an ASCII table for a focused CHAR field and a keyboard for a KEY
 * field, and their clicks append to that field. OK joins every item's command, in list order, into
 * the entry's rule, making a new entry when none was given.
 */
#include "DataFormatEditDlg.h"

#include "DataFormatLineEdit.h"

#include "base/ZDI18nUtil.h"
#include "settingcontrols/dataformat/text/DataFormatCmdConfig.h"
#include "settingcontrols/dataformat/text/DataFormatList.h"
#include "settingcontrols/dataformat/text/DataFormatRules.h"
#include "widgets/AsciiInputWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/KeyboardWidget.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolBox>
#include <QVBoxLayout>

namespace {

const char kDfEditMainStyle[] =
    ".QWidget{background-color:rgb(240, 240, 240);}QWidget{font-size:14px; color:#000000;}"
    "QPushButton{border:1px solid #dbdbdb; border-radius:6px; background-color:#0c3484; color:#ffffff;}"
    "QPushButton:hover{border-width:2px;}";
const char kDfToolBoxStyle[] =
    "QToolBoxButton {min-height:25px;}QToolBox::tab {background-color:#e0e0e0; color:black;border:1px solid "
    "#c0c0c0; border-radius:0px;}QToolBox::tab:selected {background-color:#d0d0d0; border-bottom:none;}"
    "QToolBox::tab:hover {background-color: #c0c0c0;}";
const char kDfListStyle[] = "QListWidget::Item{color:rgb(12, 52, 132);}QListWidget::Item:hover{background:rgba(12, "
                            "52, 132, 24);}QListWidget::Item:selected{background:rgba(12, 52, 132, 64);}";
const char kDfTileButtonStyle[] =
    "QPushButton {background:none; border:none; background-color:transparent;}QPushButton:hover{border:1px solid "
    "#c0c0c0;}";

// A list item's text: the command's name and its text after the code.
QString dfItemText(const QString &name, const QString &command)
{
    // The first two characters are the code: name "N" and command "E4xy" give "Nxy".
    return name + command.mid(2);
}

} // namespace

// ---- DataFormatCmdEdit

DataFormatCmdEdit::DataFormatCmdEdit(QWidget *parent)
    : QWidget(parent)
{
    // Lets the style sheet paint this plain QWidget's background.
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *upper = new QWidget(this);
    auto *upperLayout = new QHBoxLayout(upper);
    m_help = new QLabel(upper);
    // Up to 500 pixels; on a small screen the help wraps narrower so the fields keep their labels.
    m_help->setMinimumWidth(240);
    m_help->setMaximumWidth(500);
    m_help->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_help->setWordWrap(true);
    m_help->setStyleSheet(QStringLiteral("font-size:14px; padding-top:3px;"));
    upperLayout->addWidget(m_help);
    auto *column = new QVBoxLayout;
    m_paramBox = new QWidget(upper);
    m_paramLayout = new QVBoxLayout(m_paramBox);
    m_paramLayout->setContentsMargins(0, 0, 0, 0);
    m_paramLayout->setSpacing(10);
    m_paramLayout->setAlignment(Qt::AlignTop);
    column->addWidget(m_paramBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_update = new QPushButton(translateText(QStringLiteral("#IDS_Update")), upper);
    m_update->setObjectName(QStringLiteral("btnUpdate"));
    m_add = new QPushButton(translateText(QStringLiteral("#IDS_Add")), upper);
    m_add->setObjectName(QStringLiteral("btnAddCmd"));
    // Both stay hidden until a tile or a list item picks which one applies.
    for (QPushButton *b : {m_update, m_add}) {
        b->setFixedSize(100, 30);
        b->setStyleSheet(PrimaryButtonStyle);
        b->hide();
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    upperLayout->addLayout(column);
    layout->addWidget(upper);
    layout->addStretch();

    // The ASCII table and the keyboard keep their own width: a narrow dialog scrolls them
    // sideways instead of squeezing their keys together.
    auto *bottomScroll = new QScrollArea(this);
    bottomScroll->setObjectName(QStringLiteral("bottomScroll"));
    bottomScroll->setFrameShape(QFrame::NoFrame);
    bottomScroll->setWidgetResizable(true);
    bottomScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar's extent is added so a horizontal bar does not cover part of the panel's 400
    // pixels.
    bottomScroll->setMinimumHeight(400 + bottomScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Created without a parent; setWidget below makes the scroll area its owner.
    m_bottom = new QWidget;
    m_bottom->setObjectName(QStringLiteral("ID_WIDGET_BOTTOM"));
    m_bottom->setStyleSheet(QStringLiteral("color:#000000;"));
    m_bottom->setMinimumHeight(400);
    auto *bottomLayout = new QVBoxLayout(m_bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomScroll->setWidget(m_bottom);
    layout->addWidget(bottomScroll);

    // Invalid input gets a toast from composeCommand and nothing is emitted.
    connect(m_add, &QPushButton::clicked, this, [this] {
        QString command;
        if (composeCommand(command))
            emit add(command);
    });
}

QList<DataFormatLineEdit *> DataFormatCmdEdit::paramEdits() const
{
    QList<DataFormatLineEdit *> edits;
    // Each direct child widget of the parameter box is one row; the first DataFormatLineEdit
    // inside each row is taken, in the order the rows became children.
    for (QObject *child : m_paramBox->children()) {
        auto *row = qobject_cast<QWidget *>(child);
        if (!row)
            continue;
        if (auto *edit = row->findChild<DataFormatLineEdit *>())
            edits << edit;
    }
    return edits;
}

bool DataFormatCmdEdit::setCommand(DataFormatCmdConfig *config, const QString &code)
{
    m_config = config;
    m_code = code;
    // Everything from the last command is reset first, so a call with an empty code or no config
    // leaves an empty editor showing the tips and returns false.
    m_add->hide();
    m_update->hide();
    m_editedItem = nullptr;
    disconnect(m_updateBinding);
    showInputPanel(false, true);
    m_focused = nullptr;
    clearWidgetLayout(m_paramBox);
    if (!config || code.isEmpty()) {
        m_help->setText(translateText(QStringLiteral("#IDS_RuleHelper_Tips")));
        return false;
    }
    m_help->setText(translateText(QStringLiteral("#IDS_RuleHelper")) + code + QStringLiteral(" - ")
                    + config->commandDescription(code));
    for (const DataFormatParamInfo &info : config->paramInfos(code))
        m_paramLayout->addWidget(createParamRow(this, info));
    const QList<DataFormatLineEdit *> edits = paramEdits();
    if (!edits.isEmpty())
        edits.first()->setFocus();
    return true;
}

bool DataFormatCmdEdit::composeCommand(QString &out)
{
    QStringList values;
    bool complete = true;
    // Every field is read, even after an empty one, so values keeps one entry per field.
    for (DataFormatLineEdit *edit : paramEdits()) {
        values << edit->paramValue();
        if (values.last().isEmpty())
            complete = false;
    }
    // Both halves of a substitution pair up code by code; unequal halves would make the device
    // read another rule than the one shown.
    if (complete && m_code == QLatin1String("E4") && values.size() == 2 && values.at(0).size() != values.at(1).size())
        complete = false;
    if (!complete) {
        ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_DataFormat_InputUncorrect")), 3000, 12);
        return false;
    }
    out = composeRuleCommand(m_code, values);
    return true;
}

bool DataFormatCmdEdit::editItem(DataFormatCmdConfig *config, QListWidgetItem *item)
{
    if (!item)
        return false;
    // An item whose name was not found holds no command, so it parses to an empty code, setCommand
    // fails and nothing is loaded.
    const RuleCommand command = parseRuleCommand(item->data(Qt::UserRole).toString());
    if (!setCommand(config, command.code))
        return false;
    const QList<DataFormatLineEdit *> edits = paramEdits();
    // The command stays shown, but a parameter count unlike the field count fills nothing and
    // shows no Update button.
    if (command.params.isEmpty() || command.params.size() != edits.size())
        return false;
    for (int i = 0; i < edits.size(); ++i) {
        DataFormatLineEdit *edit = edits.at(i);
        const QString &value = command.params.at(i);
        if (edit->type() == QLatin1String("CHAR")) {
            // A CHAR value holds two hex digits per character, as the ASCII table writes them:
            // "0D0A" appends "0D" and then "0A".
            for (int k = 0; k < value.size(); k += 2)
                edit->appendChar(value.mid(k, 2));
        } else if (edit->type() == QLatin1String("KEY")) {
            // A KEY value holds four characters per key.
            for (int k = 0; k < value.size(); k += 4)
                edit->appendKey(value.mid(k, 4));
        } else {
            edit->setText(value);
        }
    }
    m_update->show();
    // The old binding is cut so one click updates only the item loaded last.
    disconnect(m_updateBinding);
    m_editedItem = item;
    m_updateBinding = connect(m_update, &QPushButton::clicked, this, &DataFormatCmdEdit::updateEditedItem);
    return true;
}

void DataFormatCmdEdit::updateEditedItem()
{
    QString command;
    if (!m_editedItem || !composeCommand(command))
        return;
    // An unknown code leaves the item as it was, yet the editor is still cleared.
    const QString name = m_config ? m_config->commandName(command.left(2)) : QString();
    if (!name.isEmpty()) {
        m_editedItem->setText(dfItemText(name, command));
        m_editedItem->setData(Qt::UserRole, command);
    }
    setCommand(m_config, QString());
}

void DataFormatCmdEdit::showInputPanel(bool show, bool ascii)
{
    if (m_ascii)
        m_ascii->hide();
    if (m_keyboard)
        m_keyboard->hide();
    // Reset on every call so a hidden panel no longer forces the scroll area's width.
    m_bottom->setMinimumWidth(0);
    if (!show)
        return;
    // Each panel is made on first use and then reused; the two are never shown together.
    if (ascii && !m_ascii) {
        m_ascii = new AsciiInputWidget(m_bottom);
        m_bottom->layout()->addWidget(m_ascii);
        connect(m_ascii, &AsciiInputWidget::clicked, this, [this](int code) {
            // Only codes 0 to 255 are taken, written as two uppercase hex digits: 10 becomes "0A".
            if (m_focused && code >= 0 && code <= 255)
                m_focused->appendChar(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
        });
    }
    if (!ascii && !m_keyboard) {
        m_keyboard = new KeyboardWidget(m_bottom);
        m_bottom->layout()->addWidget(m_keyboard);
        connect(m_keyboard, &KeyboardWidget::clicked, this, [this](const QString &, const QString &realCode) {
            if (m_focused)
                m_focused->appendKey(realCode);
        });
    }
    QWidget *panel = ascii ? static_cast<QWidget *>(m_ascii) : static_cast<QWidget *>(m_keyboard);
    panel->show();
    // The bottom's minimum width follows the shown panel, so a narrow dialog scrolls it sideways
    // instead of squeezing it.
    m_bottom->setMinimumWidth(panel->sizeHint().width());
}

bool DataFormatCmdEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Only events of the parameter fields are looked at, and every event is still passed on.
    if (auto *edit = qobject_cast<DataFormatLineEdit *>(watched)) {
        if (event->type() == QEvent::FocusIn) {
            m_focused = edit;
            if (edit->type() == QLatin1String("CHAR"))
                showInputPanel(true, true);
            else if (edit->type() == QLatin1String("KEY"))
                showInputPanel(true, false);
        } else if (event->type() == QEvent::FocusOut) {
            m_focused = nullptr;
            showInputPanel(false, true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- DataFormatEditDlg

DataFormatEditDlg::DataFormatEditDlg(DataFormatCmdConfig *config, DataFormatEntry *entry, QWidget *parent)
    : NDialogEx(parent)
    , m_config(config)
    , m_entry(entry)
{
    initFrame();
    setAttribute(Qt::WA_StyledBackground);
    initUi();
}

DataFormatEditDlg::~DataFormatEditDlg()
{
    qDebug() << "DataFormatEditDlg::~DataFormatEditDlg()...";
}

void DataFormatEditDlg::initUi()
{
    initTitleBar();
    setFixedSize(fitSizeToScreen(QSize(1460, 950), 30, 30));
    setTitle(translateText(QStringLiteral("#IDS_EditDataFormat")));

    auto *outer = new QVBoxLayout(contentWidget);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *main = new QWidget(contentWidget);
    main->setObjectName(QStringLiteral("widgetMain"));
    main->setStyleSheet(QLatin1String(kDfEditMainStyle));
    outer->addWidget(main);
    auto *mainLayout = new QHBoxLayout(main);

    m_toolBox = new QToolBox(main);
    m_toolBox->setObjectName(QStringLiteral("toolBoxCmds"));
    m_toolBox->setFixedWidth(300);
    m_toolBox->setStyleSheet(QLatin1String(kDfToolBoxStyle));
    mainLayout->addWidget(m_toolBox);

    auto *column = new QVBoxLayout;
    auto *info = new QWidget(main);
    info->setObjectName(QStringLiteral("widgetCmdInfo"));
    info->setMinimumHeight(200);
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    m_cmdEdit = new DataFormatCmdEdit(info);
    m_cmdEdit->setObjectName(QStringLiteral("widgetCmdEdit"));
    infoLayout->addWidget(m_cmdEdit);
    column->addWidget(info);

    auto *listArea = new QWidget(main);
    listArea->setObjectName(QStringLiteral("widget_7"));
    listArea->setFixedHeight(200);
    auto *listLayout = new QHBoxLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(listArea);
    m_list->setObjectName(QStringLiteral("listWidgetCmds"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(QLatin1String(kDfListStyle));
    listLayout->addWidget(m_list);
    auto *buttons = new QVBoxLayout;
    const struct {
        const char *name;
        const char *text;
    } buttonTexts[] = {{"btnDel", "#IDS_Delete"},       {"btnMoveUp", "#IDS_MoveUp"}, {"btnMoveDown", "#IDS_MoveDown"},
                       {"btnCancel", "#IDS_Cancel"}, {"btnOK", "#IDS_OK"}};
    QList<QPushButton *> made;
    for (const auto &b : buttonTexts) {
        auto *button = new QPushButton(translateText(QString::fromLatin1(b.text)), listArea);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setMaximumHeight(30);
        buttons->addWidget(button);
        made << button;
    }
    // made follows buttonTexts: 0 Delete, 1 Move up, 2 Move down, 3 Cancel, 4 OK; the connects
    // below index into it, so reordering the table changes what each button does.
    made.at(3)->setMinimumWidth(80);
    made.at(4)->setMinimumWidth(80);
    buttons->addStretch();
    listLayout->addLayout(buttons);
    column->addWidget(listArea);
    mainLayout->addLayout(column);

    // The command tiles, one page per group.
    QPixmap icon(QStringLiteral(":/res/icon/login_manage.png"));
    // A missing icon leaves the tiles without a picture; they still work.
    if (!icon.isNull())
        icon = icon.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QStringList groups = m_config ? m_config->classificationNames() : QStringList();
    for (int g = 0; g < groups.size(); ++g) {
        auto *page = new QWidget;
        // The page keeps its group index as text.
        page->setWhatsThis(QString::number(g));
        page->setStyleSheet(QStringLiteral(".QWidget {background-color:white;}"));
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->setAlignment(Qt::AlignTop);
        // m_config is not null here: groups is empty without it.
        for (const auto &function : m_config->functions(groups.at(g))) {
            auto *tile = new QWidget(page);
            tile->setFixedHeight(85);
            auto *tileLayout = new QVBoxLayout(tile);
            tileLayout->setAlignment(Qt::AlignTop);
            auto *row = new QHBoxLayout;
            row->addStretch();
            auto *button = new QPushButton(tile);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QLatin1String(kDfTileButtonStyle));
            button->setIcon(QIcon(icon));
            button->setIconSize(QSize(40, 40));
            button->setFixedSize(40, 40);
            // The object name is the command code; onToolBoxBtnClicked hands it to setCommand.
            button->setObjectName(function.first);
            connect(button, &QPushButton::clicked, this, &DataFormatEditDlg::onToolBoxBtnClicked);
            row->addWidget(button);
            row->addStretch();
            tileLayout->addLayout(row);
            auto *name = new QLabel(function.second, tile);
            name->setToolTip(function.second);
            name->setAlignment(Qt::AlignCenter);
            tileLayout->addWidget(name);
            pageLayout->addWidget(tile);
        }
        m_toolBox->addItem(page, groups.at(g));
    }

    connect(m_cmdEdit, &DataFormatCmdEdit::add, this, [this](const QString &command) {
        addRuleCommand(command);
        // The new command becomes the selected row.
        m_list->setCurrentRow(m_list->count() - 1);
    });
    connect(made.at(0), &QPushButton::clicked, this, &DataFormatEditDlg::deleteCommand);
    connect(made.at(1), &QPushButton::clicked, this, [this] { moveCommand(-1); });
    connect(made.at(2), &QPushButton::clicked, this, [this] { moveCommand(1); });
    connect(m_list, &QListWidget::itemClicked, this, &DataFormatEditDlg::onListWidgetItemClicked);
    connect(made.at(4), &QPushButton::clicked, this, &DataFormatEditDlg::acceptRule);
    connect(made.at(3), &QPushButton::clicked, this, &QDialog::reject);

    // An existing rule is split into its commands, each becoming one list item.
    if (m_entry && !m_entry->rule.isEmpty())
        for (const QString &command : splitRuleCommands(m_entry->rule))
            addRuleCommand(command);
    m_cmdEdit->setCommand(m_config, QString());
}

void DataFormatEditDlg::addRuleCommand(const QString &command)
{
    // An unknown code still adds an item, but one without text or command, which adds nothing to
    // the rule on OK.
    auto *item = new QListWidgetItem(m_list);
    item->setSizeHint(QSize(item->sizeHint().width(), 30));
    const QString name = m_config ? m_config->commandName(command.left(2)) : QString();
    if (!name.isEmpty()) {
        item->setText(dfItemText(name, command));
        item->setData(Qt::UserRole, command);
    }
    m_cmdEdit->setCommand(m_config, QString());
}

void DataFormatEditDlg::deleteCommand()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem *item = selected.first();
    // The editor is cleared first so Update cannot reach an item that is about to be deleted.
    if (item == m_cmdEdit->editedItem())
        m_cmdEdit->setCommand(m_config, QString());
    delete m_list->takeItem(m_list->row(item));
}

void DataFormatEditDlg::moveCommand(int step)
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = m_list->row(selected.first());
    const int to = row + step;
    // Moving row 0 up gives -1, and moving the last row down gives count; both do nothing.
    if (to < 0 || to >= m_list->count())
        return;
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    m_list->setCurrentRow(to);
}

void DataFormatEditDlg::acceptRule()
{
    if (!m_entry) {
        // The new entry gets index 0, length 9999 and symbology "999", and stays owned by the
        // dialog until takeNewEntry.
        m_newEntry = std::make_unique<DataFormatEntry>();
        m_newEntry->index = 0;
        m_newEntry->length = 9999;
        m_newEntry->symbology = QStringLiteral("999");
        m_entry = m_newEntry.get();
    }
    QString rule;
    for (int i = 0; i < m_list->count(); ++i)
        rule += m_list->item(i)->data(Qt::UserRole).toString();
    m_entry->rule = rule;
    accept();
}

DataFormatEntry *DataFormatEditDlg::takeNewEntry()
{
    // The caller takes ownership; the result is null when an entry was passed in, when OK was not
    // pressed, or on a second call.
    return m_newEntry.release();
}

void DataFormatEditDlg::onToolBoxBtnClicked()
{
    // The selection is cleared so Delete and the move buttons no longer act on a row while a new
    // command is being set up.
    m_list->clearSelection();
    auto *button = qobject_cast<QPushButton *>(sender());
    if (button && m_cmdEdit->setCommand(m_config, button->objectName()))
        m_cmdEdit->addButton()->show();
}

void DataFormatEditDlg::onListWidgetItemClicked(QListWidgetItem *item)
{
    m_cmdEdit->editItem(m_config, item);
}
