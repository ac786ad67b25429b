// Every writer that replaces a whole file of the user's, in one table, driven as the program
// drives it: cut short by a file-size limit while the write still sits in the file's buffer (a
// content of a few hundred bytes over a 64-byte limit, which only the last flush meets) and past
// that buffer (a content larger than its 16 KiB over a 16 KiB limit), each writer fails, says so
// (a toast naming the file where the user chose it, its result or log line otherwise) and leaves
// the earlier file byte for byte with nothing beside it; without the limit the same write lands
// whole and reads back. The Word document is written over an earlier export with its picture
// folder, which the row sees file by file with each file's bytes.

#include "DeviceLogTestFixture.h"
#include "DeviceTestFixture.h"
#include "FileSizeLimit.h"
#include "app/training/service/TrainingServiceFixture.h"

#include "annotation/ZDGraphicsImageItem.h"
#include "devicelist/SendCmdDlg.h"
#include "device/ZDDeviceResource.h"
#include "tools/devicelog/ZDDeviceLogDisplayDlg.h"
#include "tools/settingcode/BarcodeProgramming.h"
#include "tools/settingcode/SettingCodeSymbol.h"
#include "training/project/TrainingProjectFile.h"
#include "training/service/TrainDetailDialog.h"
#include "training/service/TrainingServiceCalls.h"
#include "visioneditor/view/DeviceImageSaver.h"
#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionImageWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include "ZDZip.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <optional>

namespace {

// Small contents stay below this (they fit into the file's write buffer); large ones pass it.
constexpr int kBufferSize = 16 * 1024;

// The file-size limit of a row while the writer writes; none for the write read back.
struct Cut
{
    explicit Cut(rlim_t bytes)
    {
        if (bytes)
            limit.emplace(bytes);
    }
    std::optional<FileSizeLimit> limit;
};

// What a writer said: whether it reports the file written, and the toasts it showed; `ready`
// is false when the row's set-up did not come about, so no write was tried.
struct Said
{
    bool written = false;
    QStringList toasts;
    bool ready = true;
};

QStringList toastsIn(const QObject *owner)
{
    QStringList texts;
    for (ToastLabel *toast : owner->findChildren<ToastLabel *>()) {
        texts << toast->text();
        delete toast;
    }
    return texts;
}

void answerSaveDialog(const QString &path)
{
    fileDialogCalls().saveFile = [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Runs a view's "save image" action ("SAVE_IMAGE") into `path`; the toasts are those over `view`.
Said triggerImageSave(QAction &action, const QString &path, rlim_t limit, const QObject *view)
{
    action.setData(QStringLiteral("SAVE_IMAGE"));
    answerSaveDialog(path);
    {
        Cut cut(limit);
        action.trigger();
    }
    const QStringList toasts = toastsIn(view);
    return Said{toasts.isEmpty(), toasts};
}

// A grey pattern that does not compress, `side` pixels square.
QImage pattern(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    const QByteArray noise = servicetest::noise(qint64(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int v = uchar(noise[y * side + x]);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList filesBeside(const QString &path)
{
    return QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Everything in the folder of `path`, down through its subfolders: each folder by its relative
// name with a '/', each file by its relative name and a digest of its bytes.
QStringList treeBeside(const QString &path)
{
    const QDir top = QFileInfo(path).dir();
    QStringList entries;
    QDirIterator it(top.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QString name = top.relativeFilePath(entry);
        entries << (it.fileInfo().isDir()
                        ? name + QLatin1Char('/')
                        : name + QLatin1String("  ")
                              + QString::fromLatin1(QCryptographicHash::hash(readAll(entry), QCryptographicHash::Sha1).toHex()));
    }
    entries.sort();
    return entries;
}

// The files a Word (HTML) document's pictures link, resolved against the document's folder as
// a browser or word processor resolves them; an empty entry for a link that names no local file.
QStringList linkedPictures(const QString &document)
{
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*\\bsrc=\"([^\"]*)\""),
                                        QRegularExpression::CaseInsensitiveOption);
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(document).absolutePath() + QLatin1Char('/'));
    QStringList files;
    auto links = img.globalMatch(QString::fromUtf8(readAll(document)));
    while (links.hasNext()) {
        QString src = links.next().captured(1);
        src.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
        const QUrl link = folder.resolved(QUrl(src));
        files << (link.isLocalFile() ? QFileInfo(link.toLocalFile()).absoluteFilePath() : QString());
    }
    return files;
}

// A Word document's picture folder: "<name>_files" beside it.
QString pictureFolder(const QString &document)
{
    const QFileInfo info(document);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_files");
}

// One writer: where it writes in a row's folder, how much content a row's size gives, how it is
// driven (under a limit, or none), and what a whole write reads back as.
struct Writer
{
    QString failureKey; // the text of the failure toast; empty: the writer says it otherwise
    int smallUnits = 0;
    int largeUnits = 0;
    std::function<QString(const QString &folder)> target;
    std::function<void(const QString &path, int units)> earlier; // the file before the write
    std::function<Said(const QString &path, int units, rlim_t limit)> write;
    std::function<void(const QString &path, int units)> readBack; // QVERIFYs what was written
    // What a cut write must leave as it was beside the file (set after the row is made); the
    // files' names when not given.
    std::function<QStringList(const QString &path)> beside = nullptr;
};

} // namespace

class TestWholeFileWriters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cutShortKeepsTheEarlierFile_data();
    void cutShortKeepsTheEarlierFile();

private:
    void addWriters();

    QMap<QString, Writer> m_writers;
    std::unique_ptr<servicetest::Fixture> m_training;
    QTemporaryDir m_root;
    int m_row = 0;
};

void TestWholeFileWriters::initTestCase()
{
    QVERIFY(logtest::initLogTests());
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    m_training = std::make_unique<servicetest::Fixture>();
    QVERIFY(m_training->setUp(QStringLiteral(MORVANE_SOURCE_DATA)));
    {
        FileSizeLimit probe(64);
        QVERIFY(probe.active());
    }
    addWriters();
}

void TestWholeFileWriters::cleanup()
{
    fileDialogCalls() = FileDialogCalls::standard();
    ZDDeviceLogConnectManager::instance()->clear();
}

void TestWholeFileWriters::addWriters()
{
    const auto writeEarlier = [](const QString &path, int) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("earlier contents\r\n") == 18);
    };

