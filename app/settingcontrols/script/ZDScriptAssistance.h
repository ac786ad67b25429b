#pragma once
// The searchable list of a device's script functions beside a script editor: one row per
// function, its display name in bold above its description. The rows come from a function
// description file of the user interface language (XML: every "interface" element with "name",
// "simpleName" and "description") limited to the names the device reports, followed by the
// device's names the file does not describe. GUI thread.

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;

struct ZDScriptFunction
{
    QString displayName;
    QString name;
    QString description;
};

class ZDAssistanceItem : public QWidget
{
    Q_OBJECT
public:
    // `entry` is not owned and outlives the row.
    ZDAssistanceItem(const ZDScriptFunction *entry, int width);
    const ZDScriptFunction *entry() const { return m_entry; }
    int preferredHeight() const { return m_height; }

private:
    const ZDScriptFunction *m_entry;
    int m_height = 0;
};

class ZDScriptAssistance : public QWidget
{
    Q_OBJECT
public:
    ZDScriptAssistance();
    ~ZDScriptAssistance() override;

    // False when the file cannot be read or no row exists; the caller then deletes the widget.
    bool init(const QString &path, const QStringList &names, int width);
    bool loadApiXml(const QString &path);

    const std::vector<std::unique_ptr<ZDScriptFunction>> &entries() const { return m_entries; }
    QListWidget *list() const { return m_list; }
    QLineEdit *searchEdit() const { return m_search; }

public slots:
    void onSearchTextChanged(const QString &text);

private:
    QListWidget *m_list = nullptr;
    QLineEdit *m_search = nullptr;
    std::vector<std::unique_ptr<ZDScriptFunction>> m_entries;
    std::map<QString, bool> m_deviceNames; // sorted; true once the file described the name
};
