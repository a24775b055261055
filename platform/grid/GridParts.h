#pragma once
// The parts of the data grid around its cells: the titles (with sort markers and the filter row),
// the indicator column, the footer rows, the view of the frozen columns, the cell painter and
// editor, the filter list and the find dialog.
#include "platform/grid/DBGridEh.h"

#include <QDialog>
#include <QFrame>
#include <QHeaderView>
#include <QStyledItemDelegate>

class QLineEdit;
class QListWidget;
class QCheckBox;
class QComboBox;

namespace kv {

class TGridHeader : public QHeaderView {
    Q_OBJECT
public:
    TGridHeader(TDBGridEh *grid, QWidget *parent);
    int TitleHeight() const;
    int FilterRowHeight() const;
    // Where the filter cell (or, in the title, its drop-down sign) of a section is.
    QRect FilterRect(int logical) const;
    QRect SectionRect(int logical) const;
    void Relayout();
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *p, const QRect &rect, int logical) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    bool viewportEvent(QEvent *e) override;

private:
    QStringList Levels(int logical) const;
    int LevelCount() const;
    int LevelHeight() const;
    // The title of one column in a rectangle: box, sort marker with its number, the filter sign, caption.
    void PaintTitle(QPainter *p, const QRect &title, TColumnEh *c, int logical) const;
    // The column whose title is at a point: in the row panel by the cells' places.
    TColumnEh *ColumnAt(const QPoint &at) const;
    TDBGridEh *m_grid;
    int m_pressed = -1;
    QPoint m_pressPos;
};

class TGridIndicator : public QHeaderView {
    Q_OBJECT
public:
    TGridIndicator(TDBGridEh *grid, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *p, const QRect &rect, int logical) const override;

private:
    TDBGridEh *m_grid;
};

class TGridFooter : public QWidget {
    Q_OBJECT
public:
    explicit TGridFooter(TDBGridEh *grid);
    int RowHeight() const;
    // Rectangle of a column's footer cell of a footer row, in this widget.
    QRect CellRect(int row, TColumnEh *column) const;
    // The footer text as painted in its cell: shortened at its end as cell texts are.
    QString ShownText(int row, TColumnEh *column) const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    TDBGridEh *m_grid;
};

class TGridFrozenView : public QTableView {
    Q_OBJECT
public:
    explicit TGridFrozenView(TDBGridEh *grid);
    void Follow();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    TDBGridEh *m_grid;
};

class TGridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TGridCellDelegate(TDBGridEh *grid);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    bool editorEvent(QEvent *e, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TDBGridEh *m_grid;
};

// The filter list of one column: clear all, clear this column, empties, non-empties, the ticked
// values and a typed expression.
class TGridFilterPopup : public QFrame {
    Q_OBJECT
public:
    TGridFilterPopup(TDBGridEh *grid, TColumnEh *column);
    QLineEdit *ExpressionEdit() const { return m_edit; }
    QListWidget *ValueList() const { return m_values; }
    // The expression of the ticked values (comma text, the empty value as "Пустые").
    QString TickedExpression() const;
    void Choose(const QString &expression);
    void ApplyTicked() { Choose(TickedExpression()); }

private:
    TDBGridEh *m_grid;
    QPointer<TColumnEh> m_column;
    QLineEdit *m_edit;
    QListWidget *m_values;
};

class TGridFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TGridFindDialog(TDBGridEh *grid);
    QLineEdit *TextEdit() const { return m_text; }
    QComboBox *ColumnBox() const { return m_column; }
    QCheckBox *CaseBox() const { return m_case; }
    QCheckBox *WholeBox() const { return m_whole; }
    QCheckBox *BackBox() const { return m_back; }
    // "Найти далее": false (and a note) when nothing more is found.
    bool FindNext();

private:
    TDBGridEh *m_grid;
    QLineEdit *m_text;
    QComboBox *m_column;
    QCheckBox *m_case;
    QCheckBox *m_whole;
    QCheckBox *m_back;
    QWidget *m_note;
};

} // namespace kv