    // The training project's files (project file, image list, labels, "param"): replaced through
    // one writer, which logs a failure with the path.
    m_writers["training project file"] = Writer{
        QString(), 100, 100000,
        [](const QString &folder) { return folder + QStringLiteral("/imagelist"); },
        writeEarlier,
        [](const QString &path, int units, rlim_t limit) {
            const QJsonDocument document(QJsonObject{{QStringLiteral("text"), QString(units, QLatin1Char('x'))}});
            Cut cut(limit);
            return Said{trainingfile::writeJson(path, document), {}};
        },
        [](const QString &path, int units) {
            QCOMPARE(trainingfile::readJson(path).object().value(QStringLiteral("text")).toString(),
                     QString(units, QLatin1Char('x')));
        }};

    // The live device log's Save: every record, one line each.
    m_writers["device log save"] = Writer{
        QStringLiteral("#IDS_SaveFile_Failed"), 10, 2000,
        [](const QString &folder) { return folder + QStringLiteral("/device.log.txt"); },
        writeEarlier,
        [this](const QString &path, int units, rlim_t limit) {
            const QString id = QStringLiteral("writer-log-%1").arg(++m_row);
            ZDDeviceLogConnectManager::instance()->updateDevice(id, {{QStringLiteral("Log Port"), QStringLiteral("1")}});
            QPointer<ZDDeviceLogDisplayDlg> view = new ZDDeviceLogDisplayDlg(id, nullptr);
            Said said;
            said.ready = QTest::qWaitFor([&] { return view && view->isStreaming(); }, 5000);
            for (int i = 0; said.ready && i < units; ++i)
                emit ZDDeviceKit::Instance()->logDataReceived(id, logtest::frame(logtest::line(i)));
            said.ready = said.ready && view->logRecords().size() == units;
            if (!said.ready)
                return said;
            answerSaveDialog(path);
            {
                Cut cut(limit);
                QMetaObject::invokeMethod(view, "saveBtnClicked");
            }
            said.toasts = toastsIn(view);
            said.written = said.toasts.isEmpty();
            view->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return said;
        },
        [](const QString &path, int units) {
            const QList<QByteArray> lines = readAll(path).split('\n');
            QCOMPARE(lines.size(), units + 1);
            QVERIFY(lines.at(units - 1).endsWith("\tline " + QByteArray::number(units - 1)));
        }};

