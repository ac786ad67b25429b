#pragma once
// The catalogue of rule commands compiled into the program (":/res/xml/dataformattools.xml"):
// groups of commands, each with its name, description and parameters. Texts are translated when
// the catalogue loads, in the language then in force; the catalogue does not change afterwards.
// A missing or broken resource leaves it empty (or holding what was read before the error).
// GUI thread (translations).

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

struct DataFormatParamInfo
{
    QString note;   // translated label
    QString type;   // "CHAR", "NUM" or "KEY"
    QString length; // most characters, digits or keys
    QString max;    // largest NUM value; empty for the others
};

struct DataFormatFunction
{
    QString cmd;
    QString name;
    QString description;
    QList<DataFormatParamInfo> params;
};

struct DataFormatClassification
{
    QString name;
    QList<DataFormatFunction> functions;
};

class DataFormatCmdConfig : public QObject
{
    Q_OBJECT
public:
    explicit DataFormatCmdConfig(QObject *parent = nullptr);
    // Reads a catalogue from another file (tests; the constructor reads the compiled-in one).
    void load(const QString &path);

    QStringList classificationNames() const;
    // (cmd, name) of the first group with that name; empty when none.
    QList<QPair<QString, QString>> functions(const QString &classificationName) const;
    // The first function with exactly that code decides; empty when none.
    QString commandName(const QString &code) const;
    QString commandDescription(const QString &code) const;
    QList<DataFormatParamInfo> paramInfos(const QString &code) const;

    const QList<DataFormatClassification> &classifications() const { return m_classifications; }

private:
    const DataFormatFunction *find(const QString &code) const;

    QList<DataFormatClassification> m_classifications;
};
