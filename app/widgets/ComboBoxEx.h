#pragma once
// A combo box that ignores the mouse wheel: it neither changes the current item nor scrolls
// the page under it.

#include <QComboBox>

class ComboBoxEx : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBoxEx(QWidget *parent = nullptr);
    ~ComboBoxEx() override;

protected:
    void wheelEvent(QWheelEvent *event) override;
};
