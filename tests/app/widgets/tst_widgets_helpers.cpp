// File dialogs with folder memory, the save helpers, and the sizing, layout and input helpers.

#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"
#include "widgets/ModalGuard.h"
#include "widgets/NInputDialog.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {
// Reads back a folder with the same "fileDialog" argument that remember passes, so the tests see
// the entries that showFileDialog stores and can seed them beforehand.
QString remembered(const QString &key)
{
    return ZDSettings::instance()->value(key, "fileDialog").toString();
}

// Seeds a remembered folder, so that a test can tell afterwards whether showFileDialog replaced it
// or left it alone.
void remember(const QString &key, const QString &value)
{
    ZDSettings::instance()->setValue(key, value, "fileDialog");
}

// Stands in for the file dialogs: records how each was opened and answers from a script
// (an empty answer is a cancelled dialog; several files are joined by '|').
class ScriptedFileDialogs
{
public:
    // One record per dialog the code under test opened: kind names the entry point, dir is the
    // start folder it was given and filter the filter (empty for a folder pick).
    struct Call
    {
        QString kind;
        QString dir;
        QString filter;
    };
    // Grows in call order, so calls.first() and calls.at(i) match the order of the showFileDialog
    // calls in a test.
    QList<Call> calls;
    // Taken from the front, one per dialog; once it is empty every further dialog answers an empty
    // string, which the helpers treat as cancelled.
    QStringList answers;

