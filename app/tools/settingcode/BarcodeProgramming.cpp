/*
 * A dialog that turns text or queued commands into setting codes drawn on a MakeBarcodeWidget
 * sheet. Commands queued by addCommand take priority over the data field. For CodeType128 each
 * command becomes its own code, and long ones are split into a head code and DIG digit codes.
 * Other types pack several commands into each code, up to maxCombinedLength. Any change of type,
 * scale, spacing or text options goes through makeCodes or relayout, and the PDF, Word and print
 * buttons are enabled only after a complete make.
 */
#include "tools/settingcode/BarcodeProgramming.h"

#include "base/ValueHelpers.h"
#include "base/ZDI18nUtil.h"
#include "tools/settingcode/MakeBarcodeWidget.h"
#include "tools/settingcode/PrintWidget.h"
#include "tools/settingcode/SettingCodeUi.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/SpinSlider.h"
#include "widgets/ToastLabel.h"

#include "ZDFile.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextStream>
#include <QVBoxLayout>

namespace settingcode {

QString contentStyleSheet()
{
    return QStringLiteral(
        "QWidget{font-size:14px; color:#000000;}QPushButton{min-height:20px; border:1px solid #dbdbdb; "
        "border-radius:6px; background-color:#f9f9f9; font-size:14px; color:#000000;}QPushButton:hover{"
        "background-color:#0c3484; color:#ffffff;}QPushButton:disabled{color:#dbdbdb;}QSlider,QComboBox{"
        "max-width:200px; width:200px; height:20px;}");
}

QScrollArea *sheetScrollArea(MakeBarcodeWidget *sheet, QWidget *parent)
{
    // The sheet is sized to 800x600 before the area takes it. The area has the sheet's width, so
    // there is no horizontal bar and the vertical one appears as needed.
    sheet->resize(800, 600);
    auto *area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("sheetArea"));
    area->setWidget(sheet);
    area->setFixedSize(sheet->width(), 600);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return area;
}

} // namespace settingcode

namespace {

bool hasPrefix(const QString &text)
{
    // Text that starts with '@' or '#' counts as already prefixed; callers prepend '@' to any
    // other text.
    return text.startsWith(QLatin1Char('@')) || text.startsWith(QLatin1Char('#'));
}

QLabel *fixedLabel(const QString &key, QWidget *parent, int width = 140)
{
    auto *label = new QLabel(translateText(key), parent);
    label->setFixedWidth(width);
    return label;
}

SliderEx *ratioSliderOf(const QString &name, QWidget *parent)
{
    auto *slider = new SliderEx(Qt::Horizontal, parent);
    slider->setObjectName(name);
    // Scale steps of 1..9. A fresh slider's value is clamped to 1 by setRange.
    slider->setRange(1, 9);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setFixedWidth(200);
    return slider;
}

} // namespace

BarcodeProgramming::BarcodeProgramming(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    initUi();
}

BarcodeProgramming::~BarcodeProgramming() = default;

