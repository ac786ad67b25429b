#include "DeviceInfoWidget.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kPictureSide = 350;
constexpr int kRowHeight = 40;
const char *const kFieldStyle =
    "QLineEdit{border-style:none;background:transparent;color:#000000;}"
    "QLineEdit[readOnly=\"true\"]:hover{background:rgba(12, 52, 132, 32);}";
} // namespace

DeviceInfoWidget::DeviceInfoWidget(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(5);
    auto *panel = new QWidget(this);
    panel->setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(240, 240, 240);border-radius:3px;}"));
    outer->addWidget(panel);

    auto *columns = new QHBoxLayout(panel);
    columns->setSpacing(15);

    m_pictureColumn = new QWidget(panel);
    auto *pictureLayout = new QHBoxLayout(m_pictureColumn);
    pictureLayout->setAlignment(Qt::AlignCenter);
    m_picture = new QLabel(m_pictureColumn);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setScaledContents(true);
    m_picture->setFixedSize(kPictureSide, kPictureSide);
    pictureLayout->addWidget(m_picture, 0, Qt::AlignCenter);
    // Small screens give the table the whole width.
    if (!sizeFitsScreen(QSize(1024, 768)))
        m_pictureColumn->hide();
    columns->addWidget(m_pictureColumn, 1);

    auto *tableColumn = new QWidget(panel);
    auto *tableLayout = new QHBoxLayout(tableColumn);
    tableLayout->setContentsMargins(30, 0, 0, 0);
    tableLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_scrollArea = new QScrollArea(tableColumn);
    m_scrollArea->setObjectName(QStringLiteral("scrollAreaInfos"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFixedHeight(kPictureSide);
    m_content = new QWidget(m_scrollArea);
    m_content->setStyleSheet(QStringLiteral("font-size:14px;"));
    auto *rowsLayout = new QVBoxLayout(m_content);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    m_scrollArea->setWidget(m_content);
    tableLayout->addWidget(m_scrollArea);
    columns->addWidget(tableColumn, 1);
}

DeviceInfoWidget::~DeviceInfoWidget()
{
    qInfo() << "DeviceInfoWidget::~DeviceInfoWidget";
}

void DeviceInfoWidget::setDevice(QPointer<ZDDeviceConnector> connector)
{
    if (connector.isNull())
        return;

    // A file that does not load keeps the previous picture (setLabelImage leaves the label).
    const QString picture = ZDDeviceConfigs::instance()->devicePicture(
        connector->infoValue(QStringLiteral("Product Name")), connector->infoValue(QStringLiteral("PRNQRY")));
    // Switching between devices would decode and scale the same few files again and again: keep
    // each picture as the label paints it (the label's size is fixed).
    const qreal ratio = m_picture->devicePixelRatioF();
    const QSize painted = m_picture->contentsRect().size() * ratio;
    const QString cacheKey = QStringLiteral("DeviceInfoWidget/%1x%2/").arg(painted.width()).arg(painted.height())
                             + picture;
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached)) {
        m_picture->setPixmap(cached);
    } else if (setLabelImage(m_picture, picture)) {
        // A scaled-contents label stretches its pixmap to its size at every first paint of a new
        // pixmap; doing it once here gives the same pixels, which it then paints unscaled.
        const QImage stretched = m_picture->pixmap(Qt::ReturnByValue)
                                     .toImage()
                                     .scaled(painted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        cached = QPixmap::fromImage(stretched);
        cached.setDevicePixelRatio(ratio);
        m_picture->setPixmap(cached);
        QPixmapCache::insert(cacheKey, cached);
    }

    m_infoText = connector->infoText();
    // One repaint for the whole switch instead of one request per changed row, and one layout:
    // showing a hidden row lays its parent out at once, the word-wrapped keys with it.
    m_content->setUpdatesEnabled(false);
    QLayout *rowsLayout = m_content->layout();
    if (rowsLayout)
        rowsLayout->setEnabled(false);
    const QStringList lines = m_infoText.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
    int index = 0;
    for (const QString &line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        if (key.isEmpty())
            continue;
        if (setRow(index, key, line.mid(colon + 1).trimmed()))
            ++index;
    }
    for (int i = index; i < m_rows.size(); ++i) {
        m_rows[i].label->hide();
        m_rows[i].field->hide();
        m_rows[i].used = false;
    }
    if (rowsLayout) {
        rowsLayout->setEnabled(true);
        rowsLayout->invalidate();
        rowsLayout->activate();
    }
    m_content->setUpdatesEnabled(true);
    updateTableHeight();
}

bool DeviceInfoWidget::setRow(int index, const QString &key, const QString &value)
{
    if (!m_content)
        return false;
    if (index >= m_rows.size()) {
        auto *rowsLayout = qobject_cast<QVBoxLayout *>(m_content->layout());
        if (!rowsLayout)
            return false;
        auto *line = new QHBoxLayout;
        rowsLayout->addLayout(line);
        Row row;
        row.label = new QLabel(key + QLatin1Char(':'), m_content);
        row.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row.label->setFixedSize(160, kRowHeight);
        row.label->setWordWrap(true);
        row.label->setStyleSheet(QStringLiteral("color:#000000;"));
        row.field = new QLineEdit(m_content);
        row.field->setStyleSheet(QLatin1String(kFieldStyle));
        row.field->setReadOnly(true);
        row.field->setFixedHeight(30);
        row.field->setText(value);
        row.field->setToolTip(value);
        row.field->installEventFilter(this);
        line->addWidget(row.label);
        line->addWidget(row.field);
        row.used = true;
        m_rows.append(row);
        return true;
    }
    Row &row = m_rows[index];
    const bool hadSelection = row.field->hasSelectedText();
    row.label->setText(key + QLatin1Char(':'));
    // A line edit lays its text out again even when it is the same.
    if (row.field->text() != value) {
        row.field->setText(value);
        row.field->setToolTip(value);
    }
    row.label->show();
    row.field->show();
    row.used = true;
    if (hadSelection)
        row.field->selectAll();
    return true;
}

int DeviceInfoWidget::usedRowCount() const
{
    int used = 0;
    for (const Row &row : m_rows)
        used += row.used ? 1 : 0;
    return used;
}

void DeviceInfoWidget::updateTableHeight()
{
    // Before the first layout the pane may be smaller than the margin.
    // The scroll area fits the rows' widget itself (widgetResizable) before the next paint;
    // sizing it here as well made every switch lay out the word-wrapped keys twice.
    m_scrollArea->setFixedHeight(qMax(0, qMin(usedRowCount() * kRowHeight + 10, height() - 20)));
}

void DeviceInfoWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateTableHeight();
}

bool DeviceInfoWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ContextMenu) {
        auto *field = qobject_cast<QLineEdit *>(watched);
        const bool ours = field && std::any_of(m_rows.cbegin(), m_rows.cend(),
                                               [field](const Row &row) { return row.field == field; });
        if (ours) {
            QMenu menu(this);
            menu.addAction(translateText(QStringLiteral("#IDS_Copy")), this, [this, field] { copyField(field); });
            menu.addAction(translateText(QStringLiteral("#ID_COPY_ALL")), this, [this] { copyAll(); });
            menu.exec(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DeviceInfoWidget::copyField(QLineEdit *field)
{
    QApplication::clipboard()->setText(field->text());
}

void DeviceInfoWidget::copyAll()
{
    QApplication::clipboard()->setText(m_infoText);
}