    // Replaces the hooks in the shared fileDialogCalls() with lambdas that capture this, so the
    // object must live until the last dialog call of the test; a second instance would take the
    // hooks over from the first.
    ScriptedFileDialogs()
    {
        FileDialogCalls &c = fileDialogCalls();
        c.openFile = [this](QWidget *, const QString &, const QString &dir, const QString &filter) {
            return answer("openFile", dir, filter);
        };
        c.openFiles = [this](QWidget *, const QString &, const QString &dir, const QString &filter) {
            // SkipEmptyParts turns an empty answer into an empty list (cancelled) and "a|b" into
            // two paths.
            return answer("openFiles", dir, filter).split('|', Qt::SkipEmptyParts);
        };
        c.saveFile = [this](QWidget *, const QString &, const QString &dir, const QString &filter) {
            return answer("saveFile", dir, filter);
        };
        // A folder pick has no filter, so the record keeps an empty one.
        c.existingDirectory = [this](QWidget *, const QString &, const QString &dir) {
            return answer("existingDirectory", dir, QString());
        };
    }
    // Puts the standard dialogs back, so no hook keeps a pointer to this destroyed object and the
    // tests that do not script dialogs get real ones.
    ~ScriptedFileDialogs() { fileDialogCalls() = FileDialogCalls::standard(); }

private:
    // Records the call before answering, so a cancelled dialog is still counted in calls.
    QString answer(const QString &kind, const QString &dir, const QString &filter)
    {
        calls << Call{kind, dir, filter};
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// QVERIFY in a void helper returns only from the helper; the failure is still reported to the
// running test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened yields a marker instead of an empty array, so it can never match
// expected empty or missing content by accident.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class TestHelpers : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object; every folder from sub() lies inside it and goes away with
    // it.
    QTemporaryDir m_dir;
    // mkpath succeeds on an existing folder too, so rows may reuse a name; the canonical path
    // resolves links in the temporary path, so it compares equal to the paths the helpers store.
    QString sub(const QString &name)
    {
        const QString path = m_dir.path() + "/" + name;
        QDir().mkpath(path);
        return QFileInfo(path).canonicalFilePath();
    }

    // One of the standard file dialogs (not the test's scripted answers), by kind.
    static QStringList chooseWithStandardDialog(const QString &kind, QWidget *parent, const QString &folder)
    {
        // Takes the standard dialogs directly, so any scripted hooks installed at the time are
        // bypassed.
        const FileDialogCalls calls = FileDialogCalls::standard();
        // Any kind not matched below falls through to the single-folder dialog, which is how
        // "folder" is handled.
        if (kind == "open files")
            return calls.openFiles(parent, "Open", folder, "Text (*.txt)");
        if (kind == "folders")
            return calls.existingDirectories(parent, "Folders", folder);
        QString one;
        if (kind == "open file")
            one = calls.openFile(parent, "Open", folder, "Text (*.txt)");
        else if (kind == "save file")
            one = calls.saveFile(parent, "Save", folder, "Text (*.txt)");
        else
            one = calls.existingDirectory(parent, "Folder", folder);
        // Both the single and the list branches give an empty list when cancelled, so callers
        // compare one way for all kinds.
        return one.isEmpty() ? QStringList() : QStringList{one};
    }

private slots:
    // Both overloads must give the same fixed 40×40 icon-only button; the bare names are resolved
    // under ":/res/play/", and the disabled icon reuses the first (normal) name. The parentless
    // button is owned by the unique_ptr, the other by parent.
    void playToolButton()
    {
        QWidget parent;
        ToolButtonEx *withParent = createPlayToolButton(&parent, QStringLiteral("save0.png"), QStringLiteral("save1.png"),
                                                        QStringLiteral("save2.png"), QStringLiteral("Save"));
        std::unique_ptr<ToolButtonEx> alone(createPlayToolButton(QStringLiteral("play0.png"), QStringLiteral("play1.png"),
                                                                 QStringLiteral("play1.png"), QStringLiteral("Play")));
        QCOMPARE(withParent->parentWidget(), &parent);
        QVERIFY(!alone->parentWidget());
        for (ToolButtonEx *b : {withParent, alone.get()}) {
            QCOMPARE(b->size(), QSize(40, 40));
            QCOMPARE(b->iconSize(), QSize(36, 36));
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        }
        QCOMPARE(withParent->toolTip(), QStringLiteral("Save"));
        QCOMPARE(withParent->normalIcon, QStringLiteral(":/res/play/save0.png"));
        QCOMPARE(withParent->hoverIcon, QStringLiteral(":/res/play/save1.png"));
        QCOMPARE(withParent->checkedIcon, QStringLiteral(":/res/play/save2.png"));
        QCOMPARE(withParent->disabledIcon, QStringLiteral(":/res/play/save0.png"));
    }

    // Qt Test runs initTestCase before every other slot, whatever their order here, so the
    // environment and m_dir are ready for playToolButton too.
    void initTestCase()
    {
        widgettest::initEnvironment();
        QVERIFY(m_dir.isValid());
    }

    // "open" is not a known mode: the result is empty and no dialog opens at all.
    void unknownModeShowsNothing()
    {
        ScriptedFileDialogs dialogs;
        QVERIFY(showFileDialog("open", "Open", "*").isEmpty());
        QVERIFY(dialogs.calls.isEmpty());
    }

    // Modes are matched without regard to case. Only a pick outside the start folder, or a save
    // over a file that already exists, rewrites "folder"; "dir" is never touched by file modes.
    void openFileRemembersFolder_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("inStartFolder");
        QTest::newRow("OpenFile elsewhere") << "OpenFile" << "openFile" << false;
        QTest::newRow("openfile in start folder") << "openfile" << "openFile" << true;
        QTest::newRow("OPENFILES elsewhere") << "OPENFILES" << "openFiles" << false;
        QTest::newRow("savefile over an existing file elsewhere") << "savefile" << "saveFile" << false;
    }

