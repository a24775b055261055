#pragma once
// The drop-downs of the inspector's in-place editor: pick list, lookup grid over a data set,
// month calendar, calculator and the list of recent values. Each is a frameless window shown
// without taking the focus; the editor sends it the navigation keys and reads its choice.
#include "platform/grid/InspectorTypes.h"

#include <QCalendarWidget>
#include <QDate>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QVariant>
#include <functional>

namespace kv {

class TDataSet;

// Makes a widget a drop-down window that never takes the focus.
void MakePopupWindow(QWidget *w);

class TPopupListboxEh : public QListWidget {
    Q_OBJECT
public:
    explicit TPopupListboxEh(QWidget *parent = nullptr);
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int i);
    QStringList Items() const;
    void SetItems(const QStringList &items);
    int ItemHeight() const;
    bool SizeGripResized = false;
    // A left-button release inside (accept) or outside the list.
    std::function<void(bool inside)> OnMouseUp;
    // Sends a navigation key to the list.
    void SendKey(int qtKey, Qt::KeyboardModifiers mods = {});

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
};

// Rows of a lookup data set read through the row reader; the key fields give the key value, the
// result field the selected text, the list fields the columns.
class TPopupDataGridEh : public QTableWidget {
    Q_OBJECT
public:
    explicit TPopupDataGridEh(QWidget *parent = nullptr);
    void Fill(TDataSet *dataSet, const QString &keyFields, const QString &listFields, const QString &resultField,
              const TSpecRowEh *specRow, bool showTitles);
    void Clear();
    QVariant KeyValue() const;
    void SetKeyValue(const QVariant &key);
    QString SelectedText() const;
    int DataRowCount() const { return int(m_keys.size()); }
    int FittedWidth() const;
    bool SizeGripResized = false;
    bool ColumnMoved = false;
    std::function<void(bool accept)> OnCloseUp;
    void SendKey(int qtKey, Qt::KeyboardModifiers mods = {});

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    std::vector<QVariant> m_keys;
    QStringList m_texts;
    bool m_hasSpecRow = false;
};

class TPopupMonthCalendarEh : public QCalendarWidget {
    Q_OBJECT
public:
    explicit TPopupMonthCalendarEh(QWidget *parent = nullptr);
    QDate Date() const { return selectedDate(); }
    void SetDate(const QDate &d) { setSelectedDate(d); }
    std::function<void(bool accept)> OnCloseUp;
};

// A small calculator: digits and + - * / typed into it, Enter gives the value.
class TPopupCalculatorEh : public QLineEdit {
    Q_OBJECT
public:
    explicit TPopupCalculatorEh(QWidget *parent = nullptr);
    // The value of the expression typed so far (Null when it cannot be read).
    QVariant Value() const;
    void SetValue(double v);
    bool Flat = true;
    void SendChar(QChar c);
};
// Evaluates + - * / and parentheses over numbers with "." or "," as the separator.
bool EvaluateCalculatorText(const QString &text, double &value);

class TMRUListboxEh : public TPopupListboxEh {
    Q_OBJECT
public:
    using TPopupListboxEh::TPopupListboxEh;
};

} // namespace kv
