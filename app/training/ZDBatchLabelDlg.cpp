/*
 * Lays out a fixed 350×220 dialog with a centred name field and a centred OK button. OK accepts
 * the dialog, and the caller reads text() afterwards.
 */
#include "training/ZDBatchLabelDlg.h"

#include "base/ZDI18nUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

ZDBatchLabelDlg::ZDBatchLabelDlg(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    setResizable(false);
    setFixedSize(350, 220);
    setTitle(translateText(QStringLiteral("#ID_Training_Batch_Annotation")));

    auto *layout = new QVBoxLayout();
    layout->setContentsMargins(9, 9, 9, 9);
    layout->setSpacing(6);
    auto *nameRow = new QHBoxLayout();
    nameRow->setSpacing(6);
    // Equal expanding spacers on both sides keep the label and the field centred in the row.
    nameRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    nameRow->addWidget(new QLabel(translateText(QStringLiteral("#IDS_Training_Batch_Annotation_Name"))));
    m_lineEdit = new QLineEdit();
    nameRow->addWidget(m_lineEdit);
    nameRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *buttonRow = new QHBoxLayout();
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_okButton = new QPushButton(translateText(QStringLiteral("#IDS_OK")));
    m_okButton->setFixedSize(100, 30);
    buttonRow->addWidget(m_okButton);
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(nameRow);
    layout->addLayout(buttonRow);
    // The layout is installed on NDialogEx's contentWidget rather than on the dialog itself.
    contentWidget->setLayout(layout);
    // Only OK is wired to accept, and nothing checks the typed text before it.
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
}

QString ZDBatchLabelDlg::text() const
{
    return m_lineEdit->text();
}
