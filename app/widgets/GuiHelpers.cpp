/*
 * Gathers the everyday GUI chores of the application: file dialogs, sizing and placing windows and
 * widgets against the screen, emptying layouts, styling buttons and labels, badge icons and a
 * validator. Every file choice goes through the replaceable table that fileDialogCalls() returns;
 * its standard entries build a heap QFileDialog in runFileDialog. showFileDialog reads its start
 * folder from the "fileDialog" settings group and writes the chosen folder back there. Both save
 * helpers funnel into saveWithDialog, which writes through ZDFile::replaceWholeFile and reports a
 * failure with reportFileNotWritten. The screen helpers all ask currentScreenRect, which picks the
 * screen under the cursor.
 */
#include "widgets/GuiHelpers.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/ButtonsEx.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include "ZDFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QTreeView>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSvgRenderer>
#include <QUrl>

namespace {

// What QFileDialog's static functions do, with the dialog on the heap: a parent deleted while
// the dialog is open (a frame closed by a device's disconnect) takes the dialog along, which a
// dialog on this stack would not survive. Empty when cancelled or when the parent went.
QStringList runFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                          QFileDialog::FileMode mode, QFileDialog::AcceptMode acceptMode,
                          QFileDialog::Options options = {},
                          const std::function<void(QFileDialog *)> &prepare = {})
{
    // QPointer turns null when the dialog is destroyed with its parent during exec(), which is how
    // the check after exec() tells that case apart.
    const QPointer<QFileDialog> dialog = new QFileDialog(parent, caption, dir, filter);
    // Only the "file" scheme is offered, so the selected entries are local paths.
    dialog->setSupportedSchemes({QStringLiteral("file")});
    dialog->setAcceptMode(acceptMode);
    dialog->setFileMode(mode);
    dialog->setOptions(options);
    // prepare runs after mode and options are set and before exec(), so its changes apply to the
    // dialog as it is shown.
    if (prepare)
        prepare(dialog);
    // exec() runs a nested event loop, so the parent, and the dialog with it, may be deleted
    // before it returns.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The dialog went with its parent: there is nothing to read and nothing to delete.
    if (!dialog)
        return QStringList();
    const QStringList files = accepted ? dialog->selectedFiles() : QStringList();
    // The dialog has a parent, so without this delete it would live on until that parent is
    // destroyed.
    delete dialog.data();
    return files;
}

} // namespace

FileDialogCalls FileDialogCalls::standard()
{
    FileDialogCalls calls;
    calls.openFile = [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
        // value(0) turns the empty list of a cancel into an empty path.
        return runFileDialog(parent, caption, dir, fileFilterWithUpperCase(filter), QFileDialog::ExistingFile,
                             QFileDialog::AcceptOpen)
            .value(0);
    };
    calls.openFiles = [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
        return runFileDialog(parent, caption, dir, fileFilterWithUpperCase(filter), QFileDialog::ExistingFiles,
                             QFileDialog::AcceptOpen);
    };
    // Unlike both open calls, the save call passes its filter unchanged, without upper-case
    // patterns added.
    calls.saveFile = [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
        return runFileDialog(parent, caption, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave).value(0);
    };
    calls.existingDirectory = [](QWidget *parent, const QString &caption, const QString &dir) {
        return runFileDialog(parent, caption, dir, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen,
                             QFileDialog::ShowDirsOnly)
            .value(0);
    };
    calls.existingDirectories = [](QWidget *parent, const QString &caption, const QString &dir) {
        // DontUseNativeDialog makes Qt build its own widget dialog, whose item views prepare can
        // find and change.
        return runFileDialog(parent, caption, dir, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen,
                             QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly, [](QFileDialog *dialog) {
                                 // The dialog's own views ("listView", "treeView" of Qt's form) take
                                 // several folders.
                                 for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
                                     // Only list and tree views, subclasses included, switch to
                                     // extended selection; any other item view keeps its selection
                                     // mode.
                                     if (qobject_cast<QListView *>(view) || qobject_cast<QTreeView *>(view))
                                         view->setSelectionMode(QAbstractItemView::ExtendedSelection);
                                 }
                             });
    };
    return calls;
}

