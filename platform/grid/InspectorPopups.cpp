/*
 * Builds the drop-down windows and lets an owner drive them from outside. Keys come in through
 * SendKey or SendChar, and a mouse release or an activated date goes back through a callback the
 * owner sets. The lookup grid copies its data set once, in Fill, into table items and two lists
 * that run parallel to the rows; selecting and reading a choice afterwards uses those copies
 * alone. The calculator keeps its expression as the text of a line edit and evaluates it on
 * request with a small recursive-descent parser, which reports bad input through a flag.
 */
#include "platform/grid/InspectorPopups.h"

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DataSet.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kv {

void MakePopupWindow(QWidget *w)
{
    w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    // Each setting closes another way to the focus: the window flag covers activation by the
    // window system, this attribute covers show(), and NoFocus covers clicks and Tab inside Qt.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFocusPolicy(Qt::NoFocus);
    w->hide();
}

namespace {
// sendEvent delivers at once and does not take ownership, so the event may live on the stack. It
// reaches the widget although the focus is elsewhere. The event carries no text, just the key code
// and modifiers.
void Send(QWidget *w, int key, Qt::KeyboardModifiers mods)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &e);
}
} // namespace

TPopupListboxEh::TPopupListboxEh(QWidget *parent) : QListWidget(parent)
{
    MakePopupWindow(this);
    setFrameShape(QFrame::Box);
}

// An index out of range means no choice: with 3 items, both -1 and 3 clear the current row and the
// selection.
void TPopupListboxEh::SetItemIndex(int i)
{
    if (i < 0 || i >= count()) {
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(i);
}

QStringList TPopupListboxEh::Items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

// clear() deletes the old items, so a choice does not survive; set the index again afterwards.
void TPopupListboxEh::SetItems(const QStringList &items)
{
    clear();
    addItems(items);
}

// Taken from the font and not from an item, so it also works for an empty list.
int TPopupListboxEh::ItemHeight() const { return fontMetrics().height() + 2; }

void TPopupListboxEh::SendKey(int qtKey, Qt::KeyboardModifiers mods) { Send(this, qtKey, mods); }

// Qt keeps sending mouse events to the widget where the button went down, so a release can lie
// outside the list and is then reported as false.
void TPopupListboxEh::mouseReleaseEvent(QMouseEvent *e)
{
    QListWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && OnMouseUp)
        OnMouseUp(rect().contains(e->position().toPoint()));
}

void TPopupListboxEh::resizeEvent(QResizeEvent *e)
{
    QListWidget::resizeEvent(e);
    // Sizing before the list is shown does not count, nor does a first resize event, whose old
    // size is invalid.
    if (isVisible() && e->oldSize().isValid() && e->oldSize() != e->size())
        SizeGripResized = true;
}

TPopupDataGridEh::TPopupDataGridEh(QWidget *parent) : QTableWidget(parent)
{
    MakePopupWindow(this);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells are copies, so an edit here would not reach the data set.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(true);
    // the last column takes the room left, so a one-column list fills its drop-down
    horizontalHeader()->setStretchLastSection(true);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { ColumnMoved = true; });
}

