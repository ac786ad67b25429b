#pragma once
// Helpers every screen uses: file dialogs that remember the last folder, sizing, styling and
// placing of widgets and windows, clearing layouts, and a validator against leading blanks.

#include <QSize>
#include <QString>
#include <QStringList>
#include <QValidator>
#include <functional>

class QAbstractButton;
class QComboBox;
class QFont;
class QImage;
class QLabel;
class QLayout;
class QLineEdit;
class QPainter;
class QPixmap;
class QPoint;
class QRect;
class QWidget;
class PushButtonEx;
class ToolButtonEx;

// The standard file dialogs the helpers below open (what QFileDialog's static functions open,
// with the dialog on the heap so that a parent deleted meanwhile takes it along; no options but
// ShowDirsOnly for a folder, and DontUseNativeDialog too for several folders). Empty when
// cancelled or when the parent went. Tests put their own answers in.
struct FileDialogCalls
{
    using PickOne = std::function<QString(QWidget *parent, const QString &caption, const QString &dir,
                                          const QString &filter)>;
    using PickMany = std::function<QStringList(QWidget *parent, const QString &caption, const QString &dir,
                                               const QString &filter)>;
    using PickFolder = std::function<QString(QWidget *parent, const QString &caption, const QString &dir)>;
    PickOne openFile;
    PickMany openFiles;
    PickOne saveFile;
    PickFolder existingDirectory;
    // Several folders at once: a non-native QFileDialog in Directory mode whose list and tree
    // views allow extended selection. Empty when cancelled.
    using PickFolders = std::function<QStringList(QWidget *parent, const QString &caption, const QString &dir)>;
    PickFolders existingDirectories;

    static FileDialogCalls standard();
};
FileDialogCalls &fileDialogCalls();

// An open dialog's filter with the upper-case form of every pattern added ("bin (*.bin)" ->
// "bin (*.bin *.BIN)"): file names on this system are case-sensitive, and a native dialog matches
// patterns as they stand, so a file named FW.BIN would not be offered. The standard open calls
// pass their filters through it.
QString fileFilterWithUpperCase(const QString &filter);

// File dialogs. `mode` is "openfile", "openfiles", "opendir" or "savefile" (any letter case);
// `extra` is accepted and ignored. Empty when cancelled or for an unknown mode.
QStringList showFileDialog(const QString &mode, const QString &caption, const QString &filter,
                           const QString &extra = QString(), QWidget *parent = nullptr,
                           const QString &startPath = QString());

using FileReadCallback = std::function<void(const QString &path, const QByteArray &content)>;
// Asks for one file and hands its path and content to `callback` (both empty when cancelled).
void readFileWithDialog(const QString &caption, const QString &filter, const FileReadCallback &callback,
                        QWidget *parent = nullptr, const QString &startFolder = QString());

// Writes `content` to `path` when that file exists, else to a file chosen in a save dialog
// (with `suffix` appended when the chosen name lacks it), replacing the file whole. Returns the
// path written, or the empty text when the user cancelled or the file could not be written; the
// latter is told with reportFileNotWritten over `parent` (or the active window).
QString saveTextWithDialog(const QString &caption, const QByteArray &content, const QString &path,
                           const QString &filter, const QString &suffix, QWidget *parent = nullptr,
                           const QString &folder = QString());
QString saveBytesWithDialog(const QString &caption, const QByteArray &content, const QString &path,
                            const QString &filter, const QString &suffix, QWidget *parent = nullptr,
                            const QString &folder = QString());

// Writes `image` in `format` (`quality` as QImage::save takes it) over `path`, replacing an
// earlier file whole (ZDFile::replaceWholeFile); `reason`, when given, says why it failed.
bool saveImageWhole(const QImage &image, const QString &path, const char *format, int quality = -1,
                    QString *reason = nullptr);

// The text of a file that could not be written, naming it: the translated `key` with the file's
// native path after it, as in "Save failed (/home/me/sheet.pdf)".
QString fileFailureText(const QString &key, const QString &path);
// Tells the user that the file they chose could not be written: a toast of fileFailureText over
// `parent` (3 s, 12 pt; none when `parent` is null), and `reason`, when given, in the log.
void reportFileNotWritten(QWidget *parent, const QString &key, const QString &path, const QString &reason);
// The toast over the main window after an .xls or text export the user chose `path` for:
// "#IDS_ExportExcel_Success", or the failure naming the file and, when a workbook split into
// base_0, base_1, ... was put in place in part, the files that were replaced (`written`).
void showExportResult(bool ok, const QString &path, const QStringList &written = QStringList());