void BarcodeProgramming::initUi()
{
    setTitle(translateText(QStringLiteral("#IDS_SettingCode")));
    contentWidget->setStyleSheet(settingcode::contentStyleSheet());

    auto *grid = new QWidget(contentWidget);
    grid->setObjectName(QStringLiteral("controlGrid"));
    auto *g = new QGridLayout(grid);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(8);

    dataEdit = new QLineEdit(grid);
    dataEdit->setObjectName(QStringLiteral("dataEdit"));
    dataEdit->setFixedWidth(400);
    auto *generate = new QPushButton(translateText(QStringLiteral("#IDS_GenerateSettingCode")), grid);
    generate->setObjectName(QStringLiteral("generateButton"));
    generate->setFixedWidth(200);
    typeCombo = new ComboBoxEx(grid);
    typeCombo->setObjectName(QStringLiteral("typeCombo"));
    ratioLabel = fixedLabel(QStringLiteral("#IDS_Ratio"), grid);
    ratioSlider = ratioSliderOf(QStringLiteral("ratioSlider"), grid);
    horizontalLabel = fixedLabel(QStringLiteral("#IDS_Ratio_Horizontal"), grid);
    horizontalSlider = ratioSliderOf(QStringLiteral("horizontalSlider"), grid);
    verticalLabel = fixedLabel(QStringLiteral("#IDS_Ratio_Vertical"), grid);
    verticalSlider = ratioSliderOf(QStringLiteral("verticalSlider"), grid);
    m_spacingLabel = fixedLabel(QStringLiteral("#IDS_Barcode_Spacing"), grid);
    spacingSpin = new SpinBoxEx(grid);
    spacingSpin->setObjectName(QStringLiteral("spacingSpin"));
    // Spacing ranges over 0..999 with a start value of 20.
    spacingSpin->setRange(0, 999);
    spacingSpin->setValue(20);
    spacingSpin->setFixedWidth(200);
    m_displayText = new QCheckBox(translateText(QStringLiteral("#IDS_DisplayText")), grid);
    m_displayText->setObjectName(QStringLiteral("displayTextCheck"));
    m_textOnTop = new QCheckBox(translateText(QStringLiteral("#IDS_TextOnTop")), grid);
    m_textOnTop->setObjectName(QStringLiteral("textOnTopCheck"));
    digitCheck = new QCheckBox(translateText(QStringLiteral("#IDS_DIG_ENABLE")), grid);
    digitCheck->setObjectName(QStringLiteral("digitCheck"));
    digitMaxLabel = fixedLabel(QStringLiteral("#IDS_DIG_MAX"), grid);
    digitMaxSpin = new SpinBoxEx(grid);
    digitMaxSpin->setObjectName(QStringLiteral("digitMaxSpin"));
    digitMaxSpin->setRange(10, 9999);
    digitMaxSpin->clampToMaximum = true;
    digitMaxSpin->setFixedWidth(200);
    titleEdit = new QLineEdit(grid);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    // The title is limited to 40 characters and the note to 20.
    titleEdit->setMaxLength(40);
    titleEdit->setFixedWidth(200);
    noteEdit = new QLineEdit(grid);
    noteEdit->setObjectName(QStringLiteral("noteEdit"));
    noteEdit->setMaxLength(20);
    noteEdit->setFixedWidth(200);
    pdfButton = new QPushButton(translateText(QStringLiteral("#IDS_SaveAsPdf")), grid);
    pdfButton->setObjectName(QStringLiteral("pdfButton"));
    wordButton = new QPushButton(translateText(QStringLiteral("#IDS_SaveAsWord")), grid);
    wordButton->setObjectName(QStringLiteral("wordButton"));
    printButton = new QPushButton(translateText(QStringLiteral("#IDS_Print")), grid);
    printButton->setObjectName(QStringLiteral("printButton"));
    for (QWidget *w : {static_cast<QWidget *>(m_displayText), static_cast<QWidget *>(m_textOnTop),
                       static_cast<QWidget *>(digitCheck), static_cast<QWidget *>(pdfButton),
                       static_cast<QWidget *>(wordButton), static_cast<QWidget *>(printButton)})
        w->setFixedWidth(200);

    // A four-column grid: labels in column 0 or 2, editors in column 1 or 3, and the data field
    // spanning columns 1 and 2.
    g->addWidget(fixedLabel(QStringLiteral("#IDS_EncodedData"), grid), 0, 0);
    g->addWidget(dataEdit, 0, 1, 1, 2);
    g->addWidget(generate, 0, 3);
    g->addWidget(fixedLabel(QStringLiteral("#IDS_EncodedType"), grid), 1, 0);
    g->addWidget(typeCombo, 1, 1);
    g->addWidget(ratioLabel, 1, 2);
    g->addWidget(ratioSlider, 1, 3);
    g->addWidget(horizontalLabel, 2, 0);
    g->addWidget(horizontalSlider, 2, 1);
    g->addWidget(verticalLabel, 2, 2);
    g->addWidget(verticalSlider, 2, 3);
    g->addWidget(m_spacingLabel, 3, 0);
    g->addWidget(spacingSpin, 3, 1);
    g->addWidget(m_displayText, 4, 1);
    g->addWidget(m_textOnTop, 4, 3);
    g->addWidget(digitCheck, 5, 1);
    g->addWidget(digitMaxLabel, 5, 2);
    g->addWidget(digitMaxSpin, 5, 3);
    g->addWidget(fixedLabel(QStringLiteral("#IDS_PrintTitle"), grid), 6, 0);
    g->addWidget(titleEdit, 6, 1);
    g->addWidget(fixedLabel(QStringLiteral("#IDS_PrintNote"), grid), 6, 2);
    g->addWidget(noteEdit, 6, 3);
    g->addWidget(pdfButton, 7, 1);
    g->addWidget(wordButton, 7, 2);
    g->addWidget(printButton, 7, 3);

    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(40);
    auto *row = new QHBoxLayout;
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(grid);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);
    sheet = new MakeBarcodeWidget(this);
    sheet->setObjectName(QStringLiteral("sheet"));
    layout->addWidget(settingcode::sheetScrollArea(sheet, contentWidget), 0, Qt::AlignHCenter);

    typeCombo->addItem(translateText(QStringLiteral("#IDS_BatchProcBarcode_1D")), int(CodeType128));
    typeCombo->addItem(translateText(QStringLiteral("#IDS_BatchProcBarcode_PDF417")), int(CodeTypePdf417));
    typeCombo->addItem(translateText(QStringLiteral("#IDS_BatchProcBarcode_QR")), int(CodeTypeQr));
    typeCombo->addItem(translateText(QStringLiteral("#IDS_BatchProcBarcode_DataMatrix")), int(CodeTypeDataMatrix));
    typeCombo->addItem(QStringLiteral("Data Matrix Square"), int(CodeTypeDmSquare));
    // Connected before the index is set. Adding the first item made index 0 current without a
    // handler, and moving to Data Matrix Square now runs onCodeTypeChanged, which sets which
    // controls are visible.
    connect(typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &BarcodeProgramming::onCodeTypeChanged);
    typeCombo->setCurrentIndex(typeCombo->findData(int(CodeTypeDmSquare)));

    connect(generate, &QPushButton::clicked, this, &BarcodeProgramming::onGenerateClicked);
    // Turning the text off also unchecks text-on-top, so the sheet never gets text on top without
    // text.
    connect(m_displayText, &QCheckBox::clicked, this, [this](bool checked) {
        m_textOnTop->setVisible(checked);
        if (!checked)
            m_textOnTop->setChecked(false);
        sheet->setTextOptions(m_displayText->isChecked(), m_textOnTop->isChecked());
        relayout();
    });
    connect(m_textOnTop, &QCheckBox::clicked, this, [this]() {
        sheet->setTextOptions(m_displayText->isChecked(), m_textOnTop->isChecked());
        relayout();
    });
    connect(digitCheck, &QCheckBox::clicked, this, [this](bool checked) {
        digitMaxLabel->setVisible(checked);
        digitMaxSpin->setVisible(checked);
        // Cutting changes which codes exist, so the codes are made again rather than only laid
        // out.
        makeCodes();
    });
    connect(digitMaxSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int) { makeCodes(); });
    // The horizontal and vertical sliders set x and y apart, and the ratio slider sets both to one
    // value.
    connect(horizontalSlider, &QSlider::valueChanged, this, [this](int v) {
        sheet->setScale(v, verticalSlider->value());
        relayout();
    });
    connect(verticalSlider, &QSlider::valueChanged, this, [this](int v) {
        sheet->setScale(horizontalSlider->value(), v);
        relayout();
    });
    connect(ratioSlider, &QSlider::valueChanged, this, [this](int v) {
        sheet->setScale(v, v);
        relayout();
    });
    connect(spacingSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        sheet->setSpacing(v);
        relayout();
    });
    connect(pdfButton, &QPushButton::clicked, this, &BarcodeProgramming::OnBtnClickPdf);
    connect(wordButton, &QPushButton::clicked, this, &BarcodeProgramming::OnBtnClickWord);
    connect(printButton, &QPushButton::clicked, this, &BarcodeProgramming::OnBtnClickPrint);

    // Set after the connections. Horizontal and vertical change from 1, so their handlers run; the
    // ratio slider is already 1 and emits nothing.
    horizontalSlider->setValue(3);
    verticalSlider->setValue(2);
    ratioSlider->setValue(1);
    // setChecked does not emit clicked, so the sheet's text options are set directly on the next
    // line.
    m_displayText->setChecked(true);
    sheet->setTextOptions(true, false);
    // Nothing has been made yet, so there is nothing to export or print.
    setOutputsEnabled(false);
}

