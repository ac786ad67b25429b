#pragma once
// A combo box whose popup is a searchable list of check boxes; the closed box shows the
// checked texts joined by ';'.

#include <QComboBox>
#include <QMap>
#include <QVariant>

class QListWidget;
class QLineEdit;

class MultiSelectComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit MultiSelectComboBox(QWidget *parent = nullptr);
    ~MultiSelectComboBox() override;

    void addItem(const QString &name, const QString &text, const QVariant &data = QVariant());
    void clearSelection();
    QStringList selectedNames() const;
    QStringList selectedTexts() const;
    QMap<QString, QVariant> itemTexts() const;
    void setSelectedNames(const QStringList &names);
    void setSearchHidden(bool hidden);
    void setSingleSelection(bool single);

    void showPopup() override;
    void hidePopup() override;

    QLineEdit *displayEdit() const { return m_displayEdit; }
    QLineEdit *searchEdit() const { return m_searchEdit; }
    QListWidget *listWidget() const { return m_list; }

    // When positive, item and display texts are elided to itemWidth - 30 pixels.
    int itemWidth = -1;

signals:
    void selectionChanged(const QStringList &_ids, const QStringList &_texts);

public slots:
    void stateChange(int _row);
    void onSearch(const QString &_text);
    void itemClicked(int _index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QListWidget *m_list = nullptr;
    QLineEdit *m_displayEdit = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    bool m_popupShown = false;
    bool m_singleSelection = true;
};
