#pragma once
// The decode marks of the barcode image scene: the mark kit that makes them through the mark
// factory, the "dataStream" mark that parses and draws a picture's barcode information, and the
// dialog that chooses the fields drawn (kept in software.ini, group "MARKKIT", key "nodraw").
// GUI thread.

#include "controls/ZDMarks.h"
#include "scannerview/BarcodeInfo.h"
#include "widgets/NDialogEx.h"

#include <QObject>
#include <QVector>

class QCheckBox;
class QGraphicsItem;
class QListWidget;

class ZDMarkDataStream : public ZDMarkBase
{
    Q_OBJECT
public:
    using ZDMarkBase::ZDMarkBase;

    void setData(const QRectF &rect, const QVariant &data) override;
    void paint(QPainter *painter) override;
    void setFieldFlags(const BarcodeInfoFields &fields) { m_parser.setFieldFlags(fields); }

    BarcodeInfoParser &parser() { return m_parser; }
    QRectF drawRect() const { return m_rect; }

private:
    BarcodeInfoParser m_parser;
    QRectF m_rect;
};

class BCodeMarkKit : public QObject
{
    Q_OBJECT
public:
    BCodeMarkKit(QGraphicsItem *item, QObject *parent = nullptr);
    ~BCodeMarkKit() override;

    void setMarks(const QRectF &bounds, const MarkRecordMap &marks);
    void addMark(const QRectF &bounds, const MarkRecord &record);
    void clearMarks();
    void paint(QPainter *painter);
    void selectAt(const QPointF &pos);

    const QVector<ZDMarkBase *> &marks() const { return m_marks; }
    const BarcodeInfoFields &fields() const { return m_fields; }

    // Registers "dataStream" with the mark factory (also done before main).
    static bool registerMarks();

public slots:
    void OnContextMenuClicked(QString actioinId);

private:
    ZDMarkBase *makeMark(const QRectF &bounds, const MarkRecord &record, bool withFields);
    void repaint();

    QVector<ZDMarkBase *> m_marks;
    BarcodeInfoFields m_fields;
    QGraphicsItem *m_item = nullptr;
};

class SetBarcodeInfoFieldDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit SetBarcodeInfoFieldDlg(QWidget *parent = nullptr);
    ~SetBarcodeInfoFieldDlg() override;

    // Rows for the fields the open device offers (IMGCIQ); false, with no rows, without an open
    // editing frame and device.
    bool setFields(const BarcodeInfoFields &fields);
    BarcodeInfoFields fields() const;

    QListWidget *list() const { return m_list; }
    QCheckBox *selectAll() const { return m_selectAll; }
    QCheckBox *rowCheckBox(int row) const;

public slots:
    void anyChecked();

private:
    QListWidget *m_list = nullptr;
    QCheckBox *m_selectAll = nullptr;
};