// Works entry by entry on the ";;" separated list. Example: "Images (*.png *.jpg);;All (*)"
// becomes "Images (*.png *.jpg *.PNG *.JPG);;All (*)", because "*" is its own upper case and is
// not added twice.
QString fileFilterWithUpperCase(const QString &filter)
{
    QStringList entries = filter.split(QStringLiteral(";;"));
    for (QString &entry : entries) {
        // The last parenthesis pair is taken, so in "Data (v2) (*.dat)" the patterns are "*.dat",
        // not "v2".
        const int open = entry.lastIndexOf(QLatin1Char('('));
        const int close = entry.lastIndexOf(QLatin1Char(')'));
        // An entry without a well-formed pattern group is left exactly as it was.
        if (open < 0 || close < open)
            continue;
        // SkipEmptyParts drops doubled blanks, so the rebuilt group has single spaces between
        // patterns.
        QStringList patterns = entry.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The loop walks a copy, because patterns grows while it runs.
        const QStringList given = patterns;
        for (const QString &pattern : given) {
            const QString upper = pattern.toUpper();
            // A pattern already in upper case, or already listed in upper case, adds nothing.
            if (!patterns.contains(upper))
                patterns << upper;
        }
        // Keeps the label through '(' and everything from ')' on, replacing only the pattern list
        // between them.
        entry = entry.left(open + 1) + patterns.join(QLatin1Char(' ')) + entry.mid(close);
    }
    return entries.join(QStringLiteral(";;"));
}

// A function-local static: built once on the first call and shared afterwards. Callers get a
// reference, so a replaced entry takes effect for every helper here, since each looks it up at the
// moment of use.
FileDialogCalls &fileDialogCalls()
{
    static FileDialogCalls calls = FileDialogCalls::standard();
    return calls;
}

namespace {
const char FileDialogGroup[] = "fileDialog";

// With no stored value the application's own directory is the start folder.
QString rememberedFolder(const QString &key)
{
    return ZDSettings::instance()
        ->value(key, QString::fromLatin1(FileDialogGroup), QCoreApplication::applicationDirPath())
        .toString();
}

// Stores the canonical folder of a chosen file, unless it is the folder the dialog started in.
void rememberFileFolder(const QString &file, const QString &startFolder)
{
    // canonicalPath() gives "." for a file that does not exist: go through the file's own
    // canonical path, which is empty then, so a new name typed into a save dialog is not kept.
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    // An empty canonical path means the file does not exist yet, as with a new name typed into a
    // save dialog.
    if (canonicalFile.isEmpty())
        return;
    const QString folder = QFileInfo(canonicalFile).path();
    // Nothing is written when the user stayed in the folder the dialog opened in.
    if (folder != startFolder)
        ZDSettings::instance()->setValue(QStringLiteral("folder"), folder, QString::fromLatin1(FileDialogGroup));
}

// Shared by the text and bytes savers. Returns the path written, or empty on cancel, on a refused
// overwrite or on a failed write.
QString saveWithDialog(const QString &caption, const QByteArray &content, const QString &path,
                       const QString &filter, const QString &suffix, QWidget *parent, const QString &folder)
{
    QString target = path;
    // An existing file is overwritten without asking. Otherwise the dialog starts at the path's
    // file name inside folder: path "report.csv" with folder "/data" gives "/data/report.csv".
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        const QString name = QFileInfo(path).fileName();
        const QString initial = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
        target = fileDialogCalls().saveFile(parent, caption, initial, filter);
        if (target.isEmpty())
            return QString();
        // The suffix compares case-insensitively: with suffix "csv", "out.CSV" stays, "out"
        // becomes "out.csv", and "out.txt" becomes "out.txt.csv".
        if (!suffix.isEmpty() && QFileInfo(target).suffix().compare(suffix, Qt::CaseInsensitive) != 0) {
            target += QLatin1Char('.') + suffix;
            // The dialog asked about the name without the suffix, never about this file.
            if (QFileInfo::exists(target)) {
                const QString question = QStringLiteral("%1<br>%2").arg(
                    translateText(QStringLiteral("#IDS_FileExist_Overwrite_Tips")),
                    QDir::toNativeSeparators(target).toHtmlEscaped());
                // Any answer other than Accepted cancels the save and returns empty.
                if (NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")), question, QString(), 350,
                                             parent)
                    != QDialog::Accepted)
                    return QString();
            }
        }
    }
    QString reason;
    // On failure reason receives the text replaceWholeFile gives, and it is passed on to the log.
    if (ZDFile::replaceWholeFile(target, content, &reason))
        return target;
    // The caller learns only that nothing was saved; the user learns which file failed.
    reportFileNotWritten(parent ? parent : QApplication::activeWindow(), QStringLiteral("#IDS_SaveFile_Failed"),
                         target, reason);
    return QString();
}