    // The command console's log export: UTF-8 with a byte-order mark, CR LF line ends.
    m_writers["console log export"] = Writer{
        QStringLiteral("#IDS_SaveFile_Failed"), 10, 6000,
        [](const QString &folder) { return folder + QStringLiteral("/console.txt"); },
        writeEarlier,
        [](const QString &path, int units, rlim_t limit) {
            SendCmdDlg dialog(QPointer<ZDDeviceConnector>{});
            dialog.setAttribute(Qt::WA_DeleteOnClose, false);
            for (int i = 0; i < units; ++i)
                dialog.OnBarcodeReceived("line " + QByteArray::number(i));
            answerSaveDialog(path);
            {
                Cut cut(limit);
                dialog.findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
            }
            const QStringList toasts = toastsIn(&dialog);
            return Said{toasts.isEmpty(), toasts};
        },
        [](const QString &path, int units) {
            QByteArray expected("\xEF\xBB\xBF");
            for (int i = 0; i < units; ++i)
                expected += "line " + QByteArray::number(i) + "\r\n";
            QCOMPARE(readAll(path), expected);
        }};

    // The console's command history, written when the console goes; it reads the earlier file
    // (CR LF line ends) and writes it back with line feeds, and logs a failure.
    m_writers["console history"] = Writer{
        QString(), 10, 6000,
        [](const QString &) { return SendCmdDlg::historyFilePath(); },
        [](const QString &path, int units) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int i = 0; i < units; ++i)
                file.write("QRYCMD" + QByteArray::number(i) + "\r\n");
        },
        [](const QString &path, int, rlim_t limit) {
            const QByteArray before = readAll(path);
            auto dialog = std::make_unique<SendCmdDlg>(QPointer<ZDDeviceConnector>{});
            dialog->setAttribute(Qt::WA_DeleteOnClose, false);
            Said said;
            said.ready = !dialog->history().isEmpty();
            {
                Cut cut(limit);
                dialog.reset();
            }
            said.written = readAll(path) != before;
            return said;
        },
        [](const QString &path, int units) {
            QByteArray expected;
            for (int i = 0; i < units; ++i)
                expected += "QRYCMD" + QByteArray::number(i) + "\n";
            QCOMPARE(readAll(path), expected);
        }};

    // The setting-code sheet as PDF and as a Word (HTML) document with its pictures beside it.
    const auto settingCodes = [](const QString &path, int units, rlim_t limit, const char *button,
                                 const QString &command = QStringLiteral("ILLSCN")) {
        BarcodeProgramming dialog(nullptr);
        // Several commands as Code 128, one symbol each (with its caption's font, a PDF beyond the
        // write buffer); one in the default type's single symbol (a PDF within it).
        if (units > 1) {
            auto *type = dialog.findChild<QComboBox *>(QStringLiteral("typeCombo"));
            type->setCurrentIndex(type->findData(int(CodeType128)));
        }
        for (int i = 0; i < units; ++i)
            dialog.addCommand(command, QString::number(i % 2));
        dialog.makeCodes();
        answerSaveDialog(path);
        {
            Cut cut(limit);
            dialog.findChild<QPushButton *>(QLatin1String(button))->click();
        }
        const QStringList toasts = toastsIn(&dialog);
        return Said{toasts == QStringList{translateText(QStringLiteral("#IDS_Save_Success"))}, toasts};
    };
    m_writers["setting-code PDF"] = Writer{
        QStringLiteral("#IDS_Save_Failed"), 1, 200,
        [](const QString &folder) { return folder + QStringLiteral("/sheet.pdf"); },
        writeEarlier,
        [settingCodes](const QString &path, int units, rlim_t limit) { return settingCodes(path, units, limit, "pdfButton"); },
        [](const QString &path, int) {
            const QByteArray pdf = readAll(path);
            QVERIFY(pdf.startsWith("%PDF-"));
            QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        }};

    // The Word document goes over an earlier export of other commands, whose picture folder also
    // holds two files of the user's: a note and a picture named as an export names its pictures
    // but linked by no document. The small row's limit (64 bytes) cuts the first picture; the
    // large row's (16 KiB) lets every picture through and cuts the document.
    struct EarlierWord
    {
        QStringList pictures; // the earlier export's, as its document links them
        QStringList userFiles;
    };
    auto earlierWord = std::make_shared<EarlierWord>();
    m_writers["setting-code Word"] = Writer{
        QStringLiteral("#IDS_Save_Failed"), 1, 200,
        [](const QString &folder) { return folder + QStringLiteral("/sheet.doc"); },
        [settingCodes, earlierWord](const QString &path, int) {
            const Said earlier = settingCodes(path, 3, 0, "wordButton", QStringLiteral("NOTEXT"));
            QVERIFY2(earlier.written, qPrintable(earlier.toasts.join(QLatin1Char('|'))));
            earlierWord->pictures = linkedPictures(path);
            QVERIFY(earlierWord->pictures.size() >= 3); // with the enter and exit codes
            for (const QString &picture : qAsConst(earlierWord->pictures)) {
                QCOMPARE(QFileInfo(picture).absolutePath(), pictureFolder(path));
                QVERIFY2(!QImage(picture).isNull(), qPrintable(picture));
            }
            const QDir folder(pictureFolder(path));
            earlierWord->userFiles = QStringList{folder.filePath(QStringLiteral("notes.txt")),
                                                 folder.filePath(QStringLiteral("0123456789abcdef0123456789abcdef_0.png"))};
            for (const QString &own : qAsConst(earlierWord->userFiles)) {
                QFile file(own);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(own.toUtf8()) == own.toUtf8().size());
            }
        },
        [settingCodes](const QString &path, int units, rlim_t limit) { return settingCodes(path, units, limit, "wordButton"); },
        [earlierWord](const QString &path, int units) {
            const QByteArray html = readAll(path);
            QVERIFY(html.contains("<html"));
            QVERIFY(html.contains(units > 1 ? "ILLSCN" : "Title: "));
            QVERIFY(!html.contains("NOTEXT"));
            const QStringList pictures = linkedPictures(path);
            QVERIFY(pictures.size() >= units);
            for (const QString &picture : pictures) {
                QCOMPARE(QFileInfo(picture).absolutePath(), pictureFolder(path));
                QVERIFY2(!QImage(picture).isNull(), qPrintable(picture));
                // Each picture passes the small row's limit, so that row cut the first picture, and
                // fits under the large row's, so that row cut the document.
                const qint64 size = QFileInfo(picture).size();
                QVERIFY2(size > 64 && size <= kBufferSize, qPrintable(QStringLiteral("%1: %2").arg(picture).arg(size)));
            }
            // The new pictures and the user's files; the earlier export's pictures are gone.
            QStringList expected = pictures + earlierWord->userFiles;
            for (QString &file : expected)
                file = QFileInfo(file).fileName();
            expected.sort();
            QCOMPARE(QDir(pictureFolder(path)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                     expected);
            for (const QString &own : qAsConst(earlierWord->userFiles))
                QCOMPARE(readAll(own), own.toUtf8());
            for (const QString &picture : qAsConst(earlierWord->pictures))
                QVERIFY2(!QFileInfo::exists(picture), qPrintable(picture));
        }};
    m_writers["setting-code Word"].beside = treeBeside;

    // The training run's accuracy file, written as the run ends.
    m_writers["training accuracy"] = Writer{
        QStringLiteral("#IDS_Save_Failed"), 100, 32000, // the field holds at most 32767 characters
        [](const QString &) {
            TrainingContext::instance()->setTaskId(41);
            return TrainingContext::instance()->modelDirectory() + QStringLiteral("task_41_accuracy.txt");
        },
        writeEarlier,
        [](const QString &, int units, rlim_t limit) {
            TrainDetailDialog page;
            page.findChild<QLineEdit *>(QStringLiteral("modelAccuracLineEdit"))->setText(QString(units, QLatin1Char('9')));
            {
                Cut cut(limit);
                // The run's end as the download reports it (failed, so no folder is opened).
                QMetaObject::invokeMethod(&page, "downloadFinishedSlot", Q_ARG(bool, false), Q_ARG(QString, QString()));
            }
            const QStringList toasts = toastsIn(&page);
            return Said{toasts.isEmpty(), toasts};
        },
        [](const QString &path, int units) { QCOMPARE(readAll(path), QByteArray(units, '9')); }};

    // The trained model's download from the service, streamed into the file.
    m_writers["model download"] = Writer{
        QString(), 1000, 200000,
        [](const QString &) {
            TrainingContext::instance()->setTaskId(42);
            return TrainingContext::instance()->modelDirectory() + QStringLiteral("task_42.zip");
        },
        writeEarlier,
        [this](const QString &, int units, rlim_t limit) {
            m_training->service->setDownloadBody(servicetest::noise(units));
            auto *call = new FileDownload;
            QObject context;
            bool done = false;
            Said said;
            connect(call, &FileDownload::downloadFinished, &context, [&](bool ok, const QString &) {
                done = true;
                said.written = ok;
            });
            Cut cut(limit);
            QThread *thread = servicetest::runCall(call, &FileDownload::doDownload);
            said.ready = QTest::qWaitFor([&] { return done; }, 20000);
            servicetest::endCall(thread, call);
            return said;
        },
        [](const QString &path, int units) { QCOMPARE(readAll(path), servicetest::noise(units)); }};

    // A camera's output image saved under the name the caller chose.
    m_writers["camera image, chosen name"] = Writer{
        QString(), 4, 200,
        [](const QString &folder) { return folder + QStringLiteral("/chosen.bmp"); },
        writeEarlier,
        [](const QString &path, int units, rlim_t limit) {
            SaveImageRunnable job(QFileInfo(path).path(), QStringLiteral("BMP"), QStringLiteral("chosen"), QString(),
                                  QString(), encoded(pattern(units), "BMP"));
            Cut cut(limit);
            job.run();
            return Said{job.writtenPath() == path, {}};
        },
        [](const QString &path, int units) { QCOMPARE(readAll(path), encoded(pattern(units), "BMP")); }};

    // A camera's resource package, fetched at login and kept as a zip until it is unpacked.
    m_writers["camera resource package"] = Writer{
        QString(), 200, 100000,
        [this](const QString &) {
            return ZDConfig::instance()->dataPath(QStringLiteral("models")) + QStringLiteral("/PKG%1.zip").arg(++m_row);
        },
        writeEarlier,
        [this](const QString &path, int units, rlim_t limit) {
            const QByteArray resId = QFileInfo(path).completeBaseName().toLatin1();
            Said said;
            QByteArray package;
            said.ready = ZDZip::compressToMemory({{QStringLiteral("barcodesetting/data.bin"), servicetest::noise(units)}}, package);
            devtest::SimCamera camera;
            said.ready = said.ready && camera.start(QStringLiteral("WRCAM%1").arg(++m_row), resId, true, package);
            if (!said.ready)
                return said;
            int login = -1;
            {
                Cut cut(limit);
                login = camera.login();
            }
            said.ready = camera.resdatCount() == 1; // the package came, so its file was written
            // Unpacked, the zip goes; the test reads back what it held.
            said.written = login == 0 && !QFileInfo::exists(path);
            return said;
        },
        [](const QString &path, int units) {
            const QString unpacked = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName()
                                     + QStringLiteral("/barcodesetting/data.bin");
            QCOMPARE(readAll(unpacked), servicetest::noise(units));
        }};

    // The annotation canvas's and the vision view's "save image" actions (8-bit grey BMP).
    m_writers["annotation image"] = Writer{
        QStringLiteral("#IDS_SaveImage_Failed"), 2, 300,
        [](const QString &folder) { return folder + QStringLiteral("/annotated.bmp"); },
        writeEarlier,
        [](const QString &path, int units, rlim_t limit) {
            QGraphicsScene scene;
            QGraphicsView view(&scene);
            auto *item = new ZDGraphicsImageItem;
            scene.addItem(item);
            item->setImage(QPixmap::fromImage(pattern(units)), QSize(units, units), {});
            QAction action(QStringLiteral("Save"), nullptr);
            QObject::connect(&action, SIGNAL(triggered(bool)), item, SLOT(OnMenuActionTriggered(bool)));
            return triggerImageSave(action, path, limit, &view);
        },
        [](const QString &path, int units) {
            const QImage back(path, "BMP");
            QCOMPARE(back.size(), QSize(units, units));
            QVERIFY(back.isGrayscale());
        }};
    m_writers["vision image"] = Writer{
        QStringLiteral("#IDS_SaveImage_Failed"), 2, 300,
        [](const QString &folder) { return folder + QStringLiteral("/vision.bmp"); },
        writeEarlier,
        [](const QString &path, int units, rlim_t limit) {
            VisionImageWidget widget;
            widget.setImageData(encoded(pattern(units), "PNG"), {});
            QAction action(QStringLiteral("Save"));
            QObject::connect(&action, &QAction::triggered, widget.graphicsItem(), &VisionGraphicsItem::OnMenuActionTriggered);
            return triggerImageSave(action, path, limit, &widget);
        },
        [](const QString &path, int units) { QCOMPARE(QImage(path, "BMP").size(), QSize(units, units)); }};
}