void BarcodeProgramming::relayout()
{
    // Only lays the existing codes out again; it renders no code.
    sheet->endSheet(true);
}

void BarcodeProgramming::setOutputsEnabled(bool enabled)
{
    pdfButton->setEnabled(enabled);
    printButton->setEnabled(enabled);
    wordButton->setEnabled(enabled);
}

int BarcodeProgramming::currentType() const
{
    return typeCombo->currentData().toInt();
}

int BarcodeProgramming::cuttingLength() const
{
    // -1 means no cut is applied, and callers test it with cut > 0.
    return digitCheck->isChecked() ? digitMaxSpin->value() : -1;
}

void BarcodeProgramming::onCodeTypeChanged(int index)
{
    const int type = typeCombo->itemData(index).toInt();
    // Only CodeType128 counts as one-dimensional: it shows the digit options and the separate x
    // and y sliders; every other type shows the single ratio slider.
    const bool oneD = type == CodeType128;
    digitCheck->setVisible(oneD);
    digitMaxLabel->setVisible(oneD && digitCheck->isChecked());
    digitMaxSpin->setVisible(oneD && digitCheck->isChecked());
    for (QWidget *w : {static_cast<QWidget *>(horizontalLabel), static_cast<QWidget *>(horizontalSlider),
                       static_cast<QWidget *>(verticalLabel), static_cast<QWidget *>(verticalSlider)})
        w->setVisible(oneD);
    ratioLabel->setVisible(!oneD);
    ratioSlider->setVisible(!oneD);
    // Spacing is hidden only for the square Data Matrix type.
    spacingSpin->setVisible(type != CodeTypeDmSquare);
    m_spacingLabel->setVisible(type != CodeTypeDmSquare);
    // A change of type renders the codes again with the sliders that are now visible.
    if (oneD)
        applyOptionsAndMake(horizontalSlider->value(), verticalSlider->value());
    else
        applyOptionsAndMake(ratioSlider->value(), ratioSlider->value());
}

