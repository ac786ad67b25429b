#pragma once
// The interface setting code the main page opens: one code, framed by the enter code, that
// switches a scanner to the interface chosen from the list. GUI thread only.

#include "widgets/NDialogEx.h"

class QCheckBox;
class QComboBox;
class ComboBoxEx;
class MakeBarcodeWidget;

class SetCodeDialog : public NDialogEx
{
    Q_OBJECT
public:
    explicit SetCodeDialog(QWidget *parent = nullptr);
    ~SetCodeDialog() override;

    // Fills `combo` from the translated "#ID_STLIST_INTERF" (key:value entries), the entry of
    // key 8 selected; an empty or unreadable list leaves the combo box as it is.
    static void fillInterfaceList(QComboBox *combo);
    void makeCode();

    MakeBarcodeWidget *sheetWidget() const { return sheet; }

private:
    void initUi();

    ComboBoxEx *interfaceCombo = nullptr;
    MakeBarcodeWidget *sheet = nullptr;
    QCheckBox *m_noSaveCheck = nullptr;
};
