#pragma once
// The colours of region labels. LabelColorPalette is the fixed list of colours labels may get,
// read once from labelcolor.xml of the training configuration; it counts how often each colour is
// handed out, across projects within a run. LabelColorList is the project's assignment of colours
// to label texts, kept as "labelColorList" in the project folder. The empty label is always
// "#00FF00" and never stored.
// No lock on the lists: LabelColorList::load runs on the worker that opens a project while the
// GUI thread waits; all else runs on the GUI thread.

#include <QList>
#include <QSet>
#include <QString>

struct PaletteColor
{
    QString desc;
    QString rgb; // used verbatim as a colour name
    bool inUse = false;
    int useCount = 0;
};

struct LabelColor
{
    QString text;
    QString rgb;
};

class LabelColorPalette
{
public:
    static LabelColorPalette *instance();

    // The first free colour in file order (all are freed once every one is taken); "" for an
    // empty palette.
    QString nextColor();
    // One hand-out of rgb given back; its remaining count, 0 when no colour has that rgb.
    int releaseColor(const QString &rgb);
    // Marks the first colour of that rgb as taken without counting it (a loaded project's colour).
    void markInUse(const QString &rgb);

    QList<PaletteColor> colors() const { return m_colors; }

    // The colours of one file, in file order; none when it is missing or does not open. A "Color"
    // without one of its children repeats the value of the colour before it.
    static QList<PaletteColor> readFile(const QString &path);

    // Only for tests: reads the configuration file again, all colours free (not thread-safe).
    void reloadForTest();

private:
    LabelColorPalette() = default;

    QList<PaletteColor> m_colors;
};

class LabelColorList
{
public:
    static LabelColorList *instance();

    // Appends the entries of the project's "labelColorList" and marks their colours taken; false
    // when the file is missing or does not open.
    bool load();
    // False when "labelColorList" was not written; the failure is told
    // (trainingfile::noteStoreWrite).
    bool save();
    void clear() { m_colors.clear(); }

    QList<LabelColor> colors() const { return m_colors; }
    // The first entry of the text, -1 when none.
    int indexOf(const QString &text) const;
    QString rgbAt(int index) const { return m_colors.at(index).rgb; }
    void append(const LabelColor &color) { m_colors.append(color); }
    void removeAt(int index) { m_colors.removeAt(index); }

private:
    LabelColorList() = default;
    QString filePath() const;

    QList<LabelColor> m_colors;
};

// The colour of a label, handing out a new one for a label without one.
QString labelColorFor(const QString &label);
// A region's label changed from oldLabel to newLabel.
void renameLabelColor(const QString &oldLabel, const QString &newLabel);
// Gives back one hand-out of each label's colour; a label whose colour is no longer counted
// leaves the list.
void releaseUnusedLabelColors(const QSet<QString> &labels);
