#pragma once
// The setting-code dialog the scanner editor opens: the device's changed settings, or a typed
// command text, as a sheet of setting codes that can be saved as PDF or Word or printed.
// GUI thread only.

#include "widgets/NDialogEx.h"

#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ComboBoxEx;
class MakeBarcodeWidget;
class SliderEx;
class SpinBoxEx;

class BarcodeProgramming : public NDialogEx
{
    Q_OBJECT
public:
    explicit BarcodeProgramming(QWidget *parent = nullptr);
    ~BarcodeProgramming() override;

    void setProductName(const QString &name) { productName = name; }
    const QString &product() const { return productName; }
    const QStringList &commandList() const { return commands; }
    MakeBarcodeWidget *sheetWidget() const { return sheet; }

    void clearCommands();
    // DFMSET/DFMADD values become a DFMCAL and one entry per "|" part, MPCADD one entry per part.
    void addCommand(const QString &command, const QString &value);
    // Rebuilds the sheet; the outputs are enabled only when every code was made.
    void makeCodes();

    int maxCombinedLength = 512;

public slots:
    void OnBtnClickPdf();
    void OnBtnClickWord();
    void OnBtnClickPrint();

private:
    void initUi();
    void onCodeTypeChanged(int index);
    void onGenerateClicked();
    void applyOptionsAndMake(int x, int y);
    void relayout();
    void setOutputsEnabled(bool enabled);
    int currentType() const;
    int cuttingLength() const;
    bool makeCodesPerCommand();
    bool makeCombinedCodes(int type);
    void makeSplitCodes(const QString &text);
    void makeDigitCodes(const QString &rest);
    bool addRendered(int type, const QString &content);
    void writeHeader();

    QLineEdit *dataEdit = nullptr;
    ComboBoxEx *typeCombo = nullptr;
    SpinBoxEx *spacingSpin = nullptr;
    QLineEdit *titleEdit = nullptr;
    QLineEdit *noteEdit = nullptr;
    QCheckBox *digitCheck = nullptr;
    QLabel *digitMaxLabel = nullptr;
    SpinBoxEx *digitMaxSpin = nullptr;
    MakeBarcodeWidget *sheet = nullptr;
    QLabel *horizontalLabel = nullptr;
    SliderEx *horizontalSlider = nullptr;
    QLabel *verticalLabel = nullptr;
    SliderEx *verticalSlider = nullptr;
    QLabel *ratioLabel = nullptr;
    SliderEx *ratioSlider = nullptr;
    QString productName;
    QStringList commands;
    QPushButton *pdfButton = nullptr;
    QPushButton *wordButton = nullptr;
    QPushButton *printButton = nullptr;

    QLabel *m_spacingLabel = nullptr;
    QCheckBox *m_displayText = nullptr;
    QCheckBox *m_textOnTop = nullptr;
};