void BarcodeProgramming::onGenerateClicked()
{
    // Clears the queued commands so makeCodes uses the data field's text instead.
    commands.clear();
    // Chooses the sliders that onCodeTypeChanged left visible; isHidden is true after
    // setVisible(false).
    if (!horizontalSlider->isHidden() && !verticalSlider->isHidden())
        applyOptionsAndMake(horizontalSlider->value(), verticalSlider->value());
    else
        applyOptionsAndMake(ratioSlider->value(), ratioSlider->value());
}

void BarcodeProgramming::applyOptionsAndMake(int x, int y)
{
    sheet->setScale(x, y);
    sheet->setTextOptions(m_displayText->isChecked(), m_textOnTop->isChecked());
    // Spacing is taken from the spin box's text as an int.
    sheet->setSpacing(spacingSpin->text().toInt());
    makeCodes();
}

void BarcodeProgramming::clearCommands()
{
    commands.clear();
}

void BarcodeProgramming::addCommand(const QString &command, const QString &value)
{
    // Each '|' part becomes its own entry, with DFMCAL in front: "DFMSET" with "A|B" queues
    // DFMCAL, DFMSETA and DFMSETB.
    if (command == QLatin1String("DFMSET") || command == QLatin1String("DFMADD")) {
        commands.append(QStringLiteral("DFMCAL"));
        for (const QString &part : value.split(QLatin1Char('|')))
            commands.append(command + part);
    } else if (command == QLatin1String("MPCADD")) {
        // MPCADD splits the same way but without the DFMCAL entry.
        for (const QString &part : value.split(QLatin1Char('|')))
            commands.append(command + part);
    } else {
        commands.append(command + value);
    }
}

bool BarcodeProgramming::addRendered(int type, const QString &content)
{
    SheetCode code;
    // When rendering fails, nothing is added to the sheet.
    if (!renderSettingCode(type, content, code))
        return false;
    sheet->addCode(code, false);
    return true;
}

