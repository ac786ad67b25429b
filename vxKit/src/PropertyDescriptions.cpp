// vxParams_description.json: the property descriptions of one parameter set become a flat table
// of records, with group paths, inherited conditions, merged pairs and final record ids.
// Export vxGetPellarinInfoNloh and the builder the solution converter shares.

#include "VxKitInternal.h"
#include "vxKit.h"

namespace vxkit {
namespace {

// The key of a description part: its text up to the first "=" (the whole part without one).
std::string partKey(const std::string &part)
{
    const std::vector<std::string> pieces = splitText(part, '=');
    return pieces.empty() ? std::string() : pieces[0];
}

// The description is spliced in unchanged, so its own '#'-separated parts (StTy, DiNa, Cond and so
// on) become parts of the entry beside Id, Fath, Fath_cond and Leve. fillRecord later splits the
// entry on '#' again. As a result, the description's Cond precedes Fath_cond, which is the order
// fillRecord relies on.
std::string entryText(const std::string &name, const std::string &description, const std::string &fatherPath,
                      const std::string &fatherConditions, int level)
{
    return "Id=" + name + " #" + description + " #Fath=" + fatherPath + " #Fath_cond=" + fatherConditions
        + " #Leve=" + std::to_string(level);
}

// -2 is the code that getPellarinInfo treats as a partial result rather than a plain failure.
int rejectDescription(const std::string &why)
{
    printLine(stderr, why);
    return -2;
}

} // namespace

// A depth-first search for the first object member named `key`, in the Json's member order. On
// success `path` ends with the names leading to it, the key included, with array steps recorded as
// "[i]". On failure every pushed step is popped again, leaving `path` as it came in.
bool findKeyPath(const Json &node, const std::string &key, std::vector<std::string> &path)
{
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            path.push_back(it.key());
            // A matching member is not descended into. Array elements themselves are never
            // compared with `key`; only their members are.
            if (it.key() == key || findKeyPath(it.value(), key, path))
                return true;
            path.pop_back();
        }
    } else if (node.is_array()) {
        for (size_t i = 0; i < node.size(); ++i) {
            path.push_back("[" + std::to_string(i) + "]");
            if (findKeyPath(node[i], key, path))
                return true;
            path.pop_back();
        }
    }
    return false;
}

// Turns each member into an entry text. A string member becomes an entry whose description is that
// string, and arrays are walked element by element under their member path. An object needs a text
// description: without a StTy part it is skipped along with its children, a non-group StTy yields
// one entry and stops there, and a group passes its Cond on and recurses. The level grows by one
// per nesting step.
int collectDescriptionEntries(const std::string &fatherPath, const std::string &fatherConditions, const Json &node,
                              std::vector<std::string> &entries, int level)
{
    auto visit = [&](const std::string &name, const Json &value) -> int {
        if (name == "description")
            return 0;
        // Paths join names with commas: under "a,b,c", the member "grp" gets "a,b,c,grp".
        const std::string path = fatherPath.empty() ? name : fatherPath + "," + name;
        if (value.is_string())
            entries.push_back(entryText(name, value.get<std::string>(), fatherPath, fatherConditions, level + 1));
        else if (value.is_array())
            for (const Json &element : value) {
                // The first nonzero result stops the whole walk; entries already pushed remain.
                if (const int r = collectDescriptionEntries(path, fatherConditions, element, entries, level + 1))
                    return r;
            }
        if (!value.is_object())
            return 0;

        const auto description = value.find("description");
        if (description == value.end() || !description->is_string())
            return rejectDescription("description of '" + name + "' is missing or not a text");
        const std::string text = description->get<std::string>();
        const std::vector<std::string> parts = splitText(text, '#');
        // A description that splits into no parts makes no entry, but the object's members are
        // still walked.
        if (parts.empty())
            return collectDescriptionEntries(path, fatherConditions, value, entries, level + 1);
        const std::string *structure = nullptr;
        for (const std::string &part : parts)
            if (partKey(part) == "StTy") {
                structure = &part;
                break;
            }
        if (!structure)
            return 0;
        const std::vector<std::string> structurePieces = splitText(*structure, '=');
        if (structurePieces.size() < 2)
            return rejectDescription("StTy of '" + name + "' has no value");
        if (structurePieces[1] != "group") {
            entries.push_back(entryText(name, text, fatherPath, fatherConditions, level + 1));
            return 0;
        }
        // The last Cond part wins. The full part, "Cond=" included, is appended: a father
        // condition "Cond=Mode=1" and a group part "Cond=Enable=1" give
        // "Cond=Mode=1:Cond=Enable=1", which fillRecord reads as three '='-pieces per condition.
        std::string groupCondition;
        for (const std::string &part : parts)
            if (partKey(part) == "Cond")
                groupCondition = part;
        std::string conditions = fatherConditions;
        if (!groupCondition.empty())
            conditions = conditions.empty() ? groupCondition : conditions + ":" + groupCondition;
        return collectDescriptionEntries(path, conditions, value, entries, level + 1);
    };

    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it)
            if (const int r = visit(it.key(), it.value()))
                return r;
    } else if (node.is_array()) {
        for (size_t i = 0; i < node.size(); ++i)
            if (const int r = visit(std::to_string(i), node[i]))
                return r;
    }
    return 0;
}

