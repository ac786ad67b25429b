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

// The text an item of this return type shows for a grading value text: an "int" item the integer
// part ("2.0" gives 2, so a nested integer is not lost as 0), a "float" or "double" item the number
// as we write it ("45.0" as 45, so a spin box showing 45 does not count as changed), others as is.
QString gradingItemText(const QString &returnType, const QString &text);