void TPopupDataGridEh::Fill(TDataSet *dataSet, const QString &keyFields, const QString &listFields,
                            const QString &resultField, const TSpecRowEh *specRow, bool showTitles)
{
    // Clearing comes first, so a null or closed data set leaves an empty grid and not the rows of
    // the previous fill.
    Clear();
    if (!dataSet || !dataSet->Active())
        return;
    // rows as high as a line of the list's font, not the style's roomy default
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QStringList names = listFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        names << resultField;
    // Names that match no field are dropped, so there can be fewer columns than names.
    QList<TField *> columns;
    for (const QString &n : names)
        if (TField *f = dataSet->FindField(n.trimmed()))
            columns << f;
    const QStringList keyNames = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QList<TField *> keys;
    for (const QString &n : keyNames)
        if (TField *f = dataSet->FindField(n.trimmed()))
            keys << f;
    TField *result = dataSet->FindField(resultField);
    // The row count is taken after fetching, so that it covers the rows this call brings in.
    dataSet->FetchAll();
    const int rows = dataSet->BufferedRows();
    m_hasSpecRow = specRow && specRow->Visible();
    setColumnCount(int(columns.size()));
    QStringList titles;
    for (TField *f : columns)
        titles << f->DisplayLabel();
    setHorizontalHeaderLabels(titles);
    horizontalHeader()->setVisible(showTitles);
    // With 5 data rows and the special row the grid has 6 rows: the special one is row 0 and data
    // row 2 lands in grid row 3. m_keys and m_texts are filled in the same order, so a grid row
    // indexes them directly.
    setRowCount(rows + (m_hasSpecRow ? 1 : 0));
    int r = 0;
    if (m_hasSpecRow) {
        m_keys.push_back(specRow->Value());
        m_texts << specRow->CellsText();
        setItem(r++, 0, new QTableWidgetItem(specRow->CellsText()));
    }
    for (int row = 0; row < rows; ++row, ++r) {
        QVariant key;
        // One key field gives its plain value, several give a list in the order of keyFields, such
        // as (7, "en"). A key passed to SetKeyValue needs the same shape to match.
        if (keys.size() == 1) {
            key = dataSet->Cell(row, keys[0]);
        } else {
            QVariantList list;
            for (TField *k : keys)
                list << dataSet->Cell(row, k);
            key = list;
        }
        m_keys.push_back(key);
        m_texts << (result ? dataSet->Text(row, result) : QString());
        for (int c = 0; c < columns.size(); ++c)
            setItem(r, c, new QTableWidgetItem(dataSet->DisplayText(row, columns[c])));
    }
    resizeColumnsToContents();
}

void TPopupDataGridEh::Clear()
{
    // clear() removes items and headers but keeps the table's dimensions, so the counts are zeroed
    // separately.
    clear();
    setRowCount(0);
    setColumnCount(0);
    m_keys.clear();
    m_texts.clear();
    m_hasSpecRow = false;
}

QVariant TPopupDataGridEh::KeyValue() const
{
    const int r = currentRow();
    return r >= 0 && r < int(m_keys.size()) ? m_keys[size_t(r)] : QVariant();
}

// The first match wins when keys repeat. A missing key matches no row and clears the choice.
void TPopupDataGridEh::SetKeyValue(const QVariant &key)
{
    for (int i = 0; i < int(m_keys.size()); ++i)
        if (!VarIsMissing(key) && VarSameValue(m_keys[size_t(i)], key)) {
            selectRow(i);
            // KeyValue and SelectedText read the current row, not the selection, so both are set.
            setCurrentCell(i, 0);
            return;
        }
    clearSelection();
    setCurrentCell(-1, -1);
}

QString TPopupDataGridEh::SelectedText() const
{
    const int r = currentRow();
    return r >= 0 && r < m_texts.size() ? m_texts[r] : QString();
}

int TPopupDataGridEh::FittedWidth() const
{
    int w = 4 + frameWidth() * 2;
    // The stretched last column reports the room it was given, so its need is measured from
    // contents and title. With a frame of 1, a first column of 80 and a last one needing 120, the
    // result is 4 + 2 + 80 + 120 = 206.
    for (int c = 0; c < columnCount(); ++c)
        w += c == columnCount() - 1 ? std::max(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c)) // stretched
                                    : columnWidth(c);
    return w;
}

void TPopupDataGridEh::SendKey(int qtKey, Qt::KeyboardModifiers mods) { Send(this, qtKey, mods); }

void TPopupDataGridEh::mouseReleaseEvent(QMouseEvent *e)
{
    QTableWidget::mouseReleaseEvent(e);
    // A scroll area receives mouse positions relative to its viewport, hence the test against the
    // viewport's rectangle.
    if (e->button() == Qt::LeftButton && OnCloseUp)
        OnCloseUp(viewport()->rect().contains(e->position().toPoint()));
}

