// The regular-expression tools: quantifier texts, the parse-back and its round trip, the count
// and fixed-character dialogs, the builder's blocks, list actions, test and OK, and the dialog.

#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "widgets/NMessageBox.h"
#include "widgets/RegExpCustomDialogs.h"
#include "widgets/RegExpDialog.h"
#include "widgets/RegExpWidget.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

namespace {

// Looks a key up through translateText so that the expected texts below use whatever the loaded
// language file holds; initTestCase loads English first and checks that one key does not come back
// as its bare name.
QString ids(const char *key)
{
    return translateText(QLatin1String(key));
}

// A block as "kind fragment": custom, block (catalogue) or struct (not repeatable).
QString describeBlock(const RegExpItem &b)
{
    // Custom is tested before repeatable, so a custom item reads "custom" whatever its repeatable
    // flag; the kind word and the fragment together pin down both the item type and the exact text
    // it contributes.
    const QString kind = b.custom ? QStringLiteral("custom") : b.repeatable ? QStringLiteral("block") : QStringLiteral("struct");
    return kind + QLatin1Char(' ') + b.fragment();
}

// Turns a whole parse into one string list, so that a single QCOMPARE covers both the order and
// the kinds of the blocks and prints the first entry that differs.
QStringList describeBlocks(const QVector<RegExpItem> &blocks)
{
    QStringList out;
    for (const RegExpItem &b : blocks)
        out << describeBlock(b);
    return out;
}

// Built once in a function-local static and reused by every parseBack row; the map is keyed by
// pattern, which is how parseBack looks up a catalogue block's name.
const RegExpBlockMap &catalogue()
{
    static const RegExpBlockMap map = regExpPatternBlocks(regExpCatalogue());
    return map;
}

// findChild returns nullptr when no button has that object name; builderAddsBlocks first checks
// every catalogue button name with QVERIFY2, and the other tests click straight through the
// result.
QPushButton *buttonIn(QWidget *parent, const QString &name)
{
    return parent->findChild<QPushButton *>(name);
}

// The quantifiers the count dialog can produce, with one repetition count each allows.
const QVector<QPair<QString, int>> &quantifierSamples()
{
    // Each count lies inside its quantifier's range, for example "+" with 2, "{2,5}" with 3,
    // "{5,}" with 6 and "*" or "{0}" with 0. A sample repeated that many times must then match the
    // anchored pattern in full.
    static const QVector<QPair<QString, int>> q = {
        {"{1}", 1}, {"{2}", 2}, {"{3}", 3}, {"+", 2}, {"*", 0}, {"?", 1},
        {"{4}", 4}, {"{2,5}", 3}, {"{5,}", 6}, {"{0,5}", 0}, {"{0,1}", 1}, {"{3,3}", 3}, {"{0}", 0}};
    return q;
}

// One character the catalogue block matches.
QString sampleOf(const RegExpItem &item)
{
    // These are the character classes that need a chosen member; "." can be given a
    // non-alphanumeric character such as "%".
    static const QMap<QString, QString> classes = {
        {"[0-9]", "7"}, {"[A-Z]", "Q"}, {"[a-z]", "q"}, {"[A-Za-z]", "Z"}, {".", "%"},
        {"[0-9A-Z]", "K"}, {"[0-9a-z]", "k"}, {"[0-9A-Za-z]", "5"}};
    if (classes.contains(item.pattern))
        return classes.value(item.pattern);
    // Any other pattern is one literal character: an escaped one drops its backslash, so "\\-"
    // gives "-", and a plain one such as "A" is returned as it is.
    return item.pattern.startsWith(QLatin1Char('\\')) ? item.pattern.mid(1) : item.pattern;
}

} // namespace