namespace {

// Fills `record` from one entry text. 0, or -2 when a part is rejected.
int fillRecord(const std::string &entry, const std::string &topPath, PropertyRecord &record)
{
    for (const std::string &part : splitText(entry, '#')) {
        const std::vector<std::string> pieces = splitText(part, '=');
        const std::string key = pieces.empty() ? std::string() : pieces[0];
        if (key == "Fath_cond" && !pieces.empty()) {
            if (pieces.size() == 1)
                continue;
            std::string inherited;
            // substr(10) skips "Fath_cond=", and each ':'-separated condition drops its leading
            // key, so "Cond=Enable=1" contributes "Enable=1". The inherited conditions go before
            // the record's own Cond, which is already set because the description's parts come
            // earlier in the entry: an own "Mode=2" with an inherited "Enable=1" gives
            // "Enable=1:Mode=2".
            for (const std::string &condition : splitText(part.substr(10), ':')) {
                const std::vector<std::string> c = splitText(condition, '=');
                if (c.size() == 2)
                    inherited += ":" + c[1];
                else if (c.size() == 3)
                    inherited += ":" + c[1] + "=" + c[2];
            }
            if (inherited.empty())
                return rejectDescription("Fath_cond without conditions in '" + record.id + "'");
            inherited.erase(0, 1);
            record.condition = record.condition.empty() ? inherited : inherited + ":" + record.condition;
            continue;
        }
        std::string value;
        if (pieces.size() == 2) {
            value = pieces[1];
        } else if (pieces.size() == 3) {
            value = pieces[1] + "=" + pieces[2];
        } else {
            // A part that is neither key=value nor key=a=b is rejected, except for Tips, which is
            // kept with an empty text.
            printLine(stderr, "vec_each_ele_str.size():" + std::to_string(pieces.size()));
            if (key != "Tips")
                return -2;
        }
        if (key == "Id") {
            record.id = value;
            const std::vector<std::string> idPieces = splitText(value, '-');
            // The type is the middle piece of a struct-X-Y id and the first '-' piece otherwise:
            // "struct-vxOCRParserConfig-config" gives "vxOCRParserConfig", and "float-CONF_THRESH"
            // gives "float".
            record.type = idPieces.size() == 3 && idPieces[0] == "struct" ? idPieces[1]
                : idPieces.empty()                                      ? std::string()
                                                                        : idPieces[0];
        } else if (key == "Fath") {
            // The father path loses the set's top path and the separator after it, leaving the
            // group path below the set; an entry placed directly in the set gets an empty father.
            std::string father = value.size() > topPath.size() ? value.substr(topPath.size()) : std::string();
            if (!father.empty())
                father.erase(0, 1);
            record.father = father;
        } else if (key == "Leve" || key == "Visi") {
            int number = 0;
            if (!parseInt32(value, number))
                return rejectDescription(key + " of '" + record.id + "' is not a 32-bit decimal integer: " + value);
            (key == "Leve" ? record.level : record.visible) = number;
        } else if (key == "DiNa") {
            record.dispName = value;
        } else if (key == "CtTy") {
            record.ctrlType = value;
        } else if (key == "MoTy") {
            record.moType = value;
        } else if (key == "Min") {
            record.min = value;
        } else if (key == "Max") {
            record.max = value;
        } else if (key == "Step") {
            record.step = value;
        } else if (key == "Cond") {
            record.condition = value;
        } else if (key == "Limi") {
            record.limit = value;
        } else if (key == "Defa") {
            record.defaultVal = value;
        } else if (key == "Pair") {
            record.pair = value;
        } else if (key == "UsrD") {
            record.usrData = value;
        } else if (key == "Tips") {
            record.tips = value;
        } else if (key != "StTy") {
            printLine(stderr, "key_str:" + key + "  no match!");
            return -2;
        }
    }
    return 0;
}

} // namespace

