// The data-format dialogs, to be looked at by eye:
//   settingcontrols_gallery            opens them on the current display (for example under xvfb-run)
//   settingcontrols_gallery --grab DIR writes each as a PNG into DIR and exits
// The list dialog holds three rows; the edit dialog shows a rule, a CHAR field with the ASCII
// table below, and then a KEY field with the keyboard. The colour range control holds two rows,
// and its range dialog shows the second. Each LED model shows at its panel height with LEDs 0 and
// 2 lit, a model without pictures its fallback, and the pre-processing editor three steps.

#include "WidgetTestEnv.h"

#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/colour/ZDColorRange.h"
#include "settingcontrols/dataformat/DataFormatEditDlg.h"
#include "settingcontrols/dataformat/DataFormatLineEdit.h"
#include "settingcontrols/dataformat/DataFormatListDlg.h"
#include "settingcontrols/dataformat/text/DataFormatCmdConfig.h"
#include "settingcontrols/dataformat/text/DataFormatList.h"
#include "settingcontrols/led/LedPanels.h"
#include "settingcontrols/preimage/ZDPreImageDlg.h"
#include "device/ZDDeviceConnector.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QPushButton>
#include <QTimer>
#include <QToolBox>

#include <memory>
#include <vector>

namespace {

// A model whose pictures are missing: the fallback rectangles.
class NoPicturePanel : public LedBasePanel
{
public:
    // Four LEDs get the same picture path for both pictures, and four 30-by-20 rectangles at x 10
    // or 60 and y 10 or 60, so a two-by-two grid fits inside the 200 by 140 size that main gives
    // this panel.
    void initPanel() override
    {
        m_ledCount = 4;
        loadPictures(QStringLiteral("led/none.png"), QStringLiteral("led/none.png"));
        setAreas({10, 10, 30, 20}, {60, 10, 30, 20}, {10, 60, 30, 20}, {60, 60, 30, 20});
    }
};

// The second round of event processing handles events posted while the first round ran, so the
// widget has its shown size and layout before it is painted into the PNG at dir/name.png.
void grabTo(QWidget *w, const QString &dir, const QString &name)
{
    w->show();
    QApplication::processEvents();
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

// Every widget is built and filled first; only then does the grab directory decide between writing
// PNGs and leaving the windows open.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // An empty directory means the windows are shown and the event loop runs; any other value
    // sends each widget to a PNG in that directory.
    const QString grabDir = widgettest::startGallery(app);

    DataFormatListDlg list;
    // The first text names four formats on CRLF-ended lines, and the second holds three
    // '|'-separated rules; the list shows the three rows these rules give.
    list.loadDataFormats(QStringLiteral("Data Format 0:\r\nData Format 1:\r\nData Format 2:\r\nData Format 3:\r\n"),
                         QStringLiteral("069999999999F141B3|169990030012B9000341424402|269999990008E40441444245"));

    DataFormatCmdConfig config;
    DataFormatEntry entry;
    entry.index = 0;
    entry.rule = QStringLiteral("F141B3B5020004012BEF0100");
    // Both edit dialogs share one config and one entry, so each starts from the same rule text and
    // differs only in the steps that follow.
    DataFormatEditDlg asciiEdit(&config, &entry);
    asciiEdit.toolBox()->setCurrentIndex(0);
    // The command button is found by its object name inside the tool box page chosen on the line
    // before.
    asciiEdit.toolBox()->findChild<QPushButton *>(QStringLiteral("F2"))->click();
    DataFormatCmdEdit *editor = asciiEdit.commandEditor();
    QList<DataFormatLineEdit *> edits = editor->paramEdits();
    // The first parameter field takes plain text, and the second field has a character appended by
    // its hex code, so the CHAR field shows an entry beside the ASCII table.
    edits.at(0)->setText(QStringLiteral("12"));
    edits.at(1)->appendChar(QStringLiteral("0D"));
    // The second argument is true here, where the ASCII table is to show, and false for the
    // keyboard dialog below.
    editor->showInputPanel(true, true);

    DataFormatEditDlg keyEdit(&config, &entry);
    keyEdit.toolBox()->setCurrentIndex(1);
    keyEdit.toolBox()->findChild<QPushButton *>(QStringLiteral("B5"))->click();
    keyEdit.commandEditor()->paramEdits().first()->appendKey(QStringLiteral("011F"));
    keyEdit.commandEditor()->showInputPanel(true, false);

    ZDPropertyWidget colourPage;
    QDomDocument colourDoc;
    colourDoc.setContent(QStringLiteral("<Root><Pages><Page Id=\"P1\" DisplayName=\"Colours\"><Group Id=\"G1\" "
                                        "DisplayName=\"Colour ranges\"><Item Id=\"COLRNG\" DisplayName=\"Ranges\" "
                                        "ControlType=\"ColorRange\"/></Group></Page></Pages></Root>"));
    // The description holds one page, one group and one ColorRange item with Id COLRNG, so the
    // page builds exactly that control.
    colourPage.setProperty(parsePropertyInfo(colourDoc, {}));
    colourPage.resize(700, 260);
    // The control is looked up by its Id, and if no control comes back the value is simply not
    // set.
    if (ZDControlBase *colours = colourPage.control(QStringLiteral("COLRNG")))
        colours->setWidgetValue(QStringLiteral("2|80,100,100,150,100,150:0,10,50,255,50,255"));
    ColorRangeEditDlg rangeDialog;
    // This is the second of the two ranges put into the colour control above, which is the row the
    // range dialog is to show.
    rangeDialog.setRangeText(QStringLiteral("0,10,50,255,50,255"));

    // (type, model, value lighting LEDs 0 and 2, picture name)
    struct LedModel
    {
        int type;
        const char *model;
        int value;
        const char *name;
    };
    // Each row becomes one panel, and the row's last field becomes that panel's PNG name.
    const LedModel models[] = {{-1, "trovika", 4, "led_trovik_a"}, {-1, "trovikc", 4, "led_trovik_c"},
                               {-1, "trovike", 5, "led_trovik_e"}, {0, "", 5, "led_trovik_d0"},
                               {1, "", 5, "led_trovik_d1"},        {2, "", 5, "led_trovik_d2"},
                               {3, "", 5, "led_oradin_3"},         {4, "", 5, "led_oradin_4"},
                               {5, "", 5, "led_trovik_f"},         {6, "", 5, "led_trovik_f_red"},
                               {7, "", 18, "led_ilvash"},          {-1, "", 4, "led_default"}};
    // The panels are top-level windows owned by main through unique_ptr, so they live through both
    // the grab and the event loop.
    std::vector<std::pair<std::unique_ptr<LedBasePanel>, QString>> panels;
    for (const LedModel &m : models) {
        std::unique_ptr<LedBasePanel> panel(createLedPanel(m.type, QString::fromLatin1(m.model), nullptr));
        // initPanel must run before the size is read, because it is where a panel sets its count,
        // pictures and areas, as the NoPicturePanel override shows.
        panel->initPanel();
        // The height is the panel's own panelHeight, and the width comes from passing that height
        // through scaleValue.
        panel->setFixedSize(panel->scaleValue(panel->panelHeight()), panel->panelHeight());
        panel->setValue(m.value);
        panels.emplace_back(std::move(panel), QString::fromLatin1(m.name));
    }
    auto fallback = std::make_unique<NoPicturePanel>();
    fallback->initPanel();
    fallback->setFixedSize(200, 140);
    // This panel gets no value; it lights LEDs 0 and 2 directly through the four states, the same
    // LEDs the values in the table light.
    fallback->setLedStates(true, false, true, false);
    panels.emplace_back(std::move(fallback), QStringLiteral("led_fallback"));

    ZDDeviceConnector connector;
    PreImageMethodTable methods;
    methods.load(QStringLiteral("0-1ZI1-4ZS2|4|10ZF3|5|7|9AC0AE3-9AK"));
    // The connector and the method table are declared before the dialog, so they are destroyed
    // after it and stay valid for its whole life.
    ZDPreImageDlg preImage(connector.deviceCommand(), &methods);
    preImage.setValue(QStringLiteral("0ZI4ZS2ZF5AC4ZF0AE10ZF7AK0ZF0AA"));

    if (!grabDir.isEmpty()) {
        // mkpath also creates any missing parent directories, so a nested grab path works.
        QDir().mkpath(grabDir);
        for (auto &p : panels)
            grabTo(p.first.get(), grabDir, p.second);
        grabTo(&preImage, grabDir, QStringLiteral("preimage_editor"));
        grabTo(&list, grabDir, QStringLiteral("dataformat_list"));
        grabTo(&asciiEdit, grabDir, QStringLiteral("dataformat_edit_ascii"));
        grabTo(&keyEdit, grabDir, QStringLiteral("dataformat_edit_keyboard"));
        grabTo(&colourPage, grabDir, QStringLiteral("colour_ranges"));
        grabTo(&rangeDialog, grabDir, QStringLiteral("colour_range_dialog"));
        // In grab mode the program ends without entering the event loop.
        return 0;
    }
    list.show();
    asciiEdit.show();
    keyEdit.show();
    colourPage.show();
    rangeDialog.show();
    for (auto &p : panels)
        p.first->show();
    preImage.show();
    // Under the default settings, exec returns once the last of these top-level windows is closed.
    return app.exec();
}
