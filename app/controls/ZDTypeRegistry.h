#pragma once
// The registry behind the control and mark factories: entries by type name (case-sensitive,
// ordered by QString comparison), first registration wins. Header only; the factories that
// hold one say which thread may use them.

#include <QMap>
#include <QString>
#include <QStringList>

template <typename Entry>
class ZDTypeRegistry
{
public:
    // False for a null type (an empty one is a key like any other); a type already registered
    // keeps its first entry and the result is true.
    bool add(const QString &type, const Entry &entry)
    {
        if (type.isNull())
            return false;
        if (!m_entries.contains(type))
            m_entries.insert(type, entry);
        return true;
    }
    // Null for a null or unregistered type; valid until the registry is deleted.
    const Entry *entry(const QString &type) const
    {
        if (type.isNull())
            return nullptr;
        const auto it = m_entries.constFind(type);
        return it == m_entries.constEnd() ? nullptr : &it.value();
    }
    QStringList types() const { return m_entries.keys(); }

private:
    QMap<QString, Entry> m_entries;
};