// Merges pairs, renumbers ids and rewrites conditions for the first `count` records, then puts the
// result in place of those records. Records past `count` keep their place after them.
int finishPropertyDescInfos(int &count, std::vector<PropertyRecord> &table)
{
    // Work on a copy: a rejected set leaves the records as they were.
    const size_t n = std::min(size_t(std::max(count, 0)), table.size());
    std::vector<PropertyRecord> records(table.begin(), table.begin() + long(n));
    std::vector<bool> mergeFirst(n, false), removed(n, false);

    // A record with a two-sided Pair "A|B" merges with the first other record that carries the
    // same Pair text. The merged id is A plus the second '-' piece of B, so
    // "float-MinW|float-MaxW" gives "float-MinW-MaxW". The defaults become A's and B's joined by
    // "|", whichever of the two came first, and the partner is dropped.
    for (size_t i = 0; i < n; ++i) {
        const std::vector<std::string> pair = splitText(records[i].pair, '|');
        if (pair.size() != 2)
            continue;
        size_t k = 0;
        for (; k < n; ++k)
            if (records[k].pair == records[i].pair && records[k].id != records[i].id && !mergeFirst[k])
                break;
        if (k == n)
            continue;
        const std::vector<std::string> partner = splitText(pair[1], '-');
        if (partner.size() < 2)
            return rejectDescription("Pair partner without '-': " + records[i].pair);
        std::string d1, d2;
        if (records[i].id == pair[0]) {
            d1 = records[i].defaultVal;
            d2 = records[k].defaultVal;
        } else if (records[i].id == pair[1]) {
            d1 = records[k].defaultVal;
            d2 = records[i].defaultVal;
        }
        records[i].id = pair[0] + "-" + partner[1];
        records[i].defaultVal = d1 + "|" + d2;
        mergeFirst[i] = true;
        removed[k] = true;
    }

    std::vector<PropertyRecord> kept;
    for (size_t i = 0; i < n; ++i) {
        if (removed[i])
            continue;
        PropertyRecord r = records[i];
        // The tips get the id before it is numbered. The id then gets its position among the kept
        // records: the third kept "int-Gain" becomes "int-Gain%2".
        r.tips = r.id + "|" + r.tips;
        r.id += "%" + std::to_string(kept.size());
        kept.push_back(std::move(r));
    }

    // Condition names refer to ids without their number and are rewritten to the numbered ids.
    // "int-Mode=1" becomes "int-Mode%4=1" when int-Mode is kept record 4, and "int-Mode!=1" keeps
    // its "!=". A name that matches no record drops that condition; if none match, the condition
    // is emptied.
    for (PropertyRecord &r : kept) {
        if (r.condition.empty())
            continue;
        std::string result;
        for (const std::string &condition : splitText(r.condition, ':')) {
            const std::vector<std::string> sides = splitText(condition, '=');
            if (sides.size() < 2)
                return rejectDescription("condition without '=': " + condition);
            const std::vector<std::string> negated = splitText(condition, '!');
            const bool notEqual = negated.size() == 2;
            const std::string name = notEqual ? negated[0] : sides[0];
            const std::string op = notEqual ? "!=" : "=";
            for (const PropertyRecord &x : kept)
                if (x.id.substr(0, x.id.find('%')) == name)
                    result += ":" + x.id + op + sides[1];
        }
        r.condition = result.empty() ? result : result.substr(1);
    }

    // The caller's table changes only here, so any rejection above leaves the table and `count` as
    // they were.
    table.erase(table.begin(), table.begin() + long(n));
    table.insert(table.begin(), kept.begin(), kept.end());
    count = int(kept.size());
    return 0;
}