void BarcodeProgramming::makeCodes()
{
    // Stays off for the whole rebuild and is turned on again only on the two success paths.
    setOutputsEnabled(false);
    const int type = currentType();
    sheet->setCodeType(type);
    sheet->clearCodes();
    sheet->beginSheet();

    // Queued commands take priority, and the data field is then ignored.
    if (!commands.isEmpty()) {
        const bool made = type == CodeType128 ? makeCodesPerCommand() : makeCombinedCodes(type);
        if (made) {
            sheet->endSheet(true);
            setOutputsEnabled(true);
        } else {
            sheet->clearCodes();
            sheet->beginSheet();
            sheet->endSheet(true);
        }
        return;
    }

    QString text = dataEdit->text();
    if (text.isEmpty()) {
        sheet->endSheet(true);
        return;
    }
    // The text is normalized to start with a prefix and end with ';', so "ABC" becomes "@ABC;".
    if (!hasPrefix(text))
        text.prepend(QLatin1Char('@'));
    if (!text.endsWith(QLatin1Char(';')))
        text.append(QLatin1Char(';'));
    const int cut = cuttingLength();
    if (type == CodeType128) {
        // For CodeType128 each ';' part is its own code: "@A;B;" gives "@A;" and then "@B;", each
        // part getting its own prefix and ';'.
        const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString part : parts) {
            if (!hasPrefix(part))
                part.prepend(QLatin1Char('@'));
            part.append(QLatin1Char(';'));
            // The two extra characters are the prefix and the ';'. With cut 10, "@ABCDEFGHIJK;"
            // has 13 characters, more than 12, and is split.
            if (cut > 0 && part.size() > cut + 2) {
                makeSplitCodes(part);
            } else if (!addRendered(CodeType128, part)) {
                sheet->endSheet(true);
                return;
            }
        }
    } else if (!addRendered(type, text)) {
        sheet->endSheet(true);
        return;
    }
    sheet->endSheet(true);
    setOutputsEnabled(true);
}

bool BarcodeProgramming::makeCodesPerCommand()
{
    const int cut = cuttingLength();
    for (const QString &entry : qAsConst(commands)) {
        // Entries of at least seven characters are checked for DFMSET or DFMADD in the six letters
        // after an optional prefix; those are always split.
        if (entry.size() >= 7) {
            const QString code = hasPrefix(entry) ? entry.mid(1, 6) : entry.left(6);
            if (code == QLatin1String("DFMSET") || code == QLatin1String("DFMADD")) {
                makeSplitCodes(entry);
                continue;
            }
        }
        // Queued entries carry no prefix, so '@' is added. The cut compares the entry without it:
        // with cut 10, a 10-character entry is split.
        const QString content = QLatin1Char('@') + entry;
        if (cut > 0 && entry.size() >= cut)
            makeSplitCodes(content);
        else if (!addRendered(CodeType128, content))
            return false;
    }
    return true;
}

bool BarcodeProgramming::makeCombinedCodes(int type)
{
    QString buffer = QStringLiteral("@");
    for (int i = 0; i < commands.size(); ++i) {
        const QString &entry = commands.at(i);
        const bool last = i + 1 == commands.size();
        // An entry only joins the buffer when both it and the next entry still fit. The test
        // counts entry lengths, not the ';' each one adds. Otherwise the entry is added and the
        // buffer is rendered and started again.
        if (!last && buffer.size() + entry.size() <= maxCombinedLength
            && buffer.size() + entry.size() + commands.at(i + 1).size() <= maxCombinedLength) {
            buffer += entry + QLatin1Char(';');
            continue;
        }
        // The last entry always flushes, so no command is left unrendered.
        buffer += entry + QLatin1Char(';');
        if (!addRendered(type, buffer))
            return false;
        buffer = QStringLiteral("@");
    }
    return true;
}

void BarcodeProgramming::makeSplitCodes(const QString &text)
{
    if (text.isEmpty())
        return;
    const bool prefixed = hasPrefix(text);
    // The head is the prefix and the six command letters: "@DFMSETabc" gives head "@DFMSET" and
    // rest "ABC".
    const QString head = prefixed ? text.left(7) : QLatin1Char('@') + text.left(6);
    const QString rest = text.mid(prefixed ? 7 : 6).toUpper();
    // With nothing after the command, no code is made at all, not even the head.
    if (rest.isEmpty())
        return;
    if (!addRendered(CodeType128, head))
        return;
    makeDigitCodes(rest);
}

