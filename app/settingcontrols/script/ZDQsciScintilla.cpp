/*
 * Sets up the QScintilla editor both script controls use, and releases its lexer without cutting
 * short the word-list preparation that QsciAPIs::prepare starts. setUp marks the word list as
 * preparing until QScintilla signals its end or cancellation. releaseEditorLexer reads that mark
 * to choose between deleting the lexer at once and deleting it later.
 */
#include "ZDQsciScintilla.h"

#include <Qsci/qsciapis.h>
#include <Qsci/qscilexer.h>

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMimeData>

const char kScriptEditorFont[] = "WenQuanYi Micro Hei";

namespace {
// Set on a word list from prepare() until QScintilla reports the preparation's end.
const char kPreparingProperty[] = "zdPreparing";
} // namespace

void releaseEditorLexer(QsciLexer *lexer)
{
    if (!lexer)
        return;
    auto *apis = qobject_cast<QsciAPIs *>(lexer->apis());
    if (apis && apis->property(kPreparingProperty).toBool()) {
        // Unparented, so its former owner cannot delete it while either end signal is still
        // awaited.
        lexer->setParent(nullptr);
        QObject::connect(apis, &QsciAPIs::apiPreparationFinished, lexer, &QObject::deleteLater);
        QObject::connect(apis, &QsciAPIs::apiPreparationCancelled, lexer, &QObject::deleteLater);
        return;
    }
    delete lexer;
}

void ZDQsciScintilla::setUp(int height, QsciLexer *lexer, const QStringList &apiWords)
{
    setFixedHeight(height);
    setContentsMargins(5, 2, 5, 2);
    setStyleSheet(QStringLiteral("font-size:16px;"));
    const QFont font{QString::fromLatin1(kScriptEditorFont)};
    setFont(font);
    setMarginsFont(font);
    setMarginLineNumbers(0, true);
    setMarginWidth(0, QStringLiteral("00000"));
    setBraceMatching(SloppyBraceMatch);
    setTabWidth(4);
    setAutoIndent(true);
    setCaretLineVisible(true);
    setCaretLineBackgroundColor(Qt::lightGray);
    SendScintilla(2037, 65001); // code page: UTF-8
    setFolding(BoxedTreeFoldStyle, 2);
    setFoldMarginColors(Qt::gray, Qt::lightGray);
    SendScintilla(2041, 0UL, QColor(Qt::red)); // marker 0 foreground
    SendScintilla(2042, 0UL, QColor(Qt::red)); // marker 0 background
    if (lexer) {
        lexer->setFont(font);
        setLexer(lexer);
        // The word list is a child of the lexer and goes with it.
        auto *apis = new QsciAPIs(lexer);
        for (const QString &word : apiWords) {
            // The description tables list words after ", ".
            const QString trimmed = word.trimmed();
            if (!trimmed.isEmpty())
                apis->add(trimmed);
        }
        // The mark and both connections come before prepare(), so an end signalled at any point
        // after it clears the mark.
        apis->setProperty(kPreparingProperty, true);
        const auto prepared = [apis] { apis->setProperty(kPreparingProperty, false); };
        connect(apis, &QsciAPIs::apiPreparationFinished, apis, prepared);
        connect(apis, &QsciAPIs::apiPreparationCancelled, apis, prepared);
        apis->prepare();
    }
    setAutoCompletionSource(AcsAll);
    setAutoCompletionThreshold(1);
    setWrapMode(WrapWord);
}

void ZDQsciScintilla::focusOutEvent(QFocusEvent *event)
{
    emit lostFocus();
    QsciScintilla::focusOutEvent(event);
}

void ZDQsciScintilla::contextMenuEvent(QContextMenuEvent *event)
{
    // Ignoring passes the event on to the parent, so QScintilla's own menu never shows.
    event->ignore();
}

QByteArray ZDQsciScintilla::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    if (source && source->hasText()) {
        // Text is always inserted as an ordinary selection, never a rectangular one.
        rectangular = false;
        QString text = source->text();
        text.replace(QChar(0x00A0), QLatin1Char(' '));
        return text.toUtf8();
    }
    return QsciScintilla::fromMimeData(source, rectangular);
}
