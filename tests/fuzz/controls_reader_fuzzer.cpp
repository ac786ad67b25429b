// Fuzzes the property description reader (descriptions arrive in device resource packages):
// any bytes are read as a description and as per-page descriptions, and what was read is
// exercised (visibility, display texts, lookups) and deleted. The bytes are read as the reader's
// files are, depth first counted (ZDXml); a seed may stand for a document nested 10^6 levels
// deep (DeepXmlSeed.h).
#include "DeepXmlSeed.h"
#include "ZDXml.h"
#include "controls/ZDPropertyReader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDomDocument document;
    if (!ZDXml::setContent(document, fuzzdepth::expand(data, size)))
        return 0;
    _tagZDPropertyInfo *info = parsePropertyInfo(document, {});
    ZDValueMap values;
    for (const _tagZDPropertyPage *page : info->pages) {
        for (const _tagZDPropertyGroup *group : page->groups) {
            for (const _tagZDPropertyItem *item : group->items)
                values.insert(item->id, item->value);
        }
    }
    for (const _tagZDPropertyPage *page : info->pages) {
        for (const _tagZDPropertyGroup *group : page->groups) {
            group->isVisible(values);
            for (const _tagZDPropertyItem *item : group->items) {
                item->isVisible(values);
                item->displayText(item->value.toString());
                info->findItem(item->id, group->id, page->id);
                page->hasTriggerLink(item->id);
            }
        }
    }
    delete info;
    for (const auto &entry : parsePropertyPages(document))
        delete entry.second;
    return 0;
}