bool openLocalFile(const QString &path);
bool openWebUrl(const QString &url);

// Screens and windows.
QRect currentScreenRect(bool available);
int screenWidth();
int screenHeight();
void keepOnScreen(QWidget *window);
// Shows a minimised window again, raises and activates it: a question about it is then seen.
void bringToFront(QWidget *window);
void setFramelessForm(QWidget *widget, bool tool = false, bool stayOnTop = false, bool minMaxButtons = false);

// Layouts.
// Repaints the widget at once, then processes pending events.
void repaintNow(QWidget *widget);
void clearLayout(QLayout *layout);
void clearWidgetLayout(QWidget *widget);
QWidget *createFormRow(const QString &labelText, QWidget *field, int labelWidth);

// Sizing.
// The size, each side shrunk to the available one less its margin when it does not fit.
QSize fitSizeToArea(QSize size, QSize available, int marginW, int marginH);
// The same against the available area of the current screen.
QSize fitSizeToScreen(QSize size, int marginW, int marginH);
void fitWidthToText(QWidget *widget, const QString &text, const QFont &font, int padding, int minimum);
void fitButtonToText(QAbstractButton *button, const QString &text, int minWidth = 0, int minHeight = 0,
                     QSize padding = QSize(0, 0));
void fitComboPopupWidth(QComboBox *combo);
void setLabelTextFixed(QLabel *label, const QString &text);
bool elideLabel(QLabel *label, int maxWidth, bool force = false);

// Buttons.
ToolButtonEx *createToolButton(const QString &objectName, const QString &text, const QString &normalIcon,
                               QString hoverIcon = QString());
// A 40 x 40 icon-only tool button (icon 36 x 36, pointing hand) whose pictures are the given
// names under ":/res/play/": normal, hover, checked, and the normal one again when disabled.
// The first form has no parent; the view's form takes one and leaves the checked picture to the
// third name too.
ToolButtonEx *createPlayToolButton(const QString &normalIcon, const QString &hoverIcon, const QString &checkedIcon,
                                   const QString &toolTip);
ToolButtonEx *createPlayToolButton(QWidget *parent, const QString &normalIcon, const QString &hoverIcon,
                                   const QString &pressedIcon, const QString &toolTip);
// A short message over `widget`: ToastLabel::showToast for 3000 ms at 12 points without minimum
// size; nothing for a null widget or an empty text. The text is shown as given.
void showToastTip(QWidget *widget, const QString &text);
// Both take either icon button (they share no base but QAbstractButton).
void initToolButton(ToolButtonEx *button, const QString &styleSheet, const QString &text,
                    const QString &normalIcon, QString hoverIcon = QString(), QString disabledIcon = QString());
void initToolButton(PushButtonEx *button, const QString &styleSheet, const QString &text,
                    const QString &normalIcon, QString hoverIcon = QString(), QString disabledIcon = QString());
void initIconButton(ToolButtonEx *button, const QString &styleSheet, const QString &toolTip,
                    const QString &normalIcon, QString hoverIcon = QString(), QString disabledIcon = QString());
void initIconButton(PushButtonEx *button, const QString &styleSheet, const QString &toolTip,
                    const QString &normalIcon, QString hoverIcon = QString(), QString disabledIcon = QString());
void setButtonImages(QAbstractButton *button, const QString &styleTemplate, const QString &normalImage,
                     QString hoverImage = QString(), const QString &toolTip = QString(),
                     QString disabledImage = QString());

// Images.
bool setLabelImage(QLabel *label, const QString &path);
QPixmap badgedIconPixmap(const QString &baseIcon, const QString &badgeIcon);
bool setLabelBadgedIcon(QLabel *label, const QString &baseIcon, const QString &badgeIcon);
void drawRunStateIcon(QPainter *painter, const QPoint &topLeft, bool ok, QSize size);

// Input.
class NoLeadingSpaceValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    ~NoLeadingSpaceValidator() override;
    State validate(QString &input, int &pos) const override;
};

void setNoLeadingSpaceValidator(QLineEdit *edit);
