#pragma once
// A popup that stays alive while a modal dialog started from its content runs. An NPopupWidget
// closes (and deletes itself) as soon as it loses activation; a dialog opened by a control inside
// it takes the activation, so the popup and that control would be deleted inside the control's
// handler. This one steps aside instead: it hides for the dialog's time (a hidden popup leaves
// popup mode, so the dialog takes the input) and shows again when the dialog is gone. Any other
// loss of activation closes it as usual. GUI thread.

#include "widgets/NPopupWidget.h"

#include <QPointer>

class HoldOpenPopupWidget : public NPopupWidget
{
    Q_OBJECT
public:
    explicit HoldOpenPopupWidget(QWidget *parent = nullptr);
    ~HoldOpenPopupWidget() override;

    QWidget *content() const { return contentWidget; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A visible modal window other than a dialog the popup itself sits in.
    QWidget *runningModal() const;
    QPointer<QWidget> m_modal;
};