void TestWholeFileWriters::cutShortKeepsTheEarlierFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("large");
    for (const char *writer : {"training project file", "device log save", "console log export", "console history",
                               "setting-code PDF", "setting-code Word", "training accuracy", "model download",
                               "camera image, chosen name", "camera resource package", "annotation image",
                               "vision image"}) {
        QTest::addRow("%s, in the buffer", writer) << writer << false;
        QTest::addRow("%s, past the buffer", writer) << writer << true;
    }
}

void TestWholeFileWriters::cutShortKeepsTheEarlierFile()
{
    QFETCH(QString, writer);
    QFETCH(bool, large);
    QVERIFY(m_writers.contains(writer));
    const Writer &w = m_writers[writer];
    const int units = large ? w.largeUnits : w.smallUnits;
    const QString folder = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString path = w.target(folder);
    w.earlier(path, units);
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = readAll(path);
    const auto listBeside = w.beside ? w.beside : filesBeside;
    const QStringList beside = listBeside(path);

    const Said cut = w.write(path, units, rlim_t(large ? kBufferSize : 64));
    QVERIFY(cut.ready);
    QVERIFY(!cut.written);
    if (w.failureKey.isEmpty())
        QVERIFY2(cut.toasts.isEmpty(), qPrintable(cut.toasts.join(QLatin1Char('|'))));
    else
        QCOMPARE(cut.toasts, QStringList{fileFailureText(w.failureKey, path)});
    QCOMPARE(readAll(path), before);
    QCOMPARE(listBeside(path), beside);

    // The same write without the limit lands whole, on the row's side of the write buffer.
    const Said whole = w.write(path, units, 0);
    QVERIFY(whole.ready);
    QVERIFY2(whole.written, qPrintable(whole.toasts.join(QLatin1Char('|'))));
    w.readBack(path, units);
    if (QTest::currentTestFailed())
        return;
    if (writer != QLatin1String("camera resource package")) {
        const qint64 size = QFileInfo(path).size();
        QVERIFY2(large ? size > kBufferSize : (size > 64 && size < kBufferSize), qPrintable(QString::number(size)));
    }
}

QTEST_MAIN(TestWholeFileWriters)
#include "tst_whole_file_writers.moc"
