#pragma once
// The about dialog: logo, program name, version and build, links to the user agreement and the
// privacy policy shipped beside the program, website addresses and support contacts for three
// regions, and a legal notice. Every text but the name, version and build is a translated key,
// so the contact data lives in the language files.

#include "widgets/NDialogEx.h"

class QLabel;

class AboutDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit AboutDlg(QWidget *parent = nullptr);
    ~AboutDlg() override;

    // "<resources>/doc/<translated file name>" of a document key ("#IDS_UserProtoco_File", ...).
    static QString documentPath(const QString &fileKey);

private:
    QLabel *createLabel(const QString &text);
    QLabel *createLinkRow(const QString &regionKey, const QString &addressKey);
    QLabel *createTextRow(const QString &regionKey, const QString &textKey);
    QWidget *createSeparator();
    void openUserAgreement();
    void openPrivacyPolicy();
    static void openDocument(const QString &fileKey);
};