class TestRegExp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
        // A key that is missing from the language file would make every expected text below equal
        // to the value under test built from the same bare key, so the rows would pass without
        // checking anything.
        QVERIFY(ids("#IDS_REGEXP_TIMERS") != QLatin1String("IDS_REGEXP_TIMERS"));
    }

    void describeQuantifier_data()
    {
        QTest::addColumn<QString>("quantifier");
        QTest::addColumn<QString>("text");
        // All the expected texts start with " x ". A count of 0 or 1 uses the singular timer word
        // and any other count uses the plural.
        const QString timer = ids("#IDS_REGEXP_TIMER"), timers = ids("#IDS_REGEXP_TIMERS"), to = ids("#IDS_REGEXP_TO");
        QTest::newRow("{3}") << "{3}" << " x 3 " + timers;
        // The braces are optional: "3" reads the same as "{3}".
        QTest::newRow("3") << "3" << " x 3 " + timers;
        QTest::newRow("{1}") << "{1}" << " x 1 " + timer;
        QTest::newRow("{0}") << "{0}" << " x 0 " + timer;
        QTest::newRow("{5}") << "{5}" << " x 5 " + timers;
        QTest::newRow("2,5") << "2,5" << " x 2 " + to + " 5 " + timers;
        QTest::newRow("{1,}") << "{1,}" << " x " + ids("#IDS_REGEXP_ATLEAST") + " 1 " + timers;
        // A leading comma with an upper bound of 1 reads as exactly 1, while ",5" reads as 0 to 5.
        // customCount, by contrast, turns a typed ",1" into "{0,1}".
        QTest::newRow(",1") << ",1" << " x 1 " + timer;
        QTest::newRow(",5") << ",5" << " x 0 " + to + " 5 " + timers;
        // Empty braces and a lone "{" both fall back to a count of 0. Only the empty string gives
        // an empty text.
        QTest::newRow("{}") << "{}" << " x 0 " + timer;
        QTest::newRow("empty") << "" << "";
        QTest::newRow("+") << "+" << " x " + ids("#IDS_REGEXP_ONE_OR_MORE");
        QTest::newRow("*") << "*" << " x " + ids("#IDS_REGEXP_ZERO_OR_MORE");
        QTest::newRow("?") << "?" << " x " + ids("#IDS_REGEXP_ZERO_OR_ONE");
        QTest::newRow("lone brace") << "{" << " x 0 " + timer;
    }

    void describeQuantifier()
    {
        QFETCH(QString, quantifier);
        QFETCH(QString, text);
        // The global scope qualifier is needed because this slot has the same name and would
        // otherwise hide the free function.
        QCOMPARE(::describeQuantifier(quantifier), text);
    }

    void parseBack_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("class with count") << "[0-9]{3}" << QStringList{"block [0-9]{3}"};
        QTest::newRow("two fixed") << "A{1}B{2}" << QStringList{"block A{1}", "block B{2}"};
        // A trailing quantifier binds only the last character, so "XYZ{2}" splits into a custom
        // "XY" and a catalogue block "Z{2}".
        QTest::newRow("quantifier binds last char") << "XYZ{2}" << QStringList{"custom XY", "block Z{2}"};
        // Even without a quantifier, the last character becomes the catalogue block and everything
        // before it stays custom.
        QTest::newRow("AB") << "AB" << QStringList{"custom A", "block B"};
        QTest::newRow("A") << "A" << QStringList{"custom A"};
        QTest::newRow("escaped hyphen") << "AB\\-{2}" << QStringList{"custom AB", "block \\-{2}"};
        QTest::newRow("escaped dot stays whole") << "AB\\.{2}" << QStringList{"custom AB", "block \\.{2}"};
        // In the C++ literal, "\\\\\\\\" is one escaped backslash in the expression. That gives a
        // catalogue block of its own, followed by the any-character block with {2}.
        QTest::newRow("escaped backslash then any")
            << "AB\\\\.{2}" << QStringList{"custom AB", "block \\\\", "block .{2}"};
        // Group brackets and "|" come back as non-repeatable structure items. The alternatives
        // inside the group are still split into catalogue blocks.
        QTest::newRow("group with or") << "([0-9]{1}|[A-Z]{1})"
                                       << QStringList{"struct (", "block [0-9]{1}", "struct |", "block [A-Z]{1}", "struct )"};
        // A quantified group is kept as one custom block, quantifier included, rather than being
        // split into parts.
        QTest::newRow("repeated group") << "(abc){3}" << QStringList{"custom (abc){3}"};
        QTest::newRow("anchors") << "^[0-9]+$" << QStringList{"custom ^", "block [0-9]+", "custom $"};
        // The negated class is not a catalogue pattern, so it and its quantifier both stay custom,
        // as two separate blocks.
        QTest::newRow("negated class") << "[^0-9]{2}" << QStringList{"custom [^0-9]", "custom {2}"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("paren in class") << "([(])" << QStringList{"custom ([(])"};
        QTest::newRow("paren in class loses text") << "(a[(]b)" << QStringList{"custom (a[(]b)"};
        // An unbalanced group and a lone backslash cannot be tokenised into blocks, so each is
        // kept whole as one custom block.
        QTest::newRow("unbalanced") << "(abc" << QStringList{"custom (abc"};
        QTest::newRow("lone backslash") << "\\" << QStringList{"custom \\"};
    }

    void parseBack()
    {
        QFETCH(QString, expression);
        QFETCH(QStringList, blocks);
        const QVector<RegExpItem> parsed = regExpBlocksFor(expression, catalogue());
        QCOMPARE(describeBlocks(parsed), blocks);
        // Every block's quantifierText must be what describeQuantifier makes of its quantifier. A
        // catalogue block must also keep the catalogue's name for its pattern.
        for (const RegExpItem &b : parsed) {
            QCOMPARE(b.quantifierText, ::describeQuantifier(b.quantifier));
            if (!b.custom && b.repeatable) // catalogue blocks keep their catalogue name and text
                QCOMPARE(b.name, catalogue().value(b.pattern).name);
        }
    }

    void tokens()
    {
        // An escaped "(" stays inside the literal run "ab\\(c", and a class holding ")" is one
        // token. The quantifier is its own token, a nested group is one token, and ".", "|", "^"
        // and "$" each stand alone.
        QCOMPARE(splitRegExp("ab\\(c[x)]{2,3}(d(e))*.|^$"),
                 QStringList({"ab\\(c", "[x)]", "{2,3}", "(d(e))", "*", ".", "|", "^", "$"}));
        // A "{" that never closes does not start a quantifier; it begins a plain token "{b".
        QCOMPARE(splitRegExp("a{b"), QStringList({"a", "{b"}));
        // In "(a\\)b)" the escaped ")" at index 3 is skipped, so the match is index 5. In "((a)"
        // the outer "(" never closes, so the result is -1.
        QCOMPARE(findClosing("(a\\)b)", 0, '(', ')'), 5);
        QCOMPARE(findClosing("((a)", 0, '(', ')'), -1);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("expression");
        for (const char *e : {"[0-9]{3}", "A{1}B{2}", "XYZ{2}", "AB", "AB\\-{2}", "AB\\.{2}", "([0-9]{1}|[A-Z]{1})",
                              "(abc){3}", "^[0-9]+$", "[^0-9]{2}", "", "\\\\", "\\(", "a\\(b\\)c", "[(]x", "[)]+",
                              "([(])", "(a[(]b)", "(abc", "abc)", "\\", "a{,3}", "((a|b)(c))?", "[0-9]{2,5}\\-[A-Z]+"})
            QTest::newRow(e) << QString::fromLatin1(e);
        // roundTrip only parses and rebuilds the text, so this row checks the 300-deep nesting
        // without compiling it.
        QTest::newRow("nested past the engine's limit") << QString(300, '(') + "a" + QString(300, ')');
        // Sequences the builder's buttons make: catalogue blocks with quantifiers, groups and "|".
        const QVector<RegExpCatalogueEntry> entries = regExpCatalogue();
        // A fixed seed keeps the 40 generated rows, and their "generated n" names, the same from
        // run to run, so a failing row can be rerun.
        QRandomGenerator random(17);
        for (int n = 0; n < 40; ++n) {
            QString expression;
            int open = 0;
            // bounded(1, 9) gives 1 to 8 blocks per expression.
            for (int k = random.bounded(1, 9); k > 0; --k) {
                const RegExpCatalogueEntry &entry = entries.at(random.bounded(entries.size()));
                RegExpItem item = entry.item;
                // A custom item is given an escaped literal group, the same shape the
                // fixed-characters dialog produces, for example "(a\\.b)".
                if (item.custom)
                    item.pattern = "(" + QRegularExpression::escape("a.(b") + ")";
                if (item.pattern == QLatin1String("("))
                    ++open;
                // A ")" with no open group is skipped. The post-decrement has already pushed open
                // below zero, so it is reset to 0.
                if (item.pattern == QLatin1String(")") && open-- <= 0) {
                    open = 0;
                    continue;
                }
                if (item.repeatable)
                    item.quantifier = quantifierSamples().at(random.bounded(quantifierSamples().size())).first;
                expression += item.fragment();
            }
            // Any groups still open are closed at the end, so every generated expression has
            // balanced brackets.
            expression += QString(open, QLatin1Char(')'));
            QTest::newRow(qPrintable(QStringLiteral("generated %1").arg(n))) << expression;
        }
    }

    void roundTrip()
    {
        QFETCH(QString, expression);
        RegExpWidget widget;
        widget.setRegExp(expression);
        QCOMPARE(widget.findChild<QLineEdit *>("lineEdit_generatedRegex")->text(), expression);
        // setRegExp must show the text unchanged, and the blocks it parsed must rebuild exactly
        // the same text, including for the malformed rows.
        QCOMPARE(widget.buildRegExp(), expression);
    }

    void everyButtonExpressionCompilesAndMatches()
    {
        const QVector<RegExpCatalogueEntry> entries = regExpCatalogue();
        // Pins the catalogue size, so adding or removing a catalogue entry makes this test fail
        // until the count is updated here.
        QCOMPARE(entries.size(), 86);
        for (const RegExpCatalogueEntry &entry : entries) {
            // Structure items and custom entries have no fixed character to sample, so they are
            // skipped.
            if (!entry.item.repeatable || entry.item.custom)
                continue;
            for (const auto &q : quantifierSamples()) {
                const QString pattern = entry.item.pattern + q.first;
                // anchoredPattern makes the whole sample match, so "[0-9]{2,5}" must match "777"
                // from end to end rather than just finding a substring.
                const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
                QVERIFY2(expression.isValid(), qPrintable(pattern));
                QVERIFY2(expression.match(sampleOf(entry.item).repeated(q.second)).hasMatch(), qPrintable(pattern));
            }
        }
        // Custom characters, groups and alternatives.
        const QString custom = "(" + QRegularExpression::escape("a.(b") + "){2,5}";
        // "QQa.(ba.(b " matches: "QQ" fits [A-Z]{2}, then there are two copies of the escaped
        // group, then the optional space. "Qa.(ba.(b" fails because one capital letter fits
        // neither alternative.
        const QRegularExpression mixed(QRegularExpression::anchoredPattern("([0-9]{1}|[A-Z]{2})" + custom + "\\ ?"));
        QVERIFY(mixed.isValid());
        QVERIFY(mixed.match("QQa.(ba.(b ").hasMatch());
        QVERIFY(!mixed.match("Qa.(ba.(b").hasMatch());
    }

    void checkPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("engineText");
        QTest::addColumn<int>("offset");
        QTest::newRow("valid") << "[0-9]{3}" << true << "" << -1;
        QTest::newRow("empty") << "" << true << "" << -1;
        // The offset is where QRegularExpression reports the error. For "([0-9]" that is 6, the
        // end of the 6-character text; for "AB\\" it is 3, just past the lone backslash.
        QTest::newRow("unclosed group") << "([0-9]" << false << "missing closing parenthesis" << 6;
        QTest::newRow("counts out of order") << "[0-9]{5,2}" << false << "numbers out of order in {} quantifier" << 9;
        QTest::newRow("lone backslash") << "AB\\" << false << "\\ at end of pattern" << 3;
    }

    void checkPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, valid);
        QFETCH(QString, engineText);
        QFETCH(int, offset);
        // These sentinels show whether checkPattern writes its outputs. For a valid pattern it
        // must leave both untouched.
        QString error = "untouched";
        int at = -7;
        QCOMPARE(RegExpWidget::checkPattern(pattern, &error, &at), valid);
        if (valid) {
            QCOMPARE(error, QString("untouched"));
            QCOMPARE(at, -7);
            return;
        }
        QCOMPARE(at, offset);
        // The expected message is built as "<error word>:<engine text> <position word> <offset>.".
        QCOMPARE(error, QStringLiteral("%1:%2 %3 %4.")
                            .arg(ids("#IDS_REGEXP_ERROR_REGEX"), engineText, ids("#IDS_REGEXP_AT_POSITION"))
                            .arg(offset));
    }

    void customCount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        const QString timers = ids("#IDS_REGEXP_TIMERS"), to = ids("#IDS_REGEXP_TO");
        // Typed text is wrapped in braces. A leading comma gains a 0 lower bound, and text that is
        // only a comma, or empty, produces no pattern and no text.
        QTest::newRow("4") << "4" << "{4}" << " x 4 " + timers;
        QTest::newRow("2,5") << "2,5" << "{2,5}" << " x 2 " + to + " 5 " + timers;
        QTest::newRow("5,") << "5," << "{5,}" << " x " + ids("#IDS_REGEXP_ATLEAST") + " 5 " + timers;
        QTest::newRow(",5 reads 0 to 5") << ",5" << "{0,5}" << " x 0 " + to + " 5 " + timers;
        QTest::newRow(",1 reads 0 to 1") << ",1" << "{0,1}" << " x 0 " + to + " 1 " + timers;
        QTest::newRow("comma alone stays") << "," << "" << "";
        QTest::newRow("empty stays") << "" << "" << "";
    }

    void customCount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        RegExpCustomCountWidget widget;
        QSignalSpy ok(&widget, &RegExpCustomCountWidget::signal_ok);
        QTest::keyClicks(widget.findChild<QLineEdit *>("lineEdit"), typed);
        buttonIn(&widget, "pushButton_OK")->click();
        // signal_ok fires only when a pattern was produced. Each produced pattern must also
        // compile when it follows a character.
        QCOMPARE(ok.count(), pattern.isEmpty() ? 0 : 1);
        QCOMPARE(widget.pattern, pattern);
        QCOMPARE(widget.text, text);
        if (!pattern.isEmpty())
            QVERIFY(QRegularExpression("a" + pattern).isValid());
    }

    void countDialogButtonsAndClose()
    {
        RegExpCustomCountDialog dialog;
        // The callback is registered before exec because exec blocks until the dialog closes. It
        // clicks pushButton_4, which gives "+" and accepts the dialog.
        widgettest::whenModal<RegExpCustomCountDialog>([](RegExpCustomCountDialog *d) { buttonIn(d, "pushButton_4")->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.pattern, QString("+"));
        QCOMPARE(dialog.text, ::describeQuantifier("+"));

        RegExpCustomFixedCharactersDialog fixed;
        widgettest::whenModal<RegExpCustomFixedCharactersDialog>(
            [](RegExpCustomFixedCharactersDialog *d) { buttonIn(d, "btnMenu_Close")->click(); });
        // The close button rejects the dialog and leaves the pattern empty.
        QCOMPARE(fixed.exec(), int(QDialog::Rejected));
        QVERIFY(fixed.pattern.isEmpty());
    }

    void fixedCharacters()
    {
        RegExpCustomFixedCharacters widget;
        QSignalSpy ok(&widget, &RegExpCustomFixedCharacters::signal_ok);
        // OK with empty text emits nothing. Typed "a.b" is then escaped into a literal group and
        // shown in double quotes.
        buttonIn(&widget, "pushButton_OK")->click();
        QCOMPARE(ok.count(), 0);
        QTest::keyClicks(widget.findChild<QLineEdit *>("lineEdit"), "a.b");
        buttonIn(&widget, "pushButton_OK")->click();
        QCOMPARE(ok.count(), 1);
        QCOMPARE(widget.pattern, QString("(a\\.b)"));
        QCOMPARE(widget.text, QString("\"a.b\""));
    }

    void builderAddsBlocks()
    {
        RegExpWidget builder;
        auto *list = builder.findChild<QListWidget *>("listWidget_result");
        auto *line = builder.findChild<QLineEdit *>("lineEdit_generatedRegex");
        // Every catalogue entry's object name must belong to a button on the builder.
        for (const RegExpCatalogueEntry &entry : regExpCatalogue())
            QVERIFY2(buttonIn(&builder, entry.objectName), qPrintable(entry.objectName));

        // The digit button opens the count dialog; pushButton_3 there gives "{3}", which is
        // appended to both the list and the generated line.
        widgettest::whenModal<RegExpCustomCountDialog>([](RegExpCustomCountDialog *d) { buttonIn(d, "pushButton_3")->click(); });
        buttonIn(&builder, "pushButton_digit")->click();
        QCOMPARE(list->item(0)->text(), ids("#IDS_REGEXP_DIGIT") + "    x 3 " + ids("#IDS_REGEXP_TIMERS"));
        QCOMPARE(line->text(), QString("[0-9]{3}"));

        widgettest::whenModal<RegExpCustomCountDialog>([](RegExpCustomCountDialog *d) { buttonIn(d, "pushButton_1")->click(); });
        buttonIn(&builder, "pushButton_A")->click();
        QCOMPARE(list->item(1)->text(), ids("#IDS_REGEXP_FIXED") + " 'A' x 1 " + ids("#IDS_REGEXP_TIMER"));

        // A structure button adds its bracket directly, so no callback is queued for it.
        buttonIn(&builder, "pushButton_structure_1")->click(); // no dialog
        QCOMPARE(list->item(2)->text(), ids("#IDS_REGEXP_GROUP_START") + " '('");

        // pushButton_special_12 opens the fixed-characters dialog and then the count dialog, so
        // both callbacks are queued in that order before the click.
        widgettest::whenModal<RegExpCustomFixedCharactersDialog>([](RegExpCustomFixedCharactersDialog *d) {
            d->findChild<QLineEdit *>("lineEdit")->setText("a.b");
            buttonIn(d, "pushButton_OK")->click();
        });
        widgettest::whenModal<RegExpCustomCountDialog>([](RegExpCustomCountDialog *d) { buttonIn(d, "pushButton_2")->click(); });
        buttonIn(&builder, "pushButton_special_12")->click();
        QCOMPARE(list->item(3)->text(),
                 ids("#IDS_REGEXP_CUSTOM_FIXED_CHAR") + " \"a.b\" x 2 " + ids("#IDS_REGEXP_TIMERS"));
        // The "(" from the structure button is followed by the custom group "(a\\.b)" with its
        // {2}.
        QCOMPARE(line->text(), QString("[0-9]{3}A{1}((a\\.b){2}"));

        // Cancelling the count dialog adds nothing.
        widgettest::whenModal<RegExpCustomCountDialog>([](RegExpCustomCountDialog *d) { buttonIn(d, "btnMenu_Close")->click(); });
        // When the count dialog is closed, the list keeps its 4 rows and the line stays unchanged.
        buttonIn(&builder, "pushButton_z")->click();
        QCOMPARE(list->count(), 4);
        QCOMPARE(line->text(), QString("[0-9]{3}A{1}((a\\.b){2}"));

        // Double-click re-quantifies a block.
        list->setCurrentRow(0);
        // Double-clicking row 0 reopens the count dialog; pushButton_4 there changes "[0-9]{3}" to
        // "[0-9]+", and the rest of the line stays the same.
        widgettest::whenModal<RegExpCustomCountDialog>([](RegExpCustomCountDialog *d) { buttonIn(d, "pushButton_4")->click(); });
        emit list->doubleClicked(list->currentIndex());
        QCOMPARE(line->text(), QString("[0-9]+A{1}((a\\.b){2}"));
    }

    void listActions()
    {
        RegExpWidget builder;
        auto *list = builder.findChild<QListWidget *>("listWidget_result");
        auto *line = builder.findChild<QLineEdit *>("lineEdit_generatedRegex");
        // "(|)" parses into three structure rows, so moving them changes only their order.
        builder.setRegExp("(|)");
        QCOMPARE(list->count(), 3);
        list->setCurrentRow(0);
        // Up on row 0 changes nothing. Down then swaps rows 0 and 1, and the selection follows the
        // moved row.
        buttonIn(&builder, "pushButton_Up")->click();
        QCOMPARE(line->text(), QString("(|)"));
        QCOMPARE(list->currentRow(), 0);
        buttonIn(&builder, "pushButton_Down")->click();
        QCOMPARE(line->text(), QString("|()"));
        QCOMPARE(list->currentRow(), 1);
        list->setCurrentRow(2);
        // Down on the last row changes neither the text nor the selection.
        buttonIn(&builder, "pushButton_Down")->click();
        QCOMPARE(list->currentRow(), 2);
        QCOMPARE(line->text(), QString("|()"));
        // With no current row, delete removes the last row, turning "|()" into "|(".
        list->setCurrentRow(-1);
        buttonIn(&builder, "pushButton_delete")->click();
        QCOMPARE(line->text(), QString("|("));
        buttonIn(&builder, "pushButton_clear")->click();
        QCOMPARE(list->count(), 0);
        QCOMPARE(line->text(), QString());
        // Delete on an empty list does nothing. Clear on an empty list leaves text typed into the
        // line untouched.
        buttonIn(&builder, "pushButton_delete")->click(); // empty list: nothing
        line->setText("typed");
        buttonIn(&builder, "pushButton_clear")->click();
        QCOMPARE(line->text(), QString("typed"));
    }

    void testMatch_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("samples");
        QTest::addColumn<QString>("result");
        // Each line is matched on its own and gives at most one match, so "a12b34" yields only
        // "12". The empty line and "x" add nothing, and matches are numbered from 1.
        QTest::newRow("one per line") << "[0-9]{2}" << "a12b34\n\nx" << ids("#IDS_REGEXP_MATCH") + " 1: 12";
        QTest::newRow("two lines") << "[A-Z]+" << "aBCd\nxyZ" << ids("#IDS_REGEXP_MATCH") + " 1: BC\n" + ids("#IDS_REGEXP_MATCH") + " 2: Z";
        // "x*" matches only empty strings on "abc", and those are not counted, so the result is
        // the no-matches text.
        QTest::newRow("only empty matches") << "x*" << "abc" << ids("#IDS_REGEXP_NO_MATCHES");
        QTest::newRow("invalid") << "([0-9]" << "1" << ids("#IDS_REGEXP_ERROR_REGEX") + ":missing closing parenthesis " + ids("#IDS_REGEXP_AT_POSITION") + " 6.";
    }

    void testMatch()
    {
        QFETCH(QString, expression);
        QFETCH(QString, samples);
        QFETCH(QString, result);
        RegExpWidget builder;
        builder.findChild<QLineEdit *>("lineEdit_generatedRegex")->setText(expression);
        builder.findChild<QTextEdit *>("textEdit_testText")->setPlainText(samples);
        buttonIn(&builder, "pushButton_testMatch")->click();
        QCOMPARE(builder.findChild<QTextEdit *>("textEdit_matchResult")->toPlainText(), result);
    }

    void confirm()
    {
        RegExpWidget builder;
        QSignalSpy ok(&builder, &RegExpWidget::signal_ok);
        auto *line = builder.findChild<QLineEdit *>("lineEdit_generatedRegex");
        line->setText("([0-9]");
        QString shown;
        // An invalid expression brings up a message box with only an OK button. The box is closed,
        // signal_ok is not emitted and regExp stays empty.
        widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
            shown = box->findChild<QLabel *>()->text();
            QVERIFY(!box->cancelButton()->isVisible());
            box->okButton()->click();
        });
        buttonIn(&builder, "pushButton_OK")->click();
        QCOMPARE(ok.count(), 0);
        QVERIFY(builder.regExp.isEmpty());
        // After the error, the cursor is placed at 5 inside the 6-character text.
        QCOMPARE(line->cursorPosition(), 5);

        line->clear();
        // An empty line is accepted: signal_ok fires and regExp is the empty string.
        buttonIn(&builder, "pushButton_OK")->click();
        QCOMPARE(ok.count(), 1);
        QCOMPARE(builder.regExp, QString());
        line->setText("[0-9]{3}");
        buttonIn(&builder, "pushButton_OK")->click();
        QCOMPARE(builder.regExp, QString("[0-9]{3}"));
    }

    void dialogSizeRule_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<bool>("stacked");
        // Only the largest area gets a side-by-side layout. In these rows the minimum height never
        // drops below 640, even when it is larger than the 600 available.
        QTest::newRow("1920x1040") << QRect(0, 0, 1920, 1040) << QSize(1440, 640) << false;
        QTest::newRow("1366x728") << QRect(0, 0, 1366, 728) << QSize(800, 668) << true;
        QTest::newRow("1280x680") << QRect(0, 0, 1280, 680) << QSize(800, 640) << true;
        QTest::newRow("offscreen 800x600") << QRect(0, 0, 800, 600) << QSize(800, 640) << true;
    }

    void dialogSizeRule()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, minimum);
        QFETCH(bool, stacked);
        const RegExpDialogLayout layout = regExpDialogLayout(available);
        QCOMPARE(layout.minimumSize, minimum);
        QCOMPARE(layout.stacked, stacked);
    }

    void dialogOpensAcceptsAndRejects()
    {
        {
            RegExpDialog dialog;
            // The window size follows regExpDialogLayout for the test platform's screen, the same
            // as the last dialogSizeRule row.
            QCOMPARE(dialog.minimumSize(), QSize(800, 640)); // the offscreen screen
            dialog.setRegExp("[0-9]{3}");
            QCOMPARE(dialog.builder()->findChild<QListWidget *>("listWidget_result")->count(), 1);
            // Running a test match and then closing rejects the dialog, and regExp stays empty
            // even though setRegExp had been called.
            widgettest::whenModal<RegExpDialog>([](RegExpDialog *d) {
                buttonIn(d, "pushButton_testMatch")->click();
                buttonIn(d, "btnMenu_Close")->click();
            });
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
            QVERIFY(dialog.regExp.isEmpty());
        }
        RegExpDialog dialog;
        dialog.setRegExp("(a[(]b)");
        // OK accepts the dialog and returns the set text unchanged, including the "(" inside the
        // class.
        widgettest::whenModal<RegExpDialog>([](RegExpDialog *d) { buttonIn(d, "pushButton_OK")->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.regExp, QString("(a[(]b)"));
    }
};

QTEST_MAIN(TestRegExp)
#include "tst_widgets_regexp.moc"