// Returns -1 for a malformed function entry or a set that cannot be found, -3 when the id maps to
// "NULL", and -2 for a rejected description; otherwise it returns the result of
// finishPropertyDescInfos.
int buildPropertyInfos(const Json &descriptions, const Json &functionParams, const std::string &id, int &count,
                       std::vector<PropertyRecord> &table, std::string &idMap, std::vector<std::string> &keyPath)
{
    FunctionParamLists lists;
    bool malformed = false;
    readFunctionEntry(functionParams, id, idMap, lists, &malformed);
    if (malformed)
        return -1;
    if (idMap == "NULL")
        return -3;
    // The set node lies at the third level of nested objects.
    const Json *set = nullptr;
    // The set must be found exactly three object levels deep; a match at another depth, or below
    // an array, counts as not found.
    if (findKeyPath(descriptions, idMap, keyPath) && keyPath.size() == 3) {
        const Json *node = &descriptions;
        for (const std::string &name : keyPath) {
            const auto it = node->is_object() ? node->find(name) : node->end();
            node = it != node->end() ? &*it : nullptr;
            if (!node)
                break;
        }
        set = node;
    }
    if (!set) {
        printLine(stdout, "Key '" + idMap + "' not found");
        return -1;
    }
    const std::string topPath = keyPath[0] + "," + keyPath[1] + "," + keyPath[2];
    std::vector<std::string> entries;
    if (const int r = collectDescriptionEntries(topPath, std::string(), *set, entries, 0))
        return r;

    // New records start at index `count`, overwriting and extending `table`. count grows only
    // after a record fills without error, so on -2 the rejected record sits at table[count],
    // partly filled.
    const size_t first = size_t(std::max(count, 0));
    for (size_t n = 0; n < entries.size(); ++n) {
        if (table.size() < first + n + 1)
            table.resize(first + n + 1);
        PropertyRecord &record = table[first + n];
        record = PropertyRecord();
        if (const int r = fillRecord(entries[n], topPath, record))
            return r;
        ++count;
    }
    // finishPropertyDescInfos sees records 0 to count, so pairs and conditions can also join
    // records that were in the table before this call.
    return finishPropertyDescInfos(count, table);
}

namespace {

void copyRecord(const PropertyRecord &from, PropertyDescInfo &to, bool &cut)
{
    auto text = [&cut](char *dest, const std::string &value) {
        // copyCapped's result comes first in the ||, so every field is still copied after an
        // earlier one has set `cut`.
        cut = copyCapped(dest, value, VXKIT_TEXT_BYTES - 1) || cut;
    };
    text(to.id, from.id);
    text(to.type, from.type);
    text(to.father, from.father);
    to.level = from.level;
    text(to.dispName, from.dispName);
    text(to.ctrlType, from.ctrlType);
    text(to.moType, from.moType);
    text(to.min, from.min);
    text(to.max, from.max);
    text(to.step, from.step);
    to.visible = from.visible;
    text(to.limit, from.limit);
    text(to.condition, from.condition);
    text(to.defaultVal, from.defaultVal);
    text(to.pair, from.pair);
    text(to.usrData, from.usrData);
    text(to.tips, from.tips);
}

// Every text and pointer argument is required, and both files are read before the descriptions are
// walked. `table` receives at most VXKIT_PROPERTY_RECORDS records, and `*count` is set only when
// the build returns 0 or -2.
int getPellarinInfo(const char *descriptionPath, const char *functionParamsPath, const char *id, int *count,
                    PropertyDescInfo *table)
{
    if (!descriptionPath || !functionParamsPath || !id || !count || !table)
        return -1;
    Json functionParams;
    if (!readFunctionParamsFile(functionParamsPath, functionParams))
        return -1;
    Json descriptions;
    if (readJsonDocument(descriptionPath, descriptions) != 0)
        return -1;

    int built = 0;
    std::vector<PropertyRecord> records;
    std::string idMap;
    std::vector<std::string> keyPath;
    const int result = buildPropertyInfos(descriptions, functionParams, id, built, records, idMap, keyPath);
    if (result != 0 && result != -2)
        return result;
    // On -2 the records completed so far go out unfinished, followed by the rejected one.
    const size_t have = result == 0 ? size_t(built) : std::min(records.size(), size_t(built) + 1);
    const size_t written = std::min<size_t>(have, VXKIT_PROPERTY_RECORDS);
    bool cut = written < have;
    for (size_t i = 0; i < written; ++i)
        copyRecord(records[i], table[i], cut);
    *count = std::min(built, int(VXKIT_PROPERTY_RECORDS));
    if (cut)
        printLine(stderr, "vxGetPellarinInfoNloh: " + std::string(id) + ": " + std::to_string(have)
                              + " records cut to the caller's capacity (300 records, 255 bytes per text)");
    return result;
}

} // namespace
} // namespace vxkit

extern "C" int vxGetPellarinInfoNloh(const char *descriptionPath, const char *functionParamsPath, const char *id,
                                     int *count, PropertyDescInfo *table)
{
    // guardedExport is given -1, the value the inner function also returns for missing arguments
    // or unreadable files.
    return vxkit::guardedExport("vxGetPellarinInfoNloh", -1, [&] {
        return vxkit::getPellarinInfo(descriptionPath, functionParamsPath, id, count, table);
    });
}
