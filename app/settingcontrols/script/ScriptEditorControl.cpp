/*
 * Builds and drives a script editor widget. buildEditor lays out a status label and the Export,
 * Import and optional Help buttons above a ZDQsciScintilla. addAssistance may place a function
 * list beside it, read from the language's API document. showStatus shows Export only after a
 * passing check. Import reads a chosen file into the editor, then rechecks it and updates the
 * value; export writes the editor's text to a chosen file.
 */
#include "ScriptEditorControl.h"

#include "ScriptText.h"
#include "ZDQsciScintilla.h"
#include "ZDScriptAssistance.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ModalGuard.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <Qsci/qscilexer.h>

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

ScriptEditorControl::~ScriptEditorControl()
{
    // The lexer is ours; an editor that outlives the control must not keep pointing at it.
    if (m_editor && m_lexer && m_editor->lexer() == m_lexer)
        m_editor->setLexer(nullptr);
    releaseEditorLexer(m_lexer);
}

QString ScriptEditorControl::resourceDocPath(const QString &pattern)
{
    // The pattern's %1 takes the resources path and %2 the current language, so
    // "%1/doc/api_%2.xml" names the API document of that language.
    return pattern.arg(ZDConfig::instance()->resourcesPath(), ZDSettings::instance()->language());
}

// m_lexer records the lexer handed to the editor, so the destructor can detach and release it.
void ScriptEditorControl::buildEditor(QWidget *parent, bool withHelp, bool primaryButtons, int height,
                                      QsciLexer *lexer, const QStringList &apiWords)
{
    m_widget = new QWidget(parent);
    m_outer = new QHBoxLayout(m_widget);
    m_outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    m_status = new QLabel(m_widget);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setFixedWidth(160);
    m_status->setStyleSheet(QStringLiteral("font-size:14px;"));
    tools->addWidget(m_status);
    tools->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));
    m_export = new QPushButton(translateText(QStringLiteral("#IDS_Export")), m_widget);
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_import = new QPushButton(translateText(QStringLiteral("#IDS_Import")), m_widget);
    m_import->setObjectName(QStringLiteral("importButton"));
    tools->addWidget(m_export);
    tools->addWidget(m_import);
    if (primaryButtons) {
        m_export->setStyleSheet(PrimaryButtonStyle);
        m_import->setStyleSheet(PrimaryButtonStyle);
    }
    if (withHelp) {
        m_help = new QPushButton(translateText(QStringLiteral("#IDS_Help")), m_widget);
        m_help->setObjectName(QStringLiteral("helpButton"));
        tools->addWidget(m_help);
    }
    // Export starts hidden and is shown only by a passing showStatus.
    m_export->hide();
    column->addLayout(tools);
    m_editor = new ZDQsciScintilla(m_widget);
    m_lexer = lexer;
    m_editor->setUp(height, lexer, apiWords);
    column->addWidget(m_editor);
    m_outer->addLayout(column);
    connect(m_export, &QPushButton::clicked, this, &ScriptEditorControl::exportScript);
    connect(m_import, &QPushButton::clicked, this, &ScriptEditorControl::importScript);
}

void ScriptEditorControl::addAssistance(const QStringList &names)
{
    const QString path = resourceDocPath(QStringLiteral("%1/doc/api_%2.xml"));
    if (!QFileInfo::exists(path))
        return;
    QStringList named = names;
    named.removeAll(QString()); // no row for a nameless function
    auto *list = new ZDScriptAssistance;
    // The list stays unparented until init succeeds, so a failed one is deleted here. A successful
    // one is parented to m_widget and added to m_outer beside the editor column, which buildEditor
    // must have created.
    if (!list->init(path, named, 300)) {
        delete list;
        return;
    }
    list->setParent(m_widget);
    m_outer->addWidget(list);
    m_assistance = list;
}

void ScriptEditorControl::showStatus(bool passed, const QString &errorText)
{
    // Runs on every keystroke: a style sheet set again would re-polish the label each time.
    const QString style = passed ? QStringLiteral("color: green;") : QStringLiteral("color: red;");
    if (m_status->styleSheet() != style)
        m_status->setStyleSheet(style);
    if (passed) {
        m_status->setText(QStringLiteral("OK"));
        m_export->show();
        return;
    }
    // A failure reads "ERROR:" followed by the error text, or just "ERROR" when no text is given,
    // and hides Export.
    m_status->setText(errorText.isEmpty() ? QStringLiteral("ERROR") : QStringLiteral("ERROR:") + errorText);
    m_export->hide();
}

void ScriptEditorControl::clearStatus()
{
    m_status->setText(QString());
    m_export->hide();
}

void ScriptEditorControl::toast(const QString &key)
{
    ToastLabel::showToast(m_widget, translateText(key), 3000, 12);
}

void ScriptEditorControl::importScript()
{
    if (!m_editor)
        return;
    const FileTexts texts = fileTexts();
    const std::optional<QStringList> files = runModalFor(this, [&texts] {
        return showFileDialog(QStringLiteral("openfile"), translateText(QLatin1String(texts.importCaption)),
                              QLatin1String(texts.filter));
    });
    // The page (and this control, or only its editor) may have gone while the dialog was open.
    if (!files || files->size() != 1 || !m_editor)
        return;
    // The editor is cleared before the file is opened, so a file that cannot be opened or is too
    // large leaves it empty.
    m_editor->clear();
    QFile file(files->first());
    // A script the device can hold is far smaller; a huge file is refused, not read into memory.
    constexpr qint64 kMaxScriptFile = qint64(16) << 20;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxScriptFile) {
        toast(QLatin1String(texts.importFailed));
        return;
    }
    // Decoding takes the current language setting as well as the raw bytes.
    const QString text = scripttext::decodeScriptFile(file.readAll(), ZDSettings::instance()->language());
    m_editor->setText(text);
    file.close();
    // The imported text is checked first, so the status and the Export button reflect it before
    // the value is marked changed.
    checkScript();
    updateValue(true);
    m_editor->setFocus();
    toast(QLatin1String(texts.importSuccess));
}

void ScriptEditorControl::exportScript()
{
    if (!m_editor)
        return;
    const FileTexts texts = fileTexts();
    const std::optional<QStringList> files = runModalFor(this, [&texts] {
        return showFileDialog(QStringLiteral("savefile"), translateText(QLatin1String(texts.exportCaption)),
                              QLatin1String(texts.filter));
    });
    // The page (and this control, or only its editor) may have gone while the dialog was open.
    if (!files || files->size() != 1 || !m_editor)
        return;
    // The user chose the file: a failure names it.
    const QString path = files->first();
    QString reason;
    // The writer reports its reason, which goes into the message alongside the chosen path.
    if (!scripttext::writeScriptFile(path, m_editor->text(), &reason)) {
        reportFileNotWritten(m_widget, QLatin1String(texts.exportFailed), path, reason);
        return;
    }
    toast(QLatin1String(texts.exportSuccess));
}
