#pragma once
// The rows of the local settings dialog: one control per item of localsetting.xml, chosen by
// the item's type. Each row loads its value when built and stores it on save().

#include <QString>
#include <QStringList>
#include <QWidget>

class ComboBoxEx;
class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

// One item of localsetting.xml.
struct ZDLocalCtrlInfo
{
    QString Type;
    QString InputType;
    QString Label;
    QString ConfigGroup;
    QString ConfigNode;
    QString Default;
    QStringList Values;
};

class ZDLocalCtrlBase : public QWidget
{
    Q_OBJECT
public:
    // The one item kept in the registry rather than in software.ini.
    static constexpr char kRegistryItem[] = "HighDpiScalingEnable";

    ZDLocalCtrlBase(const ZDLocalCtrlInfo &info, QWidget *parent);

    // Applies the value for this run and stores it; false when it could not be stored.
    bool save();
    // The file save() stores the value in (the registry's or software.ini).
    QString storeFilePath() const;
    QString value() const { return m_value; }
    const ZDLocalCtrlInfo &info() const { return m_info; }

protected:
    void initLayout();
    QString caption() const;

    ZDLocalCtrlInfo m_info;
    QString m_value;
    QHBoxLayout *m_layout = nullptr;
    static constexpr int kCaptionWidth = 130;
    static constexpr int kMinButtonWidth = 60;
    static constexpr int kSpacing = 12;
    static constexpr int kMargin = 6;
};

class ZDLocalCheckBox : public ZDLocalCtrlBase
{
    Q_OBJECT
public:
    ZDLocalCheckBox(const ZDLocalCtrlInfo &info, QWidget *parent);
    QCheckBox *editor() const { return m_check; }
private slots:
    void onClicked(bool checked);
private:
    QCheckBox *m_check = nullptr;
};

class ZDLocalFileSelect : public ZDLocalCtrlBase
{
    Q_OBJECT
public:
    ZDLocalFileSelect(const ZDLocalCtrlInfo &info, QWidget *parent);
    QLineEdit *editor() const { return m_edit; }
private slots:
    void onBtnClicked();
    void onTextChanged(const QString &text);
private:
    QLineEdit *m_edit = nullptr;
    QPushButton *m_button = nullptr;
};

class ZDLocalComboBox : public ZDLocalCtrlBase
{
    Q_OBJECT
public:
    ZDLocalComboBox(const ZDLocalCtrlInfo &info, QWidget *parent);
    ComboBoxEx *editor() const { return m_combo; }
private slots:
    void onCurrentIndexChanged(int index);
private:
    ComboBoxEx *m_combo = nullptr;
};

class ZDLocalLineEdit : public ZDLocalCtrlBase
{
    Q_OBJECT
public:
    ZDLocalLineEdit(const ZDLocalCtrlInfo &info, QWidget *parent);
    QLineEdit *editor() const { return m_edit; }
private slots:
    void onTextChanged(const QString &text);
private:
    QLineEdit *m_edit = nullptr;
};

class ZDLocalGroupItem : public ZDLocalCtrlBase
{
    Q_OBJECT
public:
    ZDLocalGroupItem(const ZDLocalCtrlInfo &info, QWidget *parent);
};

// The control for an item's type; null for an unknown type.
ZDLocalCtrlBase *createLocalControl(const ZDLocalCtrlInfo &info, QWidget *parent);
