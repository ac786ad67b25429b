// The data-format editors without a device: the parameter field (items, cursor snapping, keys),
// the rule editor with its command editor and input panels, and the list dialog with its rows,
// summary and the edit dialogs it opens (each freed again).
#include "WidgetTestEnv.h"

#include "settingcontrols/dataformat/DataFormatEditDlg.h"
#include "settingcontrols/dataformat/DataFormatLineEdit.h"
#include "settingcontrols/dataformat/DataFormatListDlg.h"
#include "settingcontrols/dataformat/ZDDataFormat.h"
#include "settingcontrols/dataformat/text/DataFormatCmdConfig.h"
#include "settingcontrols/dataformat/text/DataFormatList.h"

#include "base/ZDI18nUtil.h"
#include "widgets/AsciiInputWidget.h"
#include "widgets/KeyboardWidget.h"
#include "widgets/ToastLabel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolBox>
#include <QtTest>

#include <memory>

namespace {

// Builds a parameter description with the note "Note", the given type and length, and an optional
// maximum that defaults to empty.
DataFormatParamInfo param(const char *type, const char *length, const char *max = "")
{
    return {QStringLiteral("Note"), QLatin1String(type), QLatin1String(length), QLatin1String(max)};
}

// A field as the command editor makes it, shown so that it takes keys and focus.
struct Field
{
    // The row owns the edit as a child widget, so resetting the unique_ptr at scope end frees
    // both.
    std::unique_ptr<QWidget> row;
    DataFormatLineEdit *edit = nullptr;
    explicit Field(const DataFormatParamInfo &info)
        : row(createParamRow(nullptr, info))
    {
        edit = row->findChild<DataFormatLineEdit *>();
        row->show();
        edit->setFocus();
    }
};

// Collects the hex code of each item, the first member of each pair, so tests can compare codes
// without depending on display text.
QStringList codesOf(const DataFormatLineEdit *edit)
{
    QStringList codes;
    for (const auto &item : edit->items())
        codes << item.first;
    return codes;
}

// Searches the whole top-level window for ToastLabel children and returns the text of the first
// visible one, or an empty string if none is shown.
QString visibleToast(QWidget *over)
{
    for (ToastLabel *t : over->window()->findChildren<ToastLabel *>())
        if (t->isVisible())
            return t->text();
    return QString();
}

QPushButton *buttonNamed(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

// Builds n empty format lines numbered from 0. For n = 2 it gives "Data Format 0:\r\nData Format
// 1:\r\n".
QString formatsLines(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("Data Format %1:\r\n").arg(i);
    return text;
}

} // namespace

class TestSettingControlsDataFormatUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void charItems_data();
    void charItems();
    void fullFieldInsertsAtCursor();
    void cursorSnaps();
    void typedKeys();
    void numField_data();
    void numField();
    void keyField();
    void ruleLoadedAndWrittenBack();
    void commandWithoutParameters();
    void moveAtEnds();
    void newEntryEmptyRule();
    void substitutionHalves_data();
    void substitutionHalves();
    void panelsFollowFocus();
    void updateRewritesItem();
    void listDialogRows();
    void formatLinesOffered();
    void lengthCell();
    void addAndEditFreeDialogs();
    void controlValueTexts();
    void normalizeKeepsLastPerFormat();
};

void TestSettingControlsDataFormatUi::initTestCase()
{
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
}

void TestSettingControlsDataFormatUi::charItems_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("display");
    // Printable codes show as the character, while space, CR and DEL show in brackets. Bytes above
    // 7F show as "[0xHH]", and lower-case hex is upper-cased. Codes that are not exactly two hex
    // digits give an empty display.
    QTest::newRow("letter") << "41" << "A";
    QTest::newRow("space") << "20" << "[ ]";
    QTest::newRow("CR") << "0D" << "[CR]";
    QTest::newRow("DEL") << "7F" << "[DEL]";
    QTest::newRow("high byte") << "C8" << "[0xC8]";
    QTest::newRow("lower case hex") << "c8" << "[0xC8]";
    QTest::newRow("three digits refused") << "041" << "";
    QTest::newRow("not hex refused") << "ZZ" << "";
}

