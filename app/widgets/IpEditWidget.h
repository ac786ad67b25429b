#pragma once
// A dotted IPv4 address in four octet fields with fixed dots between them. Each octet accepts
// 0 to 255; typing three digits or a dot moves on to the next octet; pasting a whole address
// fills all four. Every octet change is reported by valueChanged(). GUI thread only.

#include <QWidget>

class QLineEdit;

class IpEditWidget : public QWidget
{
    Q_OBJECT
public:
    explicit IpEditWidget(QWidget *parent = nullptr);
    ~IpEditWidget() override;

    // "a.b.c.d", an empty octet written as 0.
    QString text() const;
    // Takes only a complete dotted IPv4 text; anything else is ignored. Octets are kept in their
    // decimal form ("010" becomes "10"), since other readers take leading zeros for octal. The
    // keyboard focus stays where it is; valueChanged() comes once per changed octet.
    void setText(const QString &ip);
    bool isComplete() const;
    void setEditEnabled(bool enabled);
    // Host addresses: the first octet accepts 1 to 223 only.
    void restrictFirstOctet();
    // Hides QWidget::setFocus: puts the focus into the first octet.
    void setFocus();
    void setFieldHeight(int height);
    // The octet after `field`; null for the fourth or for anything else.
    QLineEdit *nextOctet(QObject *field) const;

    QSize sizeHint() const override;

signals:
    void valueChanged();

protected slots:
    void editTextChanged(QString text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int octetIndex(QObject *field) const;
    QString shownText() const;

    QLineEdit *m_octets[4];
    bool m_settingText = false;
};