    // The start folder passed as last argument overrides the remembered "before", as the recorded
    // dir shows.
    void openFileRemembersFolder()
    {
        QFETCH(QString, mode);
        QFETCH(QString, dialog);
        QFETCH(bool, inStartFolder);
        const QString start = sub("start");
        const QString other = sub("other");
        const QString before = sub("before");
        remember("folder", before);
        remember("dir", before);
        // For example other + "/pick.txt" makes remembered("folder") become other, while a pick in
        // start leaves it at before.
        const QString chosen = (inStartFolder ? start : other) + "/pick.txt";
        writeFile(chosen, "x");
        ScriptedFileDialogs dialogs;
        dialogs.answers << chosen;
        const QStringList result = showFileDialog(mode, "Pick", "All (*)", QString(), nullptr, start);
        QCOMPARE(result, QStringList{chosen});
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls.first().kind, dialog);
        QCOMPARE(dialogs.calls.first().dir, start);
        QCOMPARE(dialogs.calls.first().filter, QStringLiteral("All (*)"));
        QCOMPARE(remembered("folder"), inStartFolder ? before : other);
        QCOMPARE(remembered("dir"), before);
    }

    // Two files from different folders: only the folder of the first path is stored.
    void openFilesRemembersFolderOfFirst()
    {
        const QString first = sub("many-first");
        const QString second = sub("many-second");
        writeFile(first + "/1.txt", "1");
        writeFile(second + "/2.txt", "2");
        ScriptedFileDialogs dialogs;
        dialogs.answers << first + "/1.txt|" + second + "/2.txt";
        QCOMPARE(showFileDialog("openfiles", "Pick", "*").size(), 2);
        QCOMPARE(remembered("folder"), first);
    }

    // All four dialogs get no answer, so none of them stores anything and the seeds made in
    // between stay in place for the last two calls.
    void rememberedFolderIsTheStart()
    {
        ScriptedFileDialogs dialogs;
        // Removes the whole group from the settings file, so neither "folder" nor "dir" exists for
        // the first two calls.
        QSettings(ZDSettings::instance()->settingsFilePath(), QSettings::IniFormat).remove("fileDialog");
        showFileDialog("openfile", "Pick", "*");
        showFileDialog("opendir", "Folder", QString());
        const QString last = sub("last");
        remember("folder", last);
        remember("dir", last + "-dir");
        showFileDialog("savefile", "Save", "*");
        showFileDialog("opendir", "Folder", QString());
        QCOMPARE(dialogs.calls.size(), 4);
        // Without a remembered folder the dialogs start in the program folder.
        QCOMPARE(dialogs.calls.at(0).dir, QCoreApplication::applicationDirPath());
        QCOMPARE(dialogs.calls.at(1).dir, QCoreApplication::applicationDirPath());
        QCOMPARE(dialogs.calls.at(2).dir, last);
        // "dir" (here last + "-dir") feeds only the folder dialog and "folder" only the file
        // dialogs, so the two keys never mix.
        QCOMPARE(dialogs.calls.at(3).dir, last + "-dir");
    }

    // The chosen file does not exist yet (only its folder is made), and such a save leaves the
    // remembered folder unchanged.
    void saveFileWithNewNameRemembersNothing()
    {
        const QString before = sub("keep");
        remember("folder", before);
        const QString fresh = sub("fresh") + "/new-name.txt";
        ScriptedFileDialogs dialogs;
        dialogs.answers << fresh;
        QCOMPARE(showFileDialog("savefile", "Save", "*", QString(), nullptr, sub("elsewhere")), QStringList{fresh});
        QCOMPARE(remembered("folder"), before);
    }

    // A folder pick starts in "dir", stores the chosen folder there and leaves "folder" as it was.
    void openDirRemembersDirOnly()
    {
        const QString before = sub("dir-before");
        remember("folder", before);
        remember("dir", before);
        const QString chosen = sub("chosen-dir");
        ScriptedFileDialogs dialogs;
        dialogs.answers << chosen;
        QCOMPARE(showFileDialog("opendir", "Folder", QString()), QStringList{chosen});
        QCOMPARE(dialogs.calls.first().kind, QStringLiteral("existingDirectory"));
        QCOMPARE(dialogs.calls.first().dir, before);
        QCOMPARE(remembered("dir"), chosen);
        QCOMPARE(remembered("folder"), before);
    }

    // The callback runs for both dialogs: the first gets the path and the exact bytes, 0xff
    // included; the cancelled second gets an empty path and empty content, so callers must check
    // for that.
    void readFileHandsOverContentOrNothing()
    {
        const QString file = sub("read") + "/data.bin";
        writeFile(file, QByteArray("\x01\x02\xff", 3));
        QStringList paths;
        QList<QByteArray> contents;
        const FileReadCallback collect = [&](const QString &p, const QByteArray &c) {
            paths << p;
            contents << c;
        };
        ScriptedFileDialogs dialogs;
        dialogs.answers << file << QString();
        readFileWithDialog("Read", "*", collect);
        readFileWithDialog("Read", "*", collect);
        QCOMPARE(paths, (QStringList{file, QString()}));
        QCOMPARE(contents, (QList<QByteArray>{QByteArray("\x01\x02\xff", 3), QByteArray()}));
    }

    // The suffix test ignores case; a name with another suffix keeps it and gets ".xml" added,
    // e.g. "a.txt" becomes "a.txt.xml".
    void saveWithSuffix_data()
    {
        QTest::addColumn<QString>("chosenName");
        QTest::addColumn<QString>("writtenName");
        QTest::newRow("suffix in other case is kept") << "a.XML" << "a.XML";
        QTest::newRow("missing suffix appended") << "a" << "a.xml";
        QTest::newRow("other suffix gets ours too") << "a.txt" << "a.txt.xml";
    }

    void saveWithSuffix()
    {
        QFETCH(QString, chosenName);
        QFETCH(QString, writtenName);
        // Data tags contain spaces; replacing them gives each row its own folder, e.g.
        // "save-missing_suffix_appended", so rows do not see each other's files.
        const QString folder = sub(QString("save-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
        ScriptedFileDialogs dialogs;
        dialogs.answers << folder + "/" + chosenName;
        // Only the file name of "/nowhere/report" is kept and joined to folder to form the
        // dialog's start path.
        const QString written = saveTextWithDialog("Save", "<x/>", "/nowhere/report", "XML (*.xml)", "xml", nullptr,
                                                   folder);
        // The dialog offers the file name of the path inside the given folder.
        QCOMPARE(dialogs.calls.first().dir, folder + "/report");
        QCOMPARE(written, folder + "/" + writtenName);
        QCOMPARE(readFile(written), QByteArray("<x/>"));
    }

    // The dialog returns "a", the suffix makes it "a.xml", which already exists; since the
    // dialog's own overwrite prompt never saw that name, the helper must ask with an NMessageBox.
    void saveAsksBeforeReplacingSuffixedFile_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("bytes");
        QTest::newRow("text, cancelled") << false << false;
        QTest::newRow("text, confirmed") << true << false;
        QTest::newRow("bytes, cancelled") << false << true;
        QTest::newRow("bytes, confirmed") << true << true;
    }

    void saveAsksBeforeReplacingSuffixedFile()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, bytes);
        // Each combination of confirm and bytes gets a separate folder, so a file replaced in one
        // row cannot be the "old" file of another.
        const QString folder = sub(QString("replace-%1-%2").arg(confirm).arg(bytes));
        const QString existing = folder + "/a.xml";
        writeFile(existing, "old");
        ScriptedFileDialogs dialogs;
        dialogs.answers << folder + "/a"; // the dialog never saw "a.xml"
        bool asked = false;
        // Answers the confirmation box when it opens; asked shows that it really opened, in both
        // outcomes.
        widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
            asked = true;
            (confirm ? box->okButton() : box->cancelButton())->click();
        });
        // Both save functions share one signature, so a single pointer runs the same scenario for
        // text and bytes.
        const auto save = bytes ? saveBytesWithDialog : saveTextWithDialog;
        // An empty path and an empty folder force the dialog, which answers folder + "/a".
        const QString written = save("Save", "new", QString(), "XML (*.xml)", "xml", nullptr, QString());
        QVERIFY(asked);
        // A cancelled confirmation returns an empty path and leaves "old" in the file; a confirmed
        // one returns the suffixed name and replaces the content.
        QCOMPARE(written, confirm ? existing : QString());
        QCOMPARE(readFile(existing), confirm ? QByteArray("new") : QByteArray("old"));
    }

    // An existing path skips the dialog; the content is written as given and the longer previous
    // content does not survive.
    void saveToExistingPathWritesBytesAsGiven()
    {
        const QString target = sub("existing") + "/data.txt";
        writeFile(target, "previous content that is longer");
        // The explicit length 9 keeps the embedded NUL, and the bytes are not valid UTF-8; the
        // text save must not re-encode them.
        const QByteArray notUtf8("\xff\xfe\x00 caf\xe9\n", 9);
        // No dialog: the path names an existing file.
        ScriptedFileDialogs dialogs;
        QCOMPARE(saveTextWithDialog("Save", notUtf8, target, "*", "txt"), target);
        QCOMPARE(readFile(target), notUtf8);
        QCOMPARE(saveBytesWithDialog("Save", "b", target, "*", "txt"), target);
        QCOMPARE(readFile(target), QByteArray("b"));
        QVERIFY(dialogs.calls.isEmpty());
    }

    // "/proc/version" exists, so no dialog opens, but writing to it fails: the call returns an
    // empty path and puts exactly one toast on the given parent.
    void saveReportsFailureAndCancel()
    {
        // An existing file that cannot be written, even by root: a toast names it.
        QWidget parent;
        QCOMPARE(saveBytesWithDialog("Save", "x", "/proc/version", "*", QString(), &parent), QString());
        const QList<ToastLabel *> toasts = parent.findChildren<ToastLabel *>();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->text(), fileFailureText(QStringLiteral("#IDS_SaveFile_Failed"), QStringLiteral("/proc/version")));
        const QString folder = sub("cancelled");
        ScriptedFileDialogs dialogs; // answers nothing: cancelled
        // A cancelled dialog returns an empty path and leaves no file in the start folder.
        QCOMPARE(saveTextWithDialog("Save", "x", QString(), "*", "xml", nullptr, folder), QString());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    // The toast over the main window after an export: a failure names the file chosen and, when a
    // workbook split into several was put in place in part, the files that were replaced.
    void exportResultNamesTheFiles_data()
    {
        // The success text ignores the written list; a failure appends nothing when the list is
        // empty, otherwise a space and the paths joined by ", ".
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("expected");
        const QString failed = fileFailureText(QStringLiteral("#IDS_ExportExcel_Failed"), QStringLiteral("/out/b.xls"));
        QTest::newRow("success") << true << QStringList{"/out/b_0.xls", "/out/b_1.xls"}
                                 << translateText(QStringLiteral("#IDS_ExportExcel_Success"));
        QTest::newRow("nothing replaced") << false << QStringList() << failed;
        QTest::newRow("first of two replaced")
            << false << QStringList{"/out/b_0.xls"}
            << failed + QLatin1Char(' ') + translateText(QStringLiteral("#IDS_Export_Written_Files")).arg("/out/b_0.xls");
        QTest::newRow("two of three replaced")
            << false << QStringList{"/out/b_0.xls", "/out/b_1.xls"}
            << failed + QLatin1Char(' ')
                   + translateText(QStringLiteral("#IDS_Export_Written_Files")).arg("/out/b_0.xls, /out/b_1.xls");
    }
    // mainFrame is pointed at a local window so the toast lands there; it is restored before any
    // QCOMPARE, since a failing check returns early and would leave it pointing at a destroyed
    // widget.
    void exportResultNamesTheFiles()
    {
        QFETCH(bool, ok);
        QFETCH(QStringList, written);
        QFETCH(QString, expected);
        QWidget window;
        QWidget *const previous = mainFrame;
        mainFrame = &window;
        showExportResult(ok, QStringLiteral("/out/b.xls"), written);
        mainFrame = previous;
        const QList<ToastLabel *> toasts = window.findChildren<ToastLabel *>();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->text(), expected);
        // Any "#" left would mean a text id came through untranslated.
        QVERIFY(!expected.contains(QLatin1Char('#'))); // the texts are translated
    }

    // The standard file dialogs, answered as a user would: the chosen path comes back.
    void standardFileDialogsAnswer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open file") << "open file";
        QTest::newRow("open files") << "open files";
        QTest::newRow("save file") << "save file";
        QTest::newRow("folder") << "folder";
        QTest::newRow("folders") << "folders";
    }
    // Real QFileDialogs, answered by answerModal. Kinds sharing their first four letters share a
    // folder ("open file" and "open files", "folder" and "folders"), and writing present.txt again
    // is harmless.
    void standardFileDialogsAnswer()
    {
        QFETCH(QString, kind);
        const QString folder = sub("standard-" + kind.left(4));
        const QString existing = folder + "/present.txt";
        writeFile(existing, "x");
        // "save file" answers a name that does not exist yet; the folder kinds answer the folder;
        // the open kinds answer present.txt.
        const QString answer = kind == "save file" ? folder + "/new.txt" : kind.startsWith("folder") ? folder : existing;
        widgettest::whenModal<QFileDialog>([&](QFileDialog *dialog) { widgettest::answerModal(dialog, answer); });
        QCOMPARE(chooseWithStandardDialog(kind, nullptr, folder), QStringList{answer});
    }

    // The standard dialogs with a parent that goes while they are open (a frame closed by a
    // device's disconnect) answer "cancelled"; a dialog run for an owner that goes is rejected.
    void ownerGoesWhileDialogOpen_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"message box", "input box", "open file", "open files", "save file", "folder",
                                 "folders", "dialog for an owner", "call for an owner"})
            QTest::newRow(kind) << kind;
    }
    // parent is a QPointer, so it turns null once deleteWhileModal has deleted the window during
    // the dialog; the final QVERIFY(!parent) proves that this really happened in every row.
    void ownerGoesWhileDialogOpen()
    {
        QFETCH(QString, kind);
        const QString folder = sub("gone");
        QPointer<QWidget> parent = new QWidget;
        parent->show();
        widgettest::deleteWhileModal(parent, folder + "/x.txt");
        if (kind == "message box") {
            // The message box reports Rejected when its parent goes.
            QCOMPARE(NMessageBox::showMessage("Tips", "Text", QString(), 350, parent), int(QDialog::Rejected));
        } else if (kind == "input box") {
            QString text = "untouched";
            QCOMPARE(NInputDialog::getText("Name", &text, QString(), QString(), 0, {}, QString(), QSize(350, 160),
                                           parent),
                     int(QDialog::Rejected));
            // A rejected input box must leave the caller's text untouched.
            QCOMPARE(text, QStringLiteral("untouched"));
        } else if (kind == "dialog for an owner") {
            // The dialog is no child of the owner; it closes when the owner goes.
            QDialog dialog;
            // execModalFor gives no value when the owner goes, and the dialog ends hidden with a
            // Rejected result.
            QCOMPARE(execModalFor(parent, &dialog), std::nullopt);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        } else if (kind == "call for an owner") {
            int calls = 0;
            // The callable runs exactly once; because the owner went during it, its own result is
            // dropped and nullopt comes back.
            const std::optional<int> answer = runModalFor(parent, [&calls] {
                ++calls;
                return NMessageBox::showMessage("Tips", "Text", QString(), 350, nullptr);
            });
            QCOMPARE(calls, 1);
            QCOMPARE(answer, std::nullopt);
        } else {
            QCOMPARE(chooseWithStandardDialog(kind, parent, folder), QStringList());
        }
        QVERIFY(!parent);
        // Nothing of a still-living owner is lost: the same calls answer when the owner stays.
        QObject owner;
        // With a living owner the callable's value comes through; a callable without a result
        // still yields something that tests true.
        QCOMPARE(runModalFor(&owner, [] { return 7; }), std::optional<int>(7));
        QVERIFY(runModalFor(&owner, [] {}));
    }

    // fitButtonToText only raises the minimum size: a button already larger than its text keeps
    // minimumSize 0×0. Otherwise the width is max(text advance + padding, minimum), e.g. 120 + 10
    // = 130 against 50 gives 130.
    void fitButtonNeverShrinks()
    {
        QPushButton big;
        big.resize(300, 60);
        fitButtonToText(&big, "OK", 0, 0, QSize(10, 10));
        QCOMPARE(big.text(), QStringLiteral("OK"));
        QCOMPARE(big.minimumSize(), QSize(0, 0));

        QPushButton small;
        small.resize(20, 10);
        const QString text = "A rather long caption";
        fitButtonToText(&small, text, 50, 40, QSize(10, 10));
        const QFontMetrics metrics(small.font());
        QCOMPARE(small.minimumWidth(), qMax(metrics.horizontalAdvance(text) + 10, 50));
        QCOMPARE(small.minimumHeight(), qMax(metrics.height() + 10, 40));
    }

    // A window whose frame ends 5 px inside the right edge (x = right − 204) is moved to x = right
    // − 210, six pixels further left; its vertical position is kept.
    void keepOnScreenMovesOnlyNearTheEdge()
    {
        const QRect area = currentScreenRect(true);
        QWidget nearEdge;
        nearEdge.resize(200, 100);
        nearEdge.show();
        nearEdge.move(area.right() - 5 - 199, area.top() + 50); // frame ends 5 px inside
        keepOnScreen(&nearEdge);
        QCOMPARE(nearEdge.pos(), QPoint(area.right() - 200 - 10, area.top() + 50));

        // A window well inside the area is not moved at all.
        QWidget inside;
        inside.resize(200, 100);
        inside.show();
        inside.move(area.left() + 100, area.top() + 100);
        keepOnScreen(&inside);
        QCOMPARE(inside.pos(), QPoint(area.left() + 100, area.top() + 100));
    }

    // clearWidgetLayout empties the outer layout (count 0) and deletes the widgets, the nested
    // layout with its button, the stretch and the spacing; the outer layout itself stays on host.
    void clearLayoutDeletesEverything()
    {
        QWidget host;
        auto *outer = new QVBoxLayout(&host);
        QPointer<QLabel> first = new QLabel("1");
        outer->addWidget(first);
        QPointer<QHBoxLayout> nested = new QHBoxLayout;
        QPointer<QPushButton> inner = new QPushButton("2");
        nested->addWidget(inner);
        nested->addStretch();
        outer->addLayout(nested);
        outer->addSpacing(10);
        clearWidgetLayout(&host);
        QCOMPARE(outer->count(), 0);
        QVERIFY(first.isNull());
        QVERIFY(inner.isNull());
        QVERIFY(nested.isNull());
        // A null layout must be accepted without effect.
        clearLayout(nullptr);
    }

    // Only whitespace in front is refused: a lone space is rejected as typed, while spaces after
    // the first letter stay. Tab and U+3000 (ideographic space) are refused too.
    void noLeadingSpaceValidator()
    {
        QLineEdit edit;
        setNoLeadingSpaceValidator(&edit);
        QTest::keyClicks(&edit, " ");
        QCOMPARE(edit.text(), QString());
        QTest::keyClicks(&edit, "a b ");
        QCOMPARE(edit.text(), QStringLiteral("a b "));
        QString tab = "\tx";
        int pos = 0;
        QCOMPARE(edit.validator()->validate(tab, pos), QValidator::Invalid);
        QString ideographic = QString(QChar(0x3000)) + "x";
        QCOMPARE(edit.validator()->validate(ideographic, pos), QValidator::Invalid);
    }

    // createToolButton puts one space before a non-empty text and leaves an empty one empty; the
    // first image also serves as the disabled icon.
    void toolButtonsAndImages()
    {
        QScopedPointer<ToolButtonEx> save(createToolButton("Id_Btn_Save", "Save", ":/res/images/close.png",
                                                           ":/res/images/infos.png"));
        QCOMPARE(save->text(), QStringLiteral(" Save"));
        QCOMPARE(save->checkedIcon, QStringLiteral(":/res/images/infos.png"));
        QCOMPARE(save->disabledIcon, QStringLiteral(":/res/images/close.png"));
        QScopedPointer<ToolButtonEx> bare(createToolButton("Id_Btn_Bare", QString(), QString()));
        QCOMPARE(bare->text(), QString());

        // Both icon buttons take the same set-up.
        ToolButtonEx tool;
        PushButtonEx push;
        initToolButton(&tool, "QToolButton{}", "New", ":/a.svg", ":/b.svg");
        initToolButton(&push, "QPushButton{}", "New", ":/a.svg", ":/b.svg");
        // ToolButtonEx and PushButtonEx go through the same set-up: text with a leading space,
        // height 32 and a pointing-hand cursor.
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(&tool), static_cast<QAbstractButton *>(&push)}) {
            QCOMPARE(b->text(), QStringLiteral(" New"));
            QCOMPARE(b->height(), 32);
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        }
        QCOMPARE(push.hoverIcon, QStringLiteral(":/b.svg"));
        QCOMPARE(push.checkedIcon, tool.checkedIcon);
        // initIconButton sets the tooltip and takes the three images as normal, hover and disabled
        // icons.
        initIconButton(&push, QString(), "tip", ":/c.svg", ":/d.svg", ":/e.svg");
        QCOMPARE(push.toolTip(), QStringLiteral("tip"));
        QCOMPARE(push.normalIcon, QStringLiteral(":/c.svg"));
        QCOMPARE(push.disabledIcon, QStringLiteral(":/e.svg"));
        // The cast gives the null pointer a button type so the call resolves; it must return
        // without touching any button.
        initToolButton(static_cast<PushButtonEx *>(nullptr), QString(), "x", QString());

        QPushButton icon("text");
        // The style template is filled with both images, and no "%" left over means every
        // placeholder was replaced; the image itself is the text, so the caption is cleared.
        setButtonImages(&icon, IconStateButtonStyle, ":/a.png", ":/b.png", "tip");
        QCOMPARE(icon.text(), QString());
        QVERIFY(icon.styleSheet().contains("url(:/a.png)"));
        QVERIFY(icon.styleSheet().contains("disabled{background-image:url(:/a.png)"));
        QVERIFY(!icon.styleSheet().contains("%"));

        // A base image that cannot be loaded gives a null pixmap; otherwise the badged result is
        // 24×24.
        QVERIFY(badgedIconPixmap(":/missing.png", ":/res/images/close.png").isNull());
        const QPixmap badged = badgedIconPixmap(":/res/images/infos.png", ":/res/images/close.png");
        QCOMPARE(badged.size(), QSize(24, 24));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output is included here.
QTEST_MAIN(TestHelpers)
#include "tst_widgets_helpers.moc"
