// File dialogs with folder memory, the save helpers, and the sizing, layout and input helpers.

#include "ButtonsEx.h"
#include "GuiHelpers.h"
#include "NMessageBox.h"
#include "StyleConstants.h"
#include "WidgetTestEnv.h"
#include "ZDSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {
QString remembered(const QString &key)
{
    return ZDSettings::instance()->value(key, "fileDialog").toString();
}

void remember(const QString &key, const QString &value)
{
    ZDSettings::instance()->setValue(key, value, "fileDialog");
}

// Picks `path` in the next file dialog, or cancels it when `path` is empty. A save dialog
// asks before replacing an existing file: `confirmReplace` answers that question.
void pickInFileDialog(const QString &path, bool confirmReplace = false)
{
    widgettest::whenModal<QFileDialog>([path, confirmReplace](QFileDialog *dialog) {
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        if (confirmReplace) {
            widgettest::whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); },
                                               dialog);
        }
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept(); // public in QDialog, dispatches to QFileDialog
    });
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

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
    QTemporaryDir m_dir;
    QString sub(const QString &name)
    {
        const QString path = m_dir.path() + "/" + name;
        QDir().mkpath(path);
        return QFileInfo(path).canonicalFilePath();
    }

private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        QVERIFY(m_dir.isValid());
    }

    void unknownModeShowsNothing()
    {
        bool dialogSeen = false;
        QScopedPointer<QTimer> guard(widgettest::whenModal<QFileDialog>([&](QFileDialog *d) {
            dialogSeen = true;
            d->reject();
        }));
        QVERIFY(showFileDialog("open", "Open", "*").isEmpty());
        QTest::qWait(50);
        QVERIFY(!dialogSeen);
    }

    void openFileRemembersFolder_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("inStartFolder");
        QTest::newRow("OpenFile elsewhere") << "OpenFile" << false;
        QTest::newRow("openfile in start folder") << "openfile" << true;
        QTest::newRow("openfiles elsewhere") << "openfiles" << false;
        QTest::newRow("savefile over an existing file elsewhere") << "savefile" << false;
    }

    void openFileRemembersFolder()
    {
        QFETCH(QString, mode);
        QFETCH(bool, inStartFolder);
        const QString start = sub("start");
        const QString other = sub("other");
        const QString before = sub("before");
        remember("folder", before);
        remember("dir", before);
        const QString chosen = (inStartFolder ? start : other) + "/pick.txt";
        writeFile(chosen, "x");
        pickInFileDialog(chosen, mode == "savefile");
        const QStringList result = showFileDialog(mode, "Pick", "All (*)", QString(), nullptr, start);
        QCOMPARE(result, QStringList{chosen});
        QCOMPARE(remembered("folder"), inStartFolder ? before : other);
        QCOMPARE(remembered("dir"), before);
    }

    void rememberedFolderIsTheStart()
    {
        const QString last = sub("last");
        remember("folder", last);
        QString startDir;
        widgettest::whenModal<QFileDialog>([&](QFileDialog *d) {
            startDir = QFileInfo(d->directory().absolutePath()).canonicalFilePath();
            d->reject();
        });
        QVERIFY(showFileDialog("openfile", "Pick", "*").isEmpty());
        QCOMPARE(startDir, last);
    }

    void saveFileWithNewNameRemembersNothing()
    {
        const QString before = sub("keep");
        remember("folder", before);
        const QString fresh = sub("fresh") + "/new-name.txt";
        pickInFileDialog(fresh);
        QCOMPARE(showFileDialog("savefile", "Save", "*", QString(), nullptr, sub("elsewhere")), QStringList{fresh});
        QCOMPARE(remembered("folder"), before);
    }

    void openDirRemembersDirOnly()
    {
        const QString before = sub("dir-before");
        remember("folder", before);
        remember("dir", before);
        const QString chosen = sub("chosen-dir");
        pickInFileDialog(chosen);
        QCOMPARE(showFileDialog("opendir", "Folder", QString()), QStringList{chosen});
        QCOMPARE(remembered("dir"), chosen);
        QCOMPARE(remembered("folder"), before);
    }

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
        pickInFileDialog(file);
        readFileWithDialog("Read", "*", collect);
        pickInFileDialog(QString());
        readFileWithDialog("Read", "*", collect);
        QCOMPARE(paths, (QStringList{file, QString()}));
        QCOMPARE(contents, (QList<QByteArray>{QByteArray("\x01\x02\xff", 3), QByteArray()}));
    }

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
        const QString folder = sub(QString("save-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
        pickInFileDialog(folder + "/" + chosenName);
        const QString written = saveTextWithDialog("Save", "<x/>", QString(), "XML (*.xml)", "xml");
        QCOMPARE(written, folder + "/" + writtenName);
        QCOMPARE(readFile(written), QByteArray("<x/>"));
    }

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
        const QString folder = sub(QString("replace-%1-%2").arg(confirm).arg(bytes));
        const QString existing = folder + "/a.xml";
        writeFile(existing, "old");
        pickInFileDialog(folder + "/a"); // the dialog never saw "a.xml"
        bool asked = false;
        widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
            asked = true;
            (confirm ? box->okButton() : box->cancelButton())->click();
        });
        const auto save = bytes ? saveBytesWithDialog : saveTextWithDialog;
        const QString written = save("Save", "new", QString(), "XML (*.xml)", "xml", nullptr, QString());
        QVERIFY(asked);
        QCOMPARE(written, confirm ? existing : QString());
        QCOMPARE(readFile(existing), confirm ? QByteArray("new") : QByteArray("old"));
    }

    void saveToExistingPathWritesBytesAsGiven()
    {
        const QString target = sub("existing") + "/data.txt";
        writeFile(target, "previous content that is longer");
        const QByteArray notUtf8("\xff\xfe\x00 caf\xe9\n", 9);
        // No dialog: the path names an existing file.
        QCOMPARE(saveTextWithDialog("Save", notUtf8, target, "*", "txt"), target);
        QCOMPARE(readFile(target), notUtf8);
        QCOMPARE(saveBytesWithDialog("Save", "b", target, "*", "txt"), target);
        QCOMPARE(readFile(target), QByteArray("b"));
    }

    void saveReportsFailureAndCancel()
    {
        // An existing file that cannot be written, even by root.
        QCOMPARE(saveBytesWithDialog("Save", "x", "/proc/version", "*", QString()), QString());
        const QString folder = sub("cancelled");
        pickInFileDialog(QString());
        QCOMPARE(saveTextWithDialog("Save", "x", QString(), "*", "xml", nullptr, folder), QString());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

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

    void keepOnScreenMovesOnlyNearTheEdge()
    {
        const QRect area = currentScreenRect(true);
        QWidget nearEdge;
        nearEdge.resize(200, 100);
        nearEdge.show();
        nearEdge.move(area.right() - 5 - 199, area.top() + 50); // frame ends 5 px inside
        keepOnScreen(&nearEdge);
        QCOMPARE(nearEdge.pos(), QPoint(area.right() - 200 - 10, area.top() + 50));

        QWidget inside;
        inside.resize(200, 100);
        inside.show();
        inside.move(area.left() + 100, area.top() + 100);
        keepOnScreen(&inside);
        QCOMPARE(inside.pos(), QPoint(area.left() + 100, area.top() + 100));
    }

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
        clearLayout(nullptr);
    }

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

    void toolButtonsAndImages()
    {
        QScopedPointer<ToolButtonEx> save(createToolButton("Id_Btn_Save", "Save", ":/res/images/close.png",
                                                           ":/res/images/infos.png"));
        QCOMPARE(save->text(), QStringLiteral(" Save"));
        QCOMPARE(save->checkedIcon, QStringLiteral(":/res/images/infos.png"));
        QCOMPARE(save->disabledIcon, QStringLiteral(":/res/images/close.png"));
        QScopedPointer<ToolButtonEx> bare(createToolButton("Id_Btn_Bare", QString(), QString()));
        QCOMPARE(bare->text(), QString());

        QPushButton icon("text");
        setButtonImages(&icon, IconStateButtonStyle, ":/a.png", ":/b.png", "tip");
        QCOMPARE(icon.text(), QString());
        QVERIFY(icon.styleSheet().contains("url(:/a.png)"));
        QVERIFY(icon.styleSheet().contains("disabled{background-image:url(:/a.png)"));
        QVERIFY(!icon.styleSheet().contains("%"));

        QVERIFY(badgedIconPixmap(":/missing.png", ":/res/images/close.png").isNull());
        const QPixmap badged = badgedIconPixmap(":/res/images/infos.png", ":/res/images/close.png");
        QCOMPARE(badged.size(), QSize(24, 24));
    }
};

QTEST_MAIN(TestHelpers)
#include "tst_widgets_helpers.moc"
