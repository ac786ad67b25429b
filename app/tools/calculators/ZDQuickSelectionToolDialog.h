#pragma once
// The device selection calculator's window: the calculator page in a scroll area.

#include "widgets/NDialogEx.h"

class ZDQuickSelectionTool;

class ZDQuickSelectionToolDialog : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDQuickSelectionToolDialog(QWidget *parent = nullptr);
    ~ZDQuickSelectionToolDialog() override;

    ZDQuickSelectionTool *page() const { return m_page; }

private:
    ZDQuickSelectionTool *m_page = nullptr;
};
