#pragma once
// The one way the grading and OCR pages put a device's range and default into a page item: the
// item takes them as Limit and Default, and its tool tip names the range and default the user can
// read (an option control shows its default's option text and no range, a button neither, a
// custom list only the part of its range before the first "_"). GUI thread or any one thread.

#include <QString>

struct _tagZDPropertyItem;

enum class FillKind { Button, Option, CustomList, Plain };

// `ocrButtons`: the OCR controls ("AIOCR", "AIOCR_CAO") count as buttons too.
FillKind fillKindOf(const QString &controlType, bool ocrButtons = false);

void applyRangeAndDefault(_tagZDPropertyItem *item, const QString &range, const QString &defaultText, FillKind kind);
