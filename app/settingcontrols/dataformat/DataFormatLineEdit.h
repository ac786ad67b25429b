#pragma once
// The field of one rule-command parameter. A "NUM" field is a digit field limited by the
// catalogue's length and maximum. A "CHAR" or "KEY" field holds items (code + display text: two
// hex digits per character, four characters per key), shows their display texts side by side,
// keeps the cursor on item boundaries and is edited a whole item at a time; typed keys add
// characters to a CHAR field only, keys come from the keyboard panel. GUI thread.

#include "settingcontrols/dataformat/text/DataFormatCmdConfig.h"

#include <QLineEdit>
#include <QList>
#include <QPair>

class DataFormatLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DataFormatLineEdit(const DataFormatParamInfo &info, QWidget *parent = nullptr);

    bool appendChar(const QString &code);
    bool appendKey(const QString &code);
    // CHAR and KEY: the items' codes in order; other types: the text.
    QString paramValue() const;
    static QString charDisplayText(const QString &code);

    QString note() const { return m_note; }
    QString type() const { return m_type; }
    int maxItems() const { return m_maxItems; }
    int itemIndex() const { return m_itemIndex; }
    const QList<QPair<QString, QString>> &items() const { return m_items; }

public slots:
    void onCursorPositionChanged(int oldPos, int newPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool isItemField() const;
    bool insertItem(const QString &code, const QString &display);
    void refreshText();
    void placeCursor();

    QString m_note;
    QString m_type;
    QString m_length;
    QString m_max;
    int m_maxItems = -1;
    int m_itemIndex = 0;
    QList<QPair<QString, QString>> m_items;
};

// One parameter row: the label and its field, the command editor as the field's event filter.
QWidget *createParamRow(QWidget *commandEditor, const DataFormatParamInfo &info);