void TestSettingControlsDataFormatUi::charItems()
{
    QFETCH(QString, code);
    QFETCH(QString, display);
    QCOMPARE(DataFormatLineEdit::charDisplayText(code), display);
    Field f(param("CHAR", "1"));
    // appendChar reports success exactly when the code has a display. A refused code leaves the
    // field empty.
    QCOMPARE(f.edit->appendChar(code), !display.isEmpty());
    QCOMPARE(f.edit->text(), display);
    // Length 1: a second character replaces the first.
    QVERIFY(f.edit->appendChar(QStringLiteral("42")));
    QCOMPARE(f.edit->text(), QStringLiteral("B"));
    // paramValue holds the hex code, not the displayed text.
    QCOMPARE(f.edit->paramValue(), QStringLiteral("42"));
}

void TestSettingControlsDataFormatUi::fullFieldInsertsAtCursor()
{
    Field f(param("CHAR", "15"));
    for (int i = 0; i < 15; ++i)
        QVERIFY(f.edit->appendChar(QStringLiteral("%1").arg(0x41 + i, 2, 16).toUpper()));
    QCOMPARE(f.edit->text(), QStringLiteral("ABCDEFGHIJKLMNO"));
    // Home and three Right presses move over whole items, so the cursor lands before item 3, "D".
    QTest::keyClick(f.edit, Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(f.edit, Qt::Key_Right);
    QCOMPARE(f.edit->itemIndex(), 3);
    // In a full field the new item is inserted at the cursor and the last item, "O", is dropped,
    // keeping 15 items. The cursor moves past "[CR]": item index 4, text position 3 + 4 = 7.
    QVERIFY(f.edit->appendChar(QStringLiteral("0D")));
    QCOMPARE(f.edit->text(), QStringLiteral("ABC[CR]DEFGHIJKLMN"));
    QCOMPARE(f.edit->items().size(), 15);
    QCOMPARE(f.edit->itemIndex(), 4);
    QCOMPARE(f.edit->cursorPosition(), 7);
}

// A position inside an item's display snaps to the boundary before it; right after it, after it.
void TestSettingControlsDataFormatUi::cursorSnaps()
{
    Field f(param("CHAR", "15"));
    f.edit->appendChar(QStringLiteral("41"));
    f.edit->appendChar(QStringLiteral("0D"));
    f.edit->appendChar(QStringLiteral("42"));
    QCOMPARE(f.edit->text(), QStringLiteral("A[CR]B"));
    // Position 3 lies inside "[CR]", which spans positions 1 to 5, so it snaps back to 1, before
    // item 1.
    f.edit->setCursorPosition(3);
    QCOMPARE(f.edit->itemIndex(), 1);
    QCOMPARE(f.edit->cursorPosition(), 1);
    // Position 5 is right after "[CR]", so it stays at 5, before item 2.
    f.edit->setCursorPosition(5);
    QCOMPARE(f.edit->itemIndex(), 2);
    QCOMPARE(f.edit->cursorPosition(), 5);
    // A click far right of the text puts the cursor after the last item.
    QTest::mouseClick(f.edit, Qt::LeftButton, Qt::NoModifier, QPoint(f.edit->width() - 3, f.edit->height() / 2));
    QCOMPARE(f.edit->itemIndex(), 3);
    // A click at the left edge, then a key: typed at the start.
    QTest::mouseClick(f.edit, Qt::LeftButton, Qt::NoModifier, QPoint(1, f.edit->height() / 2));
    QCOMPARE(f.edit->itemIndex(), 0);
    // From the start, each Right press passes one item: "A" to position 1, then "[CR]" to position
    // 5. Backspace then removes "[CR]" as a whole.
    QTest::keyClick(f.edit, Qt::Key_Right);
    QTest::keyClick(f.edit, Qt::Key_Right);
    QCOMPARE(f.edit->cursorPosition(), 5);
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    QCOMPARE(f.edit->text(), QStringLiteral("AB"));
    QCOMPARE(f.edit->cursorPosition(), 1);
}

void TestSettingControlsDataFormatUi::typedKeys()
{
    Field f(param("CHAR", "15"));
    // A printable key adds its ASCII code, and Space adds "20", shown as "[ ]".
    QTest::keyClick(f.edit, 'A');
    QTest::keyClick(f.edit, Qt::Key_Space);
    QTest::keyClick(f.edit, Qt::Key_A, Qt::ControlModifier); // ignored
    QCOMPARE(codesOf(f.edit), (QStringList{"41", "20"}));
    QCOMPARE(f.edit->text(), QStringLiteral("A[ ]"));
    // A character outside ASCII encodes as two bytes here and is refused.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QString::fromUtf8("é"));
    QApplication::sendEvent(f.edit, &accented);
    QCOMPARE(codesOf(f.edit), (QStringList{"41", "20"}));
    // Backspace at the start and Delete at the end change nothing.
    QTest::keyClick(f.edit, Qt::Key_Delete);
    QTest::keyClick(f.edit, Qt::Key_Home);
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    QCOMPARE(codesOf(f.edit), (QStringList{"41", "20"}));
    // Delete at the start removes the item after the cursor, "41".
    QTest::keyClick(f.edit, Qt::Key_Delete);
    QCOMPARE(codesOf(f.edit), QStringList{"20"});
    // With one item left, End then Left returns the cursor before item 0.
    QTest::keyClick(f.edit, Qt::Key_End);
    QTest::keyClick(f.edit, Qt::Key_Left);
    QCOMPARE(f.edit->itemIndex(), 0);
}

void TestSettingControlsDataFormatUi::numField_data()
{
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    // The typed digit is appended to the start text and the result is clamped to max. "50" plus
    // "1" gives 501, above 99, so the field shows 99. "500" plus "0" gives 5000, above 4995, so it
    // shows 4995. A leading 0 and letters are refused.
    QTest::newRow("over 99 clamps") << "2" << "99" << "50" << "1" << "99";
    QTest::newRow("within max") << "2" << "99" << "5" << "7" << "57";
    QTest::newRow("first digit 0 refused") << "2" << "99" << "" << "0" << "";
    QTest::newRow("EF: 500 then 0") << "4" << "4995" << "500" << "0" << "4995";
    QTest::newRow("letters refused") << "2" << "99" << "" << "x" << "";
}

void TestSettingControlsDataFormatUi::numField()
{
    QFETCH(QString, length);
    QFETCH(QString, max);
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    Field f(DataFormatParamInfo{QStringLiteral("n"), QStringLiteral("NUM"), length, max});
    // A NUM field's maxLength comes from the length column.
    QCOMPARE(f.edit->maxLength(), length.toInt());
    f.edit->setText(start);
    // Moves the cursor to the end without selecting, so the typed digit is appended.
    f.edit->end(false);
    QTest::keyClicks(f.edit, typed);
    QCOMPARE(f.edit->text(), result);
    QCOMPARE(f.edit->paramValue(), result);
}

void TestSettingControlsDataFormatUi::keyField()
{
    Field f(param("KEY", "99"));
    // A KEY field ignores typed letters; keys come only through appendKey.
    QTest::keyClicks(f.edit, QStringLiteral("ab"));
    QVERIFY(f.edit->items().isEmpty());
    // Key codes take four hex digits, so a two-digit code is refused and the text is unchanged.
    QVERIFY(f.edit->appendKey(QStringLiteral("011F")));
    QVERIFY(!f.edit->appendKey(QStringLiteral("1F")));
    QCOMPARE(f.edit->text(), QStringLiteral("011F"));
    // One item plus 120 appends is capped at 99 items, the length given. Failed appends are
    // ignored here.
    for (int i = 0; i < 120; ++i)
        f.edit->appendKey(QStringLiteral("0028"));
    QCOMPARE(f.edit->items().size(), 99);
}

void TestSettingControlsDataFormatUi::ruleLoadedAndWrittenBack()
{
    DataFormatCmdConfig config;
    DataFormatEntry entry;
    entry.index = 1;
    entry.rule = QStringLiteral("F141B3");
    // The dialog parses entry.rule into list items: F1 with parameter "41", then B3.
    DataFormatEditDlg dialog(&config, &entry);
    QListWidget *list = dialog.commandList();
    QCOMPARE(list->count(), 2);
    // An item's text is the command name followed by its raw parameter.
    QCOMPARE(list->item(0)->text(), config.commandName(QStringLiteral("F1")) + QStringLiteral("41"));
    QCOMPARE(list->item(1)->text(), config.commandName(QStringLiteral("B3")));
    QCOMPARE(dialog.toolBox()->count(), 11);
    QVERIFY(dialog.toolBox()->findChild<QPushButton *>(QStringLiteral("EF")));
    // Every command tile shows the tile picture.
    const QList<QPushButton *> tiles =
        dialog.toolBox()->findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^[0-9A-F]{2}$")));
    // 29 command tiles are named by two upper-case hex digits.
    QCOMPARE(tiles.size(), 29);
    for (QPushButton *tile : tiles)
        QVERIFY2(!tile->icon().pixmap(40, 40).isNull(), qPrintable(tile->objectName()));
    buttonNamed(&dialog, "btnOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Accepting with an existing entry writes the rule back into it. No new entry is made, since
    // one was passed in.
    QCOMPARE(entry.rule, QStringLiteral("F141B3"));
    QVERIFY(!dialog.takeNewEntry());
}

void TestSettingControlsDataFormatUi::commandWithoutParameters()
{
    DataFormatCmdConfig config;
    DataFormatEntry entry;
    entry.rule = QStringLiteral("F141B3ZZ");
    DataFormatEditDlg dialog(&config, &entry);
    dialog.show();
    QCOMPARE(dialog.commandList()->count(), 3); // the unknown code as an empty item
    DataFormatCmdEdit *editor = dialog.commandEditor();
    // With no item selected, the help label shows the general tips.
    QVERIFY(editor->helpLabel()->text() == translateText(QStringLiteral("#IDS_RuleHelper_Tips")));
    // The slot is called directly to select B3. Its description is shown, no fields appear, and
    // there is nothing to update.
    dialog.onListWidgetItemClicked(dialog.commandList()->item(1));
    QVERIFY(editor->helpLabel()->text().contains(config.commandDescription(QStringLiteral("B3"))));
    QVERIFY(editor->paramEdits().isEmpty());
    QVERIFY(editor->updateButton()->isHidden());
    buttonNamed(&dialog, "btnOK")->click();
    QCOMPARE(entry.rule, QStringLiteral("F141B3")); // the unknown command is dropped
}

void TestSettingControlsDataFormatUi::moveAtEnds()
{
    DataFormatCmdConfig config;
    DataFormatEntry entry;
    entry.rule = QStringLiteral("F141B3B4");
    DataFormatEditDlg dialog(&config, &entry);
    QListWidget *list = dialog.commandList();
    // Moving up at row 0 and down at the last row change nothing.
    list->setCurrentRow(0);
    buttonNamed(&dialog, "btnMoveUp")->click();
    list->setCurrentRow(2);
    buttonNamed(&dialog, "btnMoveDown")->click();
    // Row 1 ("B3") moves up, giving B3, F141, B4, with the selection following it to row 0.
    list->setCurrentRow(1);
    buttonNamed(&dialog, "btnMoveUp")->click();
    QCOMPARE(list->currentRow(), 0);
    // Deleting row 2 drops B4, leaving "B3F141".
    list->setCurrentRow(2);
    buttonNamed(&dialog, "btnDel")->click();
    buttonNamed(&dialog, "btnOK")->click();
    QCOMPARE(entry.rule, QStringLiteral("B3F141"));
}

void TestSettingControlsDataFormatUi::newEntryEmptyRule()
{
    DataFormatCmdConfig config;
    // With a null entry, accepting creates a new entry. takeNewEntry hands ownership to the
    // caller, here the unique_ptr.
    DataFormatEditDlg dialog(&config, nullptr);
    buttonNamed(&dialog, "btnOK")->click();
    std::unique_ptr<DataFormatEntry> made(dialog.takeNewEntry());
    QVERIFY(made);
    QCOMPARE(made->index, 0);
    QCOMPARE(made->length, 9999);
    QCOMPARE(made->symbology, QStringLiteral("999"));
    QVERIFY(made->rule.isEmpty());
}

// E4 with halves of unequal length would be read back as another rule: refused with the toast.
void TestSettingControlsDataFormatUi::substitutionHalves_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("added");
    // Equal halves are added as one E4 item whose code lists the halves' characters pairwise: 41
    // with 44, then 42 with 45.
    QTest::newRow("equal") << QStringList{"41", "42"} << QStringList{"44", "45"} << "E40441444245";
    QTest::newRow("second longer") << QStringList{"41"} << QStringList{"44", "45"} << "";
    QTest::newRow("second shorter") << QStringList{"41", "42"} << QStringList{"44"} << "";
    QTest::newRow("second empty") << QStringList{"41"} << QStringList{} << "";
}

void TestSettingControlsDataFormatUi::substitutionHalves()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, added);
    DataFormatCmdConfig config;
    DataFormatEditDlg dialog(&config, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.toolBox()->findChild<QPushButton *>(QStringLiteral("E4"))->click();
    DataFormatCmdEdit *editor = dialog.commandEditor();
    // The Add button appears once a tile has been chosen.
    QVERIFY(editor->addButton()->isVisible());
    const QList<DataFormatLineEdit *> edits = editor->paramEdits();
    QCOMPARE(edits.size(), 2);
    for (const QString &c : first)
        edits.at(0)->appendChar(c);
    for (const QString &c : second)
        edits.at(1)->appendChar(c);
    editor->addButton()->click();
    // A refused addition adds no item, shows the toast over the editor's window, and leaves the
    // fields as typed so they can be corrected.
    if (added.isEmpty()) {
        QCOMPARE(dialog.commandList()->count(), 0);
        QCOMPARE(visibleToast(editor), translateText(QStringLiteral("#IDS_DataFormat_InputUncorrect")));
        QCOMPARE(edits.at(0)->paramValue(), first.join(QString())); // kept
    } else {
        QCOMPARE(dialog.commandList()->count(), 1);
        QCOMPARE(dialog.commandList()->item(0)->data(Qt::UserRole).toString(), added);
        // The added item becomes the current row, and the editor returns to the tips with no
        // fields.
        QCOMPARE(dialog.commandList()->currentRow(), 0);
        QVERIFY(editor->paramEdits().isEmpty()); // back to the tips
    }
}