// The checked picture reuses the hover picture; none of these assignments repaints the button.
template <typename Button>
void setToolButtonIcons(Button *button, const QString &normal, const QString &hover, const QString &disabled)
{
    button->normalIcon = normal;
    button->hoverIcon = hover;
    button->checkedIcon = hover;
    button->disabledIcon = disabled;
}

// KeepAspectRatio fits the picture inside the label's current size, so one side may stay shorter
// than the label.
QPixmap scaledToLabel(const QPixmap &pixmap, const QLabel *label)
{
    return pixmap.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

// Folders and files are remembered under separate keys, "dir" and "folder". A non-empty startPath
// overrides the remembered folder, and the unnamed fourth argument is never read.
QStringList showFileDialog(const QString &mode, const QString &caption, const QString &filter, const QString &,
                           QWidget *parent, const QString &startPath)
{
    const QString m = mode.toLower();
    if (m == QLatin1String("opendir")) {
        const QString start = startPath.isEmpty() ? rememberedFolder(QStringLiteral("dir")) : startPath;
        const QString dir = fileDialogCalls().existingDirectory(parent, caption, start);
        if (dir.isEmpty())
            return QStringList();
        // The folder is stored as the dialog returned it, without making it canonical, and only
        // when it differs from the start.
        if (dir != start)
            ZDSettings::instance()->setValue(QStringLiteral("dir"), dir, QString::fromLatin1(FileDialogGroup));
        return QStringList{dir};
    }
    // An unknown mode returns empty without opening any dialog.
    if (m != QLatin1String("openfile") && m != QLatin1String("openfiles") && m != QLatin1String("savefile"))
        return QStringList();

    const QString start = startPath.isEmpty() ? rememberedFolder(QStringLiteral("folder")) : startPath;
    QStringList result;
    if (m == QLatin1String("openfile")) {
        const QString file = fileDialogCalls().openFile(parent, caption, start, filter);
        if (!file.isEmpty())
            result << file;
    } else if (m == QLatin1String("openfiles")) {
        result = fileDialogCalls().openFiles(parent, caption, start, filter);
    } else {
        const QString file = fileDialogCalls().saveFile(parent, caption, start, filter);
        if (!file.isEmpty())
            result << file;
    }
    // With several files only the first one's folder is remembered.
    if (!result.isEmpty())
        rememberFileFolder(result.first(), start);
    return result;
}

void readFileWithDialog(const QString &caption, const QString &filter, const FileReadCallback &callback,
                        QWidget *parent, const QString &startFolder)
{
    // startFolder is passed on unchanged, and unlike showFileDialog nothing is remembered
    // afterwards.
    const QString path = fileDialogCalls().openFile(parent, caption, startFolder, filter);
    QByteArray content;
    if (!path.isEmpty()) {
        QFile file(path);
        // A file that cannot be opened reaches the callback with its path but empty content, just
        // like an empty file.
        if (file.open(QIODevice::ReadOnly) && file.isReadable())
            content = file.readAll();
    }
    // The callback also runs on cancel, with an empty path and empty content.
    if (callback)
        callback(path, content);
}

QString saveTextWithDialog(const QString &caption, const QByteArray &content, const QString &path,
                           const QString &filter, const QString &suffix, QWidget *parent, const QString &folder)
{
    // The content is written as given: re-encoding would corrupt bytes that are not UTF-8.
    return saveWithDialog(caption, content, path, filter, suffix, parent, folder);
}

// Identical to saveTextWithDialog: both hand the bytes straight to saveWithDialog.
QString saveBytesWithDialog(const QString &caption, const QByteArray &content, const QString &path,
                            const QString &filter, const QString &suffix, QWidget *parent, const QString &folder)
{
    return saveWithDialog(caption, content, path, filter, suffix, parent, folder);
}

// replaceWholeFile gets a writer that saves the image into the device it opens; the bool from
// QImage::save is the writer's result.
bool saveImageWhole(const QImage &image, const QString &path, const char *format, int quality, QString *reason)
{
    return ZDFile::replaceWholeFile(
        path, [&](QIODevice &out) { return image.save(&out, format, quality); }, reason);
}

QString fileFailureText(const QString &key, const QString &path)
{
    // "%1 (%2)" puts the translated key first and the native path in parentheses after it.
    return QStringLiteral("%1 (%2)").arg(translateText(key), QDir::toNativeSeparators(path));
}

void reportFileNotWritten(QWidget *parent, const QString &key, const QString &path, const QString &reason)
{
    // The log line is written only when a reason is given; the toast is shown either way.
    if (!reason.isEmpty())
        qWarning() << "file not written:" << path << "-" << reason;
    ToastLabel::showToast(parent, fileFailureText(key, path), 3000, 12);
}

// On success the path and written list are ignored.
void showExportResult(bool ok, const QString &path, const QStringList &written)
{
    if (ok) {
        showToast(translateText(QStringLiteral("#IDS_ExportExcel_Success")), 3000, 12);
        return;
    }
    QString text = fileFailureText(QStringLiteral("#IDS_ExportExcel_Failed"), path);
    if (!written.isEmpty()) {
        QStringList names;
        for (const QString &file : written)
            names << QDir::toNativeSeparators(file);
        // The translated text's lowest placeholder receives the native paths joined by ", ", as in
        // "C:\out\a_0.xls, C:\out\a_1.xls".
        text += QLatin1Char(' ') + translateText(QStringLiteral("#IDS_Export_Written_Files")).arg(names.join(QStringLiteral(", ")));
    }
    showToast(text, 3000, 12);
}

bool openLocalFile(const QString &path)
{
    // fromLocalFile keeps spaces and '#' in the path from being read as URL syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool openWebUrl(const QString &url)
{
    // TolerantMode accepts common slips, such as unencoded spaces, instead of rejecting the text.
    return QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

// The margin applies only to a side that does not fit. Example: 1200x800 into 1000x900 with
// margins 40 and 40 gives 960x800, while a 990-wide size would stay 990.
QSize fitSizeToArea(QSize size, QSize available, int marginW, int marginH)
{
    if (available.width() < size.width())
        size.setWidth(available.width() - marginW);
    if (available.height() < size.height())
        size.setHeight(available.height() - marginH);
    return size;
}

QRect currentScreenRect(bool available)
{
    // With no screens the result is a null rect, so screenWidth and screenHeight give 0.
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return QRect();
    QScreen *chosen = screens.first();
    // With a single screen the cursor is not consulted; when the cursor is on no screen, the first
    // one is used.
    if (screens.size() > 1) {
        const QPoint cursor = QCursor::pos();
        for (QScreen *screen : screens) {
            if (screen->geometry().contains(cursor)) {
                chosen = screen;
                break;
            }
        }
    }
    return available ? chosen->availableGeometry() : chosen->geometry();
}

QSize fitSizeToScreen(QSize size, int marginW, int marginH)
{
    return fitSizeToArea(size, currentScreenRect(true).size(), marginW, marginH);
}

int screenWidth()
{
    return currentScreenRect(true).width();
}

int screenHeight()
{
    return currentScreenRect(true).height();
}

// Pulls the window left or up when its frame's right or bottom edge comes within 10 px of the
// area's edge or passes it. Example: area right 1919, window at x 1500 and 500 wide gives x = 1919
// - 500 - 10 = 1409.
void keepOnScreen(QWidget *window)
{
    if (!window)
        return;
    const QRect area = currentScreenRect(true);
    const QRect frame = window->frameGeometry();
    int x = window->x();
    int y = window->y();
    bool moved = false;
    if (area.right() < frame.right() + 10) {
        x = area.right() - window->width() - 10;
        moved = true;
    }
    if (area.bottom() < frame.bottom() + 10) {
        y = area.bottom() - window->height() - 10;
        moved = true;
    }
    if (moved)
        window->move(x, y);
}

void bringToFront(QWidget *window)
{
    if (!window)
        return;
    // Raising alone does not restore a minimised window, so it is shown normal first.
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void setFramelessForm(QWidget *widget, bool tool, bool stayOnTop, bool minMaxButtons)
{
    if (!widget)
        return;
    // Dynamic properties; nothing in this file reads them.
    widget->setProperty("form", true);
    widget->setProperty("canMove", true);
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    if (tool)
        flags |= Qt::Tool;
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    if (minMaxButtons)
        flags |= Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint;
    // setWindowFlags replaces every flag, and Qt hides a visible widget when its flags change, so
    // the caller must show it again.
    widget->setWindowFlags(flags);
}

void clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    // takeAt(0) repeated until it returns null empties the layout front to back.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The widget is detached from its parent before it is deleted.
            widget->setParent(nullptr);
            delete widget;
            delete item;
        } else if (QLayout *sub = item->layout()) {
            // The nested layout is emptied first, so its widgets are deleted as well.
            clearLayout(sub);
            delete sub; // the item is the sub-layout itself
        } else {
            // Items that hold neither a widget nor a layout, such as spacers, are deleted
            // directly.
            delete item;
        }
    }
}

void clearWidgetLayout(QWidget *widget)
{
    if (widget)
        clearLayout(widget->layout());
}

QWidget *createFormRow(const QString &labelText, QWidget *field, int labelWidth)
{
    // The row has no parent; the caller owns it until it is added somewhere. addWidget reparents
    // field into the row.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    auto *label = new QLabel(QStringLiteral("%1:").arg(labelText), row);
    label->setFixedWidth(labelWidth);
    layout->addWidget(label);
    if (field)
        layout->addWidget(field);
    return row;
}

void fitWidthToText(QWidget *widget, const QString &text, const QFont &font, int padding, int minimum)
{
    if (!widget)
        return;
    // The measured advance is divided by fontDpi/96. Example: a 144-dpi font with a 150 px advance
    // gives 100, and padding 20 makes 120, unless minimum is larger.
    const double dpiScale = QFontMetricsF(font).fontDpi() / 96.0;
    const double advance = QFontMetrics(font).horizontalAdvance(text) / (dpiScale > 0 ? dpiScale : 1.0);
    widget->setFixedWidth(qMax(minimum, int(advance + padding)));
}

void fitButtonToText(QAbstractButton *button, const QString &text, int minWidth, int minHeight, QSize padding)
{
    if (!button)
        return;
    const QFontMetrics metrics(button->font());
    // The minimum is raised only when the button is narrower than needed, and it is never lowered.
    const int w = qMax(metrics.horizontalAdvance(text) + padding.width(), minWidth);
    if (button->width() < w)
        button->setMinimumWidth(w);
    const int h = qMax(padding.height() + metrics.height(), minHeight);
    if (button->height() < h)
        button->setMinimumHeight(h);
    button->setText(text);
}

void fitComboPopupWidth(QComboBox *combo)
{
    if (!combo)
        return;
    const QFontMetrics metrics(combo->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(combo->itemText(i)) + 15);
    combo->view()->setMinimumWidth(widest);
}

void setLabelTextFixed(QLabel *label, const QString &text)
{
    if (!label)
        return;
    const QFontMetrics metrics(label->font());
    // The label is fixed at its text size plus 10 px each way, so longer text set later is cut
    // off.
    label->setFixedSize(metrics.horizontalAdvance(text) + 10, metrics.height() + 10);
    label->setText(text);
}

bool elideLabel(QLabel *label, int maxWidth, bool force)
{
    if (!label)
        return false;
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    // Without force, elision happens only when the label is already at least maxWidth wide; in
    // every case the text must also be wider than maxWidth. The full text is replaced, so a later
    // call sees only the elided one.
    if ((force || label->width() >= maxWidth) && metrics.horizontalAdvance(text) > maxWidth) {
        label->setText(metrics.elidedText(text, Qt::ElideRight, maxWidth));
        return true;
    }
    return false;
}

// The disabled picture is the normal one; the checked picture is whatever hoverIcon holds, even
// when empty.
ToolButtonEx *createToolButton(const QString &objectName, const QString &text, const QString &normalIcon,
                               QString hoverIcon)
{
    auto *button = new ToolButtonEx;
    button->setContentsMargins(0, 0, 0, 0);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(16, 16));
    button->setMinimumWidth(72);
    button->setFixedHeight(32);
    button->setStyleSheet(MenuToolButtonStyle);
    setToolButtonIcons(button, normalIcon, hoverIcon, normalIcon);
    button->setObjectName(objectName);
    // A non-empty text gets one leading space, which separates it from the icon.
    button->setText(text.isEmpty() ? text : QLatin1Char(' ') + text);
    return button;
}

