/*
 * Loads the kinds of model from trainingtype.xml in the training settings folder into the one
 * TrainingTaskTypes object and answers lookups over that list. instance builds the object once
 * through trainingSingleton and reads the file inside the lock. readFile streams the XML, fills
 * one TaskType from the TEXT, ID and TASKNAME elements, and appends a copy at each closing Type.
 * The lookups scan the list from the front and give an empty string when nothing matches.
 */
#include "TrainingTaskTypes.h"

#include "TrainingSingleton.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

namespace {

QString taskTypesFilePath()
{
    return ZDConfig::instance()->trainingSettingPath() + QStringLiteral("/trainingtype.xml");
}

} // namespace

TrainingTaskTypes *TrainingTaskTypes::instance()
{
    static QAtomicPointer<TrainingTaskTypes> slot;
    static QMutex lock;
    // The lambda runs at most once, under the lock. The list is filled before trainingSingleton
    // publishes the pointer, so a caller never gets the object with its list still unread.
    return trainingSingleton(slot, lock, [] {
        auto *types = new TrainingTaskTypes;
        types->m_types = readFile(taskTypesFilePath());
        return types;
    });
}

// Replaces the whole list. A missing or unopenable file leaves it empty.
void TrainingTaskTypes::reloadForTest()
{
    m_types = readFile(taskTypesFilePath());
}

QList<TaskType> TrainingTaskTypes::readFile(const QString &path)
{
    QList<TaskType> types;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "task types: cannot read" << path;
        return types;
    }
    QXmlStreamReader xml(&file);
    // current is never cleared between types, so each appended copy keeps any field that an
    // earlier type set and this one lacks.
    TaskType current;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = xml.name();
            // The element text is a translation key. The '#' prefix matches the form of every
            // other key passed to translateText in this code.
            if (name == QLatin1String("TEXT"))
                current.text = translateText(QLatin1Char('#') + xml.readElementText());
            else if (name == QLatin1String("ID"))
                current.id = xml.readElementText();
            else if (name == QLatin1String("TASKNAME"))
                current.taskName = xml.readElementText();
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("Type")) {
            // Matched by local name only. Elements that appear outside any Type still write into
            // current.
            types.append(current);
        }
    }
    // A parse error ends the loop, and the types appended before the error are kept.
    if (xml.hasError())
        qDebug() << "task types:" << path << "stops at line" << xml.lineNumber() << xml.errorString();
    return types;
}

QStringList TrainingTaskTypes::ids() const
{
    QStringList list;
    for (const TaskType &type : m_types)
        list.append(type.id);
    return list;
}

QStringList TrainingTaskTypes::texts() const
{
    QStringList list;
    for (const TaskType &type : m_types)
        list.append(type.text);
    return list;
}

QString TrainingTaskTypes::textOf(const QString &id) const
{
    for (const TaskType &type : m_types) {
        if (type.id == id)
            return type.text;
    }
    return QString();
}

// The text compared is the translated TEXT, as texts() returns it, so a lookup by the raw key
// finds nothing.
QString TrainingTaskTypes::idOf(const QString &text) const
{
    for (const TaskType &type : m_types) {
        if (type.text == text)
            return type.id;
    }
    return QString();
}

QString TrainingTaskTypes::taskNameOf(const QString &id) const
{
    for (const TaskType &type : m_types) {
        if (type.id == id)
            return type.taskName;
    }
    return QString();
}
