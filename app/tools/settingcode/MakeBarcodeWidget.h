#pragma once
// The setting-code sheet: the list of codes framed by the device's enter, batch and exit codes,
// laid out one under the other with optional captions; painted on screen, on paged devices
// (PDF, printer) and written into a rich-text document for the Word file. GUI thread only.

#include "tools/settingcode/SettingCodeSymbol.h"

#include <QList>
#include <QStringList>
#include <QRect>
#include <QVector>
#include <QWidget>

class QPagedPaintDevice;
class QPainter;
class QTextDocument;

class MakeBarcodeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MakeBarcodeWidget(QWidget *parent = nullptr);
    ~MakeBarcodeWidget() override;

    void setCodeType(int type);
    void setScale(int x, int y);
    void setSpacing(int value);
    void setTextOptions(bool showText, bool textOnTop);
    void clearCodes();
    void beginSheet();
    // Adds the exit code the first time after beginSheet; every call re-lays out and repaints.
    void endSheet(bool withExit);
    void addCode(const SheetCode &code, bool repaint);
    int sheetHeight() const;

    // Header and codes on the pages of an open painter; the header lines keep their own height
    // whether captions are shown or not.
    bool printSheet(QPainter *painter, QPagedPaintDevice *device);
    // A Word export runs in three steps, so that an earlier export stays whole until the new
    // document is: linkedWordPictures (before the document is replaced), exportToDocument, then
    // completeWordExport once the document is written, or discardWordExport when it is not.
    //
    // The pictures of an earlier export that the document now at `documentPath` links: files in
    // its image folder ("<name>_files" beside it) named as an export names its pictures. Files
    // the document does not link, other names and links elsewhere are not among them.
    QStringList linkedWordPictures(const QString &documentPath) const;
    // Header and codes into an empty document; each symbol is saved unscaled as PNG under a new
    // name in the image folder beside `documentPath` and referred to by a path relative to the
    // document. Nothing there is removed or overwritten. False when a picture could not be
    // written whole (`reason`, when given, says why); the pictures of this export and a folder it
    // made are then gone again.
    bool exportToDocument(QTextDocument *doc, const QString &documentPath, QString *reason = nullptr);
    // The document of the last exportToDocument could not be written: its pictures go, and the
    // image folder too when that export made it and it is empty.
    void discardWordExport();
    // The document is written: the earlier export's pictures (linkedWordPictures) go, other
    // files stay, and the image folder is removed when it is empty.
    void completeWordExport(const QStringList &earlierPictures);
    // The image folder of the document last exported ("<name>_files" beside it), made when missing.
    QString wordImageDir();

    // Where a paged output puts each code: its page (from 0) and box in device pixels.
    struct Placement
    {
        int page = 0;
        QRect box;
    };
    QVector<Placement> pagePlacements(int width, int height, int headerLineHeight, int *ruleY = nullptr) const;

    const QList<SheetCode> &sheetCodes() const { return codes; }
    int captionHeight() const;

    bool useECodes = true;
    QString headerTitle;
    QString headerComments;
    QString headerProduct;
    QString headerDate;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintSheet(QPainter *painter);
    void drawCode(QPainter *painter, const SheetCode &code, const QRect &box, int textH) const;
    QSize boxSize(const SheetCode &code, int available, int textH) const;
    QString imageDirPath() const;
    bool isFraming(const SheetCode &code) const { return code.fixedCode && withBatchCode; }

    bool withSetupCodes = false;
    bool withBatchCode = false;
    bool sheetBegun = false;
    bool sheetEnded = false;
    SheetCode enterE;
    SheetCode exitE;
    SheetCode enterN;
    SheetCode exitN;
    SheetCode batch;
    QList<SheetCode> codes;
    int baseWidth = 100;
    int unitHeight = 32;
    int spacing = 10;
    int textGap = 20;
    bool showText = false;
    bool textOnTop = false;
    int scaleX = 1;
    int scaleY = 1;
    int fixedScaleX = 4;
    int fixedScaleY = 2;
    QString m_wordFile;
    QStringList m_newWordPictures; // written by the last exportToDocument, until it is settled
    bool m_madeWordDir = false;    // that export made the image folder
};
