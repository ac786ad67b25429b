#pragma once
// The typed input editor: a read-only line showing what a tool input is bound to (an output of
// an earlier node, the camera image, nothing, or a fixed value) and an ellipsis button whose menu
// offers the allowed bindings. The node dialogs use it as it stands; the property control that
// wraps it lives with the vision-kit controls. GUI thread only.

#include <QList>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

class QActionGroup;
class QLineEdit;

// One menu entry handed to the editor; an entry with children becomes a sub-menu. Owns its
// children.
struct VxKitInputChoice
{
    VxKitInputChoice() = default;
    VxKitInputChoice(const QString &i, const QString &t, const QString &ty) : id(i), text(t), type(ty) {}
    ~VxKitInputChoice() { qDeleteAll(children); }
    Q_DISABLE_COPY(VxKitInputChoice)

    QString id;
    QString text;
    QString type;
    QList<VxKitInputChoice *> children;
};

class VxKitInputMenu : public QMenu
{
    Q_OBJECT
public:
    explicit VxKitInputMenu(QWidget *parent = nullptr);
    bool addChoice(QWidget *parent, const VxKitInputChoice *choice);
    QActionGroup *group() const { return m_group; }

signals:
    void windowStateChanged(bool shown);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QActionGroup *m_group = nullptr;
};

class VxKitInputButton : public QToolButton
{
    Q_OBJECT
public:
    explicit VxKitInputButton(QWidget *parent = nullptr);
    VxKitInputMenu *inputMenu() const { return m_menu; }

signals:
    void menuTriggered(const QString &id, const QString &text, const QString &type);

public slots:
    void popupMenu();
    void actionTriggered(QAction *action);

private:
    VxKitInputMenu *m_menu = nullptr;
    QWidget *m_emptyItem = nullptr;
};

class VxKitInputEdit : public QWidget
{
    Q_OBJECT
public:
    explicit VxKitInputEdit(QWidget *parent = nullptr);

    bool setTypeEnum(const QString &typeEnum);
    bool setChoices(const QList<VxKitInputChoice *> &choices);
    void addTypeChoices(const QString &typeEnum);
    bool value(QString &id, QString &text) const;
    bool setValue(const QString &id, const QString &text);
    void clear();
    QLineEdit *lineEdit() const { return m_line; }
    VxKitInputButton *button() const { return m_button; }

signals:
    void selectChanged(const QString &id, const QString &text, const QString &type);
    void textChanged(const QString &text);
    void editingFinished();

private:
    void onMenuTriggered(const QString &id, const QString &text, const QString &type);

    QLineEdit *m_line = nullptr;
    VxKitInputButton *m_button = nullptr;
};