void showToastTip(QWidget *widget, const QString &text)
{
    ToastLabel::showToast(widget, text, 3000, 12, -1, -1);
}

ToolButtonEx *createPlayToolButton(const QString &normalIcon, const QString &hoverIcon, const QString &checkedIcon,
                                   const QString &toolTip)
{
    // Forwards with a null parent; the caller owns the button.
    return createPlayToolButton(nullptr, normalIcon, hoverIcon, checkedIcon, toolTip);
}

ToolButtonEx *createPlayToolButton(QWidget *parent, const QString &normalIcon, const QString &hoverIcon,
                                   const QString &pressedIcon, const QString &toolTip)
{
    auto *button = new ToolButtonEx(parent);
    button->setContentsMargins(0, 0, 0, 0);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(toolTip);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(36, 36));
    const QString dir = QStringLiteral(":/res/");
    // Each name is resolved as "play/" plus the name through ZDConfig, with ":/res/" as the folder
    // passed in.
    const auto path = [&](const QString &name) {
        return ZDConfig::instance()->imagePath(QStringLiteral("play/") + name, dir);
    };
    button->normalIcon = path(normalIcon);
    button->hoverIcon = path(hoverIcon);
    button->checkedIcon = path(pressedIcon);
    // The disabled state shows the normal picture.
    button->disabledIcon = path(normalIcon);
    button->refreshIcon();
    return button;
}

