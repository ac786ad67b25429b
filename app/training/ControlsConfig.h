#pragma once
// The two read-only configuration files of the parameter editors in the training settings
// folder: "controls.json" (one attribute object per editor: kind, key, caption, limits, choices,
// defaults per task type) and "pagesInfo.json" (the ordered editor ids of each dialog page).
// Both sets are process-wide, made and loaded on first use, and only read afterwards (GUI thread).

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

// A default of a combo box (the index of the entry) or of a number editor, for one task type.
struct DefaultEntry
{
    QString key;
    int intValue = 0;
    double doubleValue = 0;
};

// The choices of a combo box for one task type: (shown text, value) pairs.
struct ItemGroup
{
    QString key;
    QList<QPair<QString, int>> items;
};

struct ControlAttr
{
    QString id;
    QString controlType;   // "ComboBox", "LineEdit" or "DataAugmentationParamWidget"
    QString controlName;   // key of a combo box's or number editor's value
    QString checkBoxName;  // keys of an augmentation row
    QString lineEditName;
    QString display;       // caption, translated
    QString defaultText;
    QString lineEditType;  // "int" or "double"
    int maxInt = 0;
    int minInt = 0;
    double maxDouble = 0;
    double minDouble = 0;
    int precision = 0;
    QList<DefaultEntry> defaults;
    QList<ItemGroup> itemGroups;
    bool defaultChecked = false;
};

class ControlsAttrSet : public QObject
{
    Q_OBJECT
public:
    static ControlsAttrSet *instance();

    // A copy of the first control with that id; an empty attribute set when there is none.
    ControlAttr attr(const QString &id) const;
    QList<ControlAttr> attrs() const { return m_attrs; }

    // The valid controls of a "controls.json" text, in file order.
    static QList<ControlAttr> parse(const QByteArray &utf8);
    // Reads the file again (tests point the program folder elsewhere between cases).
    void reload();

private:
    ControlsAttrSet() = default;
    QList<ControlAttr> m_attrs;
};

class PageItemIdSet : public QObject
{
    Q_OBJECT
public:
    static PageItemIdSet *instance();

    // The ids of the first page of that name; empty when there is none.
    QStringList itemIds(const QString &page) const;

    static QList<QPair<QString, QStringList>> parse(const QByteArray &utf8);
    void reload();

private:
    PageItemIdSet() = default;
    QList<QPair<QString, QStringList>> m_pages;
};
