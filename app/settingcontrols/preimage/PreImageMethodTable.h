#pragma once
// The image pre-processing chain of a scanner: the catalogue of the methods a device offers, read
// once from the PREIMAGE item's Limit ("0-1ZI1-4ZS2|4|10ZF3|5|7|9AC0AE3-9AK"), the value text of
// a chain in both directions ("0ZI4ZS2ZF5AC4ZF0AE0ZF0AA0ZF0AA") and its readable one-line text.
// Definitions and values come from the device: every list they size is bounded. GUI thread (the
// names are translated texts).

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One method the device offers. Combo boxes carry a pointer to it as item data.
struct STRU_PREIMAGE_METHOD
{
    QString name;
    int maxLevel = 0;  // last entry of the level list; 0 without levels
    int minLevel = 0;  // first entry of the level list; 0 without levels
    QString levelText; // the level list as the definition gives it; empty without levels
    int id = 0;
};

// One step of a chain; the method belongs to the table and must not outlive it.
struct STRU_PRE_METHOD_DATA
{
    int level = 0;
    STRU_PREIMAGE_METHOD *method = nullptr;
};

Q_DECLARE_METATYPE(STRU_PREIMAGE_METHOD *)
Q_DECLARE_METATYPE(STRU_PRE_METHOD_DATA)

// The meta type ids of "STRU_PREIMAGE_METHOD*" and "STRU_PRE_METHOD_DATA", registered on first use.
int preImageMethodMetaType();
int preMethodDataMetaType();

// The two-letter code of a method id: 'A' + id / 26, 'A' + id % 26 (0 AA, 2 AC, 26 BA).
QString preImageMethodCode(int id);

// Splits a chain value into the number before "ZI" and, per step in order, the method id and the
// level texts. False without "ZI" (nothing filled) or without "ZS" after it (number set).
bool parsePreImageValue(const QString &value, int &number, QStringList &methodIds, QStringList &levels);

class PreImageMethodTable
{
public:
    // The largest method id a two-letter code names: the names list never grows past it.
    static constexpr int kMaxNamedMethodId = 675;
    // The most slots a chain gets, whatever range a device states; longer chains are not
    // described either.
    static constexpr int kMaxSlots = 100;

    PreImageMethodTable();
    ~PreImageMethodTable();
    PreImageMethodTable(const PreImageMethodTable &) = delete;
    PreImageMethodTable &operator=(const PreImageMethodTable &) = delete;

    // The most methods a table offers: as many as two-letter codes name. A definition that lists
    // more offers the first ones.
    static constexpr int kMaxMethods = kMaxNamedMethodId + 1;

    // Reads the definition once; later calls change nothing. A method id listed again is the same
    // method (the same code and levels) and is kept once, where it first appears. The id and level
    // lists are read as ranges, never expanded, so a definition loads in the time of its text.
    void load(const QString &limit);
    bool isLoaded() const { return m_loaded; }

    QString levelName(int level) const;
    // The levels a method's level list names, each once, in the order first named (the codec's
    // expansion limit bounds them).
    static QList<int> levelsOf(const STRU_PREIMAGE_METHOD &method);
    // The method's display name; an id the list does not reach extends it (up to
    // kMaxNamedMethodId), a larger one is named the same way without growing it. Empty for a
    // negative id.
    QString methodName(int id);
    // "name(level),name": the value itself when it is no chain or holds more than kMaxSlots steps.
    QString describeValue(const QString &value);

    // ZS maximum − ZS minimum + 1, bounded to 0 … kMaxSlots.
    int slotCount() const { return m_slotCount; }

    const QList<STRU_PREIMAGE_METHOD *> &methods() const { return m_methods; }
    const QStringList &levelNames() const { return m_levelNames; }
    const QStringList &methodNames() const { return m_methodNames; }
    int ziMinimum() const { return m_ziMin; }
    int ziMaximum() const { return m_ziMax; }
    int zsMinimum() const { return m_zsMin; }
    int zsMaximum() const { return m_zsMax; }

private:
    QStringList m_levelNames;
    QStringList m_methodNames;
    int m_ziMax = 1;
    int m_ziMin = 1;
    int m_zsMax = 1;
    int m_zsMin = 1;
    int m_slotCount = 1;
    bool m_loaded = false;
    QList<STRU_PREIMAGE_METHOD *> m_methods;
};
