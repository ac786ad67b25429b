#pragma once
// A cJSON document owned by a std::unique_ptr, and parsing bytes (with their length) into one.
// Shared by the grading and OCR codecs and the SOP dialog.

#include <QByteArray>

#include <cJSON.h>

#include <memory>

struct CJsonDeleter
{
    void operator()(cJSON *json) const { cJSON_Delete(json); }
};
using CJsonPtr = std::unique_ptr<cJSON, CJsonDeleter>;

// Null for empty bytes or text that is not JSON.
inline CJsonPtr parseJsonBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return CJsonPtr();
    return CJsonPtr(cJSON_ParseWithLength(bytes.constData(), size_t(bytes.size())));
}

// The compact print of a document; empty when memory runs out.
inline QByteArray printJsonCompact(const cJSON *json)
{
    char *printed = cJSON_PrintUnformatted(json);
    if (!printed)
        return QByteArray();
    const QByteArray text(printed);
    cJSON_free(printed);
    return text;
}