namespace {
// A template because both button classes carry the icon fields but share no base that declares
// them.
template <typename Button>
void initToolButtonOf(Button *button, const QString &styleSheet, const QString &text, const QString &normalIcon,
                      const QString &hoverIcon, const QString &disabledIcon)
{
    if (!button)
        return;
    button->setContentsMargins(0, 0, 0, 0);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(16, 16));
    button->setFixedHeight(32);
    button->setStyleSheet(styleSheet);
    setToolButtonIcons(button, normalIcon, hoverIcon, disabledIcon);
    button->setText(text.isEmpty() ? text : QLatin1Char(' ') + text);
    button->repaint();
}

// Unlike initToolButtonOf, it sets no cursor, height or text, and an empty toolTip leaves the
// current tooltip in place.
template <typename Button>
void initIconButtonOf(Button *button, const QString &styleSheet, const QString &toolTip, const QString &normalIcon,
                      const QString &hoverIcon, const QString &disabledIcon)
{
    if (!button)
        return;
    button->setContentsMargins(0, 0, 0, 0);
    button->setIconSize(QSize(16, 16));
    button->setStyleSheet(styleSheet);
    setToolButtonIcons(button, normalIcon, hoverIcon, disabledIcon);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    button->repaint();
}
} // namespace

void initToolButton(ToolButtonEx *button, const QString &styleSheet, const QString &text, const QString &normalIcon,
                    QString hoverIcon, QString disabledIcon)
{
    initToolButtonOf(button, styleSheet, text, normalIcon, hoverIcon, disabledIcon);
}