void TestSettingControlsDataFormatUi::panelsFollowFocus()
{
    DataFormatCmdConfig config;
    DataFormatEditDlg dialog(&config, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Focus checks need the dialog to be the active window, since hasFocus is true only in the
    // active window.
    QApplication::setActiveWindow(&dialog);
    DataFormatCmdEdit *editor = dialog.commandEditor();
    QWidget *bottom = editor->findChild<QWidget *>(QStringLiteral("ID_WIDGET_BOTTOM"));
    QVERIFY(bottom);

    // F2: NUM then CHAR. The NUM field has the focus first: no panel.
    dialog.toolBox()->findChild<QPushButton *>(QStringLiteral("F2"))->click();
    QList<DataFormatLineEdit *> edits = editor->paramEdits();
    QTRY_VERIFY(edits.at(0)->hasFocus());
    // The panels may not exist yet, so either a null panel or a hidden one passes.
    QVERIFY(!editor->asciiPanel() || !editor->asciiPanel()->isVisible());
    QVERIFY(!editor->keyboardPanel() || !editor->keyboardPanel()->isVisible());

    // The CHAR field: the ASCII panel in the bottom area; a tile adds its code, focus stays.
    edits.at(1)->setFocus();
    QTRY_VERIFY(editor->asciiPanel() && editor->asciiPanel()->isVisible());
    QCOMPARE(editor->asciiPanel()->parentWidget(), bottom);
    auto *cr = editor->asciiPanel()->findChild<QWidget *>(QStringLiteral("ascii_13"));
    QVERIFY(cr);
    QTest::mousePress(cr, Qt::LeftButton);
    QTest::mouseRelease(cr, Qt::LeftButton);
    // The ascii_13 tile adds CR: the field shows "[CR]", and its value is "0D".
    QCOMPARE(edits.at(1)->text(), QStringLiteral("[CR]"));
    QCOMPARE(edits.at(1)->paramValue(), QStringLiteral("0D"));
    QVERIFY(edits.at(1)->hasFocus());
    QCOMPARE(editor->focusedEdit(), edits.at(1));
    // The NUM field is set directly. Add then gives F2, then "12", then "0D".
    edits.at(0)->setText(QStringLiteral("12"));
    editor->addButton()->click();
    QCOMPARE(dialog.commandList()->item(0)->data(Qt::UserRole).toString(), QStringLiteral("F2120D"));

    // B5's KEY field: the keyboard panel instead.
    dialog.toolBox()->findChild<QPushButton *>(QStringLiteral("B5"))->click();
    edits = editor->paramEdits();
    QTRY_VERIFY(editor->keyboardPanel() && editor->keyboardPanel()->isVisible());
    QVERIFY(!editor->asciiPanel()->isVisible());
    QCOMPARE(editor->keyboardPanel()->parentWidget(), bottom);
    // Emitting the keyboard panel's signal acts like pressing a key on it; the editor routes the
    // code into B5's KEY field.
    emit editor->keyboardPanel()->clicked(QStringLiteral("011F"), QStringLiteral("011F"));
    QCOMPARE(edits.at(0)->paramValue(), QStringLiteral("011F"));
}

void TestSettingControlsDataFormatUi::updateRewritesItem()
{
    DataFormatCmdConfig config;
    DataFormatEntry entry;
    // Loads as two items: F2 with "05" and "A", then BA with three fields, "03", "AB" and "D".
    entry.rule = QStringLiteral("F20541BA030241420144");
    DataFormatEditDlg dialog(&config, &entry);
    dialog.show();
    DataFormatCmdEdit *editor = dialog.commandEditor();
    dialog.onListWidgetItemClicked(dialog.commandList()->item(1));
    QList<DataFormatLineEdit *> edits = editor->paramEdits();
    QCOMPARE(edits.size(), 3);
    QCOMPARE(edits.at(0)->text(), QStringLiteral("03"));
    QCOMPARE(edits.at(1)->text(), QStringLiteral("AB"));
    QCOMPARE(edits.at(2)->text(), QStringLiteral("D"));
    QVERIFY(editor->updateButton()->isVisibleTo(editor));
    edits.at(2)->appendChar(QStringLiteral("45"));
    editor->updateButton()->click();
    // After "E" is added to the third field, updating rewrites item 1 in place. That field's part
    // goes from "0144" to "024445" as it gains a character, and the edited item is then cleared.
    QCOMPARE(dialog.commandList()->item(1)->data(Qt::UserRole).toString(), QStringLiteral("BA03024142024445"));
    QVERIFY(editor->editedItem() == nullptr);
    // Deleting the item being updated resets the editor.
    dialog.onListWidgetItemClicked(dialog.commandList()->item(0));
    QCOMPARE(editor->editedItem(), dialog.commandList()->item(0));
    dialog.commandList()->setCurrentRow(0);
    buttonNamed(&dialog, "btnDel")->click();
    QVERIFY(editor->paramEdits().isEmpty());
    QVERIFY(editor->updateButton()->isHidden());
    buttonNamed(&dialog, "btnOK")->click();
    QCOMPARE(entry.rule, QStringLiteral("BA03024142024445"));
}

// Rows, summary and saved value of the list dialog.
void TestSettingControlsDataFormatUi::listDialogRows()
{
    DataFormatListDlg dialog;
    // Format 3 has no line: its row shows the first format, keeps 3, is missing from the summary
    // and stays in the value.
    const QString value = QStringLiteral("069990030012F141|169999999999B3|369999999999B4|169999999999");
    // The format text has three lines, 0 to 2. The value has four entries, the last with no rule
    // after its prefix.
    QVERIFY(dialog.loadDataFormats(QStringLiteral("0:;\r\n1:;\r\n2:;\r\n"), value));
    QCOMPARE(dialog.table()->rowCount(), 3); // the last entry has no rule
    auto *format = qobject_cast<QComboBox *>(dialog.table()->cellWidget(2, 0));
    QCOMPARE(format->count(), 3);
    // Entry 3 has no format line, so its combo shows index 0 while the entry keeps index 3.
    QCOMPARE(format->currentIndex(), 0);
    QCOMPARE(dialog.entries()->at(2)->index, 3);
    // Carriage returns are stripped before comparing, leaving one line per format in order.
    QCOMPARE(dialog.summary()->toPlainText().remove(QLatin1Char('\r')).trimmed(),
             QStringLiteral("0:069990030012F141;\n1:169999999999B3;\n2:;"));
    QCOMPARE(joinDataFormatEntries(*dialog.entries()),
             QStringLiteral("069990030012F141|169999999999B3|369999999999B4"));
    // Picking another format moves the entry in the summary.
    format->setCurrentIndex(2);
    QCOMPARE(dialog.entries()->at(2)->index, 2);
    QVERIFY(dialog.summary()->toPlainText().contains(QStringLiteral("2:269999999999B4;")));
    // Deleting every row leaves an empty value.
    while (dialog.table()->rowCount() > 0)
        qobject_cast<QPushButton *>(dialog.table()->cellWidget(0, 5))->click();
    QVERIFY(dialog.entries()->isEmpty());
    QVERIFY(joinDataFormatEntries(*dialog.entries()).isEmpty());

    // With no format text, loading fails: there is no entry list and no row.
    DataFormatListDlg none;
    QVERIFY(!none.loadDataFormats(QString(), value));
    QVERIFY(!none.entries());
    QCOMPARE(none.table()->rowCount(), 0);
}

// An entry names its format with one character: lines past the tenth are not offered.
void TestSettingControlsDataFormatUi::formatLinesOffered()
{
    DataFormatListDlg dialog;
    QVERIFY(dialog.loadDataFormats(formatsLines(12), QStringLiteral("069999999999F141")));
    auto *format = qobject_cast<QComboBox *>(dialog.table()->cellWidget(0, 0));
    QCOMPARE(format->count(), 10);
    // Each combo item carries its format number as data and the line's label as text.
    QCOMPARE(format->itemData(9).toInt(), 9);
    QCOMPARE(format->itemText(9), QStringLiteral("Data Format 9"));
    QCOMPARE(dialog.formats().size(), 10);
}

void TestSettingControlsDataFormatUi::lengthCell()
{
    DataFormatListDlg dialog;
    dialog.show();
    QVERIFY(dialog.loadDataFormats(formatsLines(2), QStringLiteral("069999990012F141")));
    // Column 2 shows the length, taken from the four digits before the rule: "0012" gives 12.
    auto *length = qobject_cast<QLineEdit *>(dialog.table()->cellWidget(0, 2));
    QCOMPARE(length->text(), QStringLiteral("12"));
    length->setFocus();
    length->selectAll();
    QTest::keyClick(length, Qt::Key_Backspace);
    // An emptied length cell stores 9999.
    QCOMPARE(dialog.entries()->first()->length, 9999);
    // The letter is refused and the cell takes at most four digits, so "1a23456" becomes "1234".
    // toText places it just before the rule.
    QTest::keyClicks(length, QStringLiteral("1a23456"));
    QCOMPARE(length->text(), QStringLiteral("1234"));
    QCOMPARE(dialog.entries()->first()->length, 1234);
    QCOMPARE(dialog.entries()->first()->toText(), QStringLiteral("069999991234F141"));
}

// Each Add and Edit frees its edit dialog with its panels; an entry accepted while the dialog
// has no entry list is freed too (the leak checker of the sanitizer run sees it).
void TestSettingControlsDataFormatUi::addAndEditFreeDialogs()
{
    DataFormatListDlg noList;
    noList.show();
    QVERIFY(!noList.loadDataFormats(QString(), QStringLiteral("069999999999F141")));
    DataFormatListDlg withRow;
    withRow.show();
    QVERIFY(withRow.loadDataFormats(formatsLines(2), QStringLiteral("069999999999F141")));
    // Adds a F1 "," command in the edit dialog with both panels made, and accepts.
    auto addCommand = [](DataFormatEditDlg *edit) {
        edit->show();
        edit->toolBox()->findChild<QPushButton *>(QStringLiteral("F1"))->click();
        DataFormatCmdEdit *editor = edit->commandEditor();
        // Asks the editor for both input panels in turn, so each edit dialog makes both before it
        // is freed.
        editor->showInputPanel(true, true);
        editor->showInputPanel(true, false);
        editor->paramEdits().first()->appendChar(QStringLiteral("2C"));
        editor->addButton()->click();
        buttonNamed(edit, "btnOK")->click();
    };
    auto addOnce = [&](DataFormatListDlg &list) {
        widgettest::whenModal<DataFormatEditDlg>(addCommand);
        list.addButton()->click();
    };
    auto editOnce = [&] {
        widgettest::whenModal<DataFormatEditDlg>(addCommand);
        qobject_cast<QPushButton *>(withRow.table()->cellWidget(0, 4))->click();
    };
    addOnce(noList);
    editOnce();
    // Deleting deferred objects flushes the dialogs freed with deleteLater. Counting after one
    // first round means only growth across the 20 later rounds is measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int widgets = QApplication::allWidgets().size();
    for (int i = 0; i < 20; ++i) {
        addOnce(noList);
        editOnce();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(QApplication::allWidgets().size(), widgets);
    // noList still has no entries after 21 accepted Adds, and no rows.
    QVERIFY(!noList.entries());
    QCOMPARE(noList.table()->rowCount(), 0);
    QCOMPARE(withRow.entries()->size(), 1);
    // One first edit plus 20 more each append "F12C" to the row's rule, after its original "F141".
    QCOMPARE(withRow.entries()->first()->rule, QStringLiteral("F141") + QStringLiteral("F12C").repeated(21));
    // Column 3 shows the row's rule and follows the edits; column 4 holds the Edit button used
    // above.
    auto *rule = qobject_cast<QLineEdit *>(withRow.table()->cellWidget(0, 3));
    QCOMPARE(rule->text(), withRow.entries()->first()->rule);
    // With an entry list, an accepted Add appends its entry and row.
    addOnce(withRow);
    QCOMPARE(withRow.table()->rowCount(), 2);
    QCOMPARE(withRow.entries()->last()->toText(), QStringLiteral("069999999999F12C"));
    // The summary lists the new entry after the existing one, joined by "|".
    QVERIFY(withRow.summary()->toPlainText().contains(QStringLiteral("|069999999999F12C;")));
}

void TestSettingControlsDataFormatUi::controlValueTexts()
{
    _tagZDPropertyItem item;
    item.id = QStringLiteral("DFMADD");
    item.controlType = QStringLiteral("DATAFORMAT");
    ZDDataFormat control;
    QWidget host;
    // The control is set up from an item carrying the DFMADD id and the DATAFORMAT control type.
    QVERIFY(control.init(&item, &host));
    control.setWidgetValue(QStringLiteral("069990030012F141|169999999999B3"));
    // saveValue joins the entries with "|", each prefixed by "Data Format <n>:".
    QCOMPARE(control.saveValue().toString(),
             QStringLiteral("Data Format 0:069990030012F141|Data Format 1:169999999999B3"));
    // With an empty formats list, the same value saves as an empty string.
    control.setDataFormats(QString());
    QVERIFY(control.saveValue().toString().isEmpty());
    // Without a device, the dialog has no rows and saving gives an empty value.
    control.setWidgetValue(QStringLiteral("069990030012F141"));
    widgettest::whenModal<DataFormatListDlg>([](DataFormatListDlg *list) {
        QVERIFY(!list->entries());
        buttonNamed(list, "btnOK")->click();
    });
    control.button()->click();
    QVERIFY(control.value().toString().isEmpty());
}

void TestSettingControlsDataFormatUi::normalizeKeepsLastPerFormat()
{
    // Empty segments are dropped. For format 0 the later entry, B4, wins over F141, and the result
    // is ordered by format.
    QCOMPARE(normalizeDataFormats(QStringLiteral("169999999999B3||069999999999F141|069999999999B4")),
             QStringLiteral("069999999999B4|169999999999B3"));
    // A value that does not start with a format digit comes back unchanged.
    QCOMPARE(normalizeDataFormats(QStringLiteral("x6999F1")), QStringLiteral("x6999F1"));
    QVERIFY(normalizeDataFormats(QString()).isEmpty());
}

QTEST_MAIN(TestSettingControlsDataFormatUi)
#include "tst_settingcontrols_dataformat_ui.moc"
