#pragma once
// What the command action controls share: the reply wait of their commands and the read of a
// number box's range from an item. GUI thread.

struct _tagZDPropertyItem;
class QPushButton;
class QSpinBox;
class QString;
class QWidget;

// Each action command waits this long for its reply.
constexpr int kActionCmdTimeoutMs = 60000;

// The item's attributes "Minimum", "Maximum" and "Step" (any case), then its Limit: "min-max"
// (anything from the first '_' on ignored) or "min|max"; a Limit that gives no two parts leaves
// what the attributes set.
void applyActionNumberRange(const _tagZDPropertyItem *item, QSpinBox *box);

// The action buttons' look: a 30 px primary button, right-aligned in a new holder widget under
// parent (returned in holder). The caller sets the width rule and connects the click.
QPushButton *createActionButton(const QString &text, QWidget *parent, QWidget *&holder);
