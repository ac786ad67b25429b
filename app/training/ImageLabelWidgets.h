#pragma once
// The label editors of the annotation page: one row of the region-label list (number, editable
// label with the project's vocabulary, delete button), the class-label box of a classification
// project, and the combo box both use, which reports gaining the keyboard focus. They hold no
// data beyond what they show; the page decides what to store.

#include "widgets/ComboBoxEx.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The tool-button look shared by the row's delete button and the page's action buttons:
// picture normal, on hover and when pressed.
QString trainingToolButtonStyle(const QString &normal, const QString &hover, const QString &pressed);

class ImageROILabelComboBox : public ComboBoxEx
{
    Q_OBJECT
public:
    explicit ImageROILabelComboBox(QWidget *parent = nullptr);

signals:
    void labelComboBoxFocusIn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class ImageROILabels : public QWidget
{
    Q_OBJECT
public:
    explicit ImageROILabels(QWidget *parent = nullptr);

    void setUuid(const QString &uuid) { m_uuid = uuid; }
    QString uuid() const { return m_uuid; }
    void setIndexText(const QString &text);
    QString indexText() const;
    void setCurrentLabel(const QString &label);
    QString currentLabel() const;
    void setLabelList(const QStringList &texts);
    void setHighlighted(bool highlighted);

    ImageROILabelComboBox *comboBox() const { return m_comboBox; }
    QToolButton *deleteButton() const { return m_deleteButton; }

signals:
    void deleteSelf(QString uuid);
    void currTextChanged(QString uuid, QString text);
    void roiLabelFocusIn(ImageROILabels *label);
    void clearLabelList();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void onEditingFinished();
    void onCurrentIndexChanged(int index);
    void onDeleteROILabelBtnClicked();
    void labelComboBoxFocusIn();

private:
    QString m_uuid;
    QLabel *m_noLabel = nullptr;
    ImageROILabelComboBox *m_comboBox = nullptr;
    QToolButton *m_deleteButton = nullptr;
    QLineEdit *m_lineEdit = nullptr;
};

class ImageLabels : public QWidget
{
    Q_OBJECT
public:
    explicit ImageLabels(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void showLabel(const QString &label);

    ImageROILabelComboBox *comboBox() const { return m_comboBox; }

signals:
    void setImageLabel(QString label);

private slots:
    void onEditingFinished();
    void onCurrentIndexChanged(int index);

private:
    QLabel *m_caption = nullptr;
    ImageROILabelComboBox *m_comboBox = nullptr;
};