void initToolButton(PushButtonEx *button, const QString &styleSheet, const QString &text, const QString &normalIcon,
                    QString hoverIcon, QString disabledIcon)
{
    initToolButtonOf(button, styleSheet, text, normalIcon, hoverIcon, disabledIcon);
}

void initIconButton(ToolButtonEx *button, const QString &styleSheet, const QString &toolTip,
                    const QString &normalIcon, QString hoverIcon, QString disabledIcon)
{
    initIconButtonOf(button, styleSheet, toolTip, normalIcon, hoverIcon, disabledIcon);
}

void initIconButton(PushButtonEx *button, const QString &styleSheet, const QString &toolTip,
                    const QString &normalIcon, QString hoverIcon, QString disabledIcon)
{
    initIconButtonOf(button, styleSheet, toolTip, normalIcon, hoverIcon, disabledIcon);
}

// styleTemplate is filled in order with normal, hover and disabled images; an empty disabled image
// falls back to the normal one, while an empty hover image is substituted as empty.
void setButtonImages(QAbstractButton *button, const QString &styleTemplate, const QString &normalImage,
                     QString hoverImage, const QString &toolTip, QString disabledImage)
{
    if (!button)
        return;
    button->setText(QString());
    button->setContentsMargins(0, 0, 0, 0);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        styleTemplate.arg(normalImage, hoverImage, disabledImage.isEmpty() ? normalImage : disabledImage));
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    button->update();
}