void TPopupDataGridEh::resizeEvent(QResizeEvent *e)
{
    QTableWidget::resizeEvent(e);
    if (isVisible() && e->oldSize().isValid() && e->oldSize() != e->size())
        SizeGripResized = true;
}

TPopupMonthCalendarEh::TPopupMonthCalendarEh(QWidget *parent) : QCalendarWidget(parent)
{
    MakePopupWindow(this);
    // Qt emits activated on Enter or a double-click, not on a single click that just moves the
    // selection.
    connect(this, &QCalendarWidget::activated, this, [this] {
        if (OnCloseUp)
            OnCloseUp(true);
    });
}

TPopupCalculatorEh::TPopupCalculatorEh(QWidget *parent) : QLineEdit(parent)
{
    MakePopupWindow(this);
    setAlignment(Qt::AlignRight);
}

QVariant TPopupCalculatorEh::Value() const
{
    double v = 0;
    // Blank text counts as 0, whereas text that cannot be parsed gives an invalid QVariant.
    if (text().trimmed().isEmpty())
        return 0.0;
    return EvaluateCalculatorText(text(), v) ? QVariant(v) : QVariant();
}

void TPopupCalculatorEh::SetValue(double v) { setText(FloatToStr(v, QLatin1Char('.'))); }

void TPopupCalculatorEh::SendChar(QChar c)
{
    // Character 8 is backspace; it has to act on the text instead of being inserted into it.
    if (c == QChar(8)) {
        backspace();
        return;
    }
    insert(QString(c));
}

namespace {
// Precedence comes from the call order: Sum asks Product for its terms, Product asks Primary for
// its factors, and Primary returns to Sum inside parentheses. In 1+2*3 Sum holds 1, Product
// returns 6 and the result is 7. An error clears ok, which is not set again, so the number
// returned then means nothing.
struct TCalcParser {
    QString s;
    int i = 0;
    bool ok = true;
    void Skip()
    {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    double Primary()
    {
        Skip();
        if (i < s.size() && s[i] == QLatin1Char('(')) {
            ++i;
            const double v = Sum();
            Skip();
            if (i < s.size() && s[i] == QLatin1Char(')'))
                ++i;
            else
                ok = false;
            return v;
        }
        // A sign applies to the next primary and may repeat: 2*-3 gives -6 and --3 gives 3.
        if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
            const bool neg = s[i++] == QLatin1Char('-');
            const double v = Primary();
            return neg ? -v : v;
        }
        // The whole run of digits and separators is taken and then converted, so 1,5 reads as 1.5
        // while 1.2.3 fails. An empty run, as after the plus in "2+", fails too.
        const int start = i;
        while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('.') || s[i] == QLatin1Char(',')))
            ++i;
        bool good = false;
        const double v = s.mid(start, i - start).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&good);
        if (!good)
            ok = false;
        return v;
    }
    double Product()
    {
        double v = Primary();
        for (;;) {
            Skip();
            if (i >= s.size() || (s[i] != QLatin1Char('*') && s[i] != QLatin1Char('/')))
                return v;
            const QChar op = s[i++];
            const double r = Primary();
            if (op == QLatin1Char('/')) {
                // Division by zero is an error here and not an infinity.
                if (r == 0) {
                    ok = false;
                    return 0;
                }
                v /= r;
            } else {
                v *= r;
            }
        }
    }
    double Sum()
    {
        double v = Product();
        for (;;) {
            Skip();
            if (i >= s.size() || (s[i] != QLatin1Char('+') && s[i] != QLatin1Char('-')))
                return v;
            const QChar op = s[i++];
            const double r = Product();
            // Adding up as it goes makes the operators group from the left: 10-4-3 gives 3, not 9.
            v = op == QLatin1Char('+') ? v + r : v - r;
        }
    }
};
} // namespace

bool EvaluateCalculatorText(const QString &text, double &value)
{
    TCalcParser p{text};
    value = p.Sum();
    p.Skip();
    // The whole text must be used up: "2 3" stops after the 2 and is refused. value is written
    // even then, so check the result first.
    return p.ok && p.i == p.s.size();
}

} // namespace kv