void BarcodeProgramming::makeDigitCodes(const QString &rest)
{
    // Valid characters are rendered in pairs. A '|' flushes the pending single character and adds
    // @DIGIVB, and the run ends with @DIGSAV. For the rest "1A|5" the codes are "@DIGIT1,ITA",
    // "@DIGIVB", "@DIGIT5" and "@DIGSAV".
    const QString start = QStringLiteral("@DIG");
    QString pending = start;
    for (const QChar c : rest) {
        if (c == QLatin1Char('|')) {
            if (pending.size() > start.size()) {
                if (!addRendered(CodeType128, pending))
                    return;
                pending = start;
            }
            if (!addRendered(CodeType128, QStringLiteral("@DIGIVB")))
                return;
        } else if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))) {
            if (pending.size() > start.size()) {
                pending += QStringLiteral(",IT") + c;
                if (!addRendered(CodeType128, pending))
                    return;
                pending = start;
            } else {
                pending += QStringLiteral("IT") + c;
            }
        }
    }
    // A single unpaired character is rendered alone before the closing code.
    if (pending.size() > start.size() && !addRendered(CodeType128, pending))
        return;
    addRendered(CodeType128, QStringLiteral("@DIGSAV"));
}

void BarcodeProgramming::writeHeader()
{
    // The header fields are read when printing and exporting, so every output path calls
    // writeHeader first.
    sheet->headerTitle = QStringLiteral("Title: ") + titleEdit->text();
    sheet->headerProduct = QStringLiteral("Product: ") + productName;
    sheet->headerDate = QStringLiteral("Date Built: ") + currentTimeString(true, true, false).trimmed();
    sheet->headerComments = QStringLiteral("Comments: ") + noteEdit->text();
}

void BarcodeProgramming::OnBtnClickPdf()
{
    const QStringList chosen = showFileDialog(QStringLiteral("savefile"), translateText(QStringLiteral("#IDS_SaveAsPdf")),
                                              QStringLiteral("pdf (*.pdf)"), QString(), nullptr, QString());
    if (chosen.size() != 1)
        return;
    const QString path = chosen.first();
    // The PDF goes into a file beside the chosen one and replaces it only when complete: a disk
    // that fills on the way leaves an earlier file as it was.
    QString reason;
    const bool ok = ZDFile::replaceWholeFile(
        path,
        [this](QIODevice &file) {
            // Everything is drawn into the device replaceWholeFile passes in. The lambda returns
            // false when the painter cannot start, and otherwise returns the result of
            // painter.end().
            QPdfWriter writer(&file);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setResolution(96);
            writer.setPageMargins(QMarginsF(20, 20, 20, 20));
            QPainter painter;
            if (!painter.begin(&writer))
                return false;
            // Written inside the lambda, just before the sheet is printed.
            writeHeader();
            sheet->printSheet(&painter, &writer);
            return painter.end();
        },
        &reason);
    if (!ok) {
        reportFileNotWritten(this, QStringLiteral("#IDS_Save_Failed"), path, reason);
        return;
    }
    ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_Save_Success")), 3000, 12, -1, -1);
}

void BarcodeProgramming::OnBtnClickPrint()
{
    writeHeader();
    // A modal preview with no parent that uses the sheet as it is now.
    PrintWidget preview(sheet, nullptr);
    preview.exec();
}

void BarcodeProgramming::OnBtnClickWord()
{
    const QStringList chosen = showFileDialog(QStringLiteral("savefile"), translateText(QStringLiteral("#IDS_SaveAsDocx")),
                                              translateText(QStringLiteral("#IDS_SaveAsDoc_Format")), QString(), nullptr,
                                              QString());
    if (chosen.size() != 1)
        return;
    const QString path = chosen.first();
    // The earlier export under this name (its document and the pictures it links) stays as it
    // is until the new document is written whole; only then do its pictures go. A failure leaves
    // nothing of the new export behind.
    const QStringList earlierPictures = sheet->linkedWordPictures(path);
    writeHeader();
    QTextDocument doc;
    QString reason;
    // The export also writes the symbol pictures, and a failure here is reported as a picture that
    // was not written.
    if (!sheet->exportToDocument(&doc, path, &reason)) {
        reportFileNotWritten(this, QStringLiteral("#IDS_Save_Failed"), path,
                             QStringLiteral("symbol picture not written: ") + reason);
        return;
    }
    if (!ZDFile::replaceWholeFile(path, doc.toHtml("utf-8").toUtf8(), &reason)) {
        // The new pictures are discarded when the document itself cannot be written, so the
        // earlier export stays whole.
        sheet->discardWordExport();
        reportFileNotWritten(this, QStringLiteral("#IDS_Save_Failed"), path, reason);
        return;
    }
    // Runs only after the document is in place; it is handed the earlier export's picture list
    // gathered before the export.
    sheet->completeWordExport(earlierPictures);
    ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_Save_Success")), 3000, 12, -1, -1);
}