// A path that gives no image leaves the label untouched and returns false.
bool setLabelImage(QLabel *label, const QString &path)
{
    if (!label)
        return false;
    const QPixmap pixmap(path);
    if (pixmap.isNull())
        return false;
    label->clear();
    label->setPixmap(scaledToLabel(pixmap, label));
    return true;
}

// The badge goes in the bottom-right corner at one third of the base size. Example: a 48x48 base
// takes a badge fitted into 16x16 and drawn at (32, 32).
QPixmap badgedIconPixmap(const QString &baseIcon, const QString &badgeIcon)
{
    const QIcon base(baseIcon);
    const QList<QSize> baseSizes = base.availableSizes();
    // An icon without sizes (missing file) gives an empty picture.
    if (baseSizes.isEmpty())
        return QPixmap();
    // The first listed size is used.
    QPixmap result = base.pixmap(baseSizes.first(), QIcon::Normal, QIcon::Off);
    const QIcon badge(badgeIcon);
    const QList<QSize> badgeSizes = badge.availableSizes();
    // A badge without sizes leaves the base picture unmarked.
    if (badgeSizes.isEmpty() || result.isNull())
        return result;
    const int w = result.width();
    const int h = result.height();
    const QPixmap mark = badge.pixmap(badgeSizes.first(), QIcon::Normal, QIcon::Off)
                             .scaled(w / 3, h / 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&result);
    painter.drawPixmap(w - w / 3, h - h / 3, mark);
    return result;
}

// Returns true for every non-null label, even when the icon gave no picture and the label is
// simply left cleared.
bool setLabelBadgedIcon(QLabel *label, const QString &baseIcon, const QString &badgeIcon)
{
    if (!label)
        return false;
    label->clear();
    const QPixmap pixmap = badgedIconPixmap(baseIcon, badgeIcon);
    if (!pixmap.isNull())
        label->setPixmap(scaledToLabel(pixmap, label));
    return true;
}

void drawRunStateIcon(QPainter *painter, const QPoint &topLeft, bool ok, QSize size)
{
    if (!painter)
        return;
    QSvgRenderer renderer(ok ? QStringLiteral(":/res/images/run_st_ok.svg") : QStringLiteral(":/res/images/run_st_ng.svg"));
    // If the resource cannot be loaded, nothing is drawn.
    if (!renderer.isValid())
        return;
    renderer.render(painter, QRectF(topLeft, size));
}

NoLeadingSpaceValidator::~NoLeadingSpaceValidator() = default;

// Returning Invalid rejects the edit, so the text can never begin with whitespace. Only the first
// character is checked, and the cursor position is ignored.
QValidator::State NoLeadingSpaceValidator::validate(QString &input, int &) const
{
    if (!input.isEmpty() && input.at(0).isSpace())
        return Invalid;
    return Acceptable;
}

void setNoLeadingSpaceValidator(QLineEdit *edit)
{
    // The validator is a child of the edit, so Qt deletes it together with the edit.
    if (edit)
        edit->setValidator(new NoLeadingSpaceValidator(edit));
}

void repaintNow(QWidget *widget)
{
    if (widget)
        widget->repaint();
    // Pending events are processed even when widget is null.
    QCoreApplication::processEvents();
}
