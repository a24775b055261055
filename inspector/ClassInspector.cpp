#include "inspector/ClassInspector.h"
#include "components/SplitPanels.h"

#include "components/BaseForms.h"
#include "foundation/Save.h"
#include "inspector/GenericEditors.h"
#include "inspector/StoredValues.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

TItemTranslateHook &ItemTranslateHook()
{
    static TItemTranslateHook hook;
    return hook;
}
TItemCommentHook &ItemCommentHook()
{
    static TItemCommentHook hook;
    return hook;
}
TDrawPropertyHook &DrawPropertyHook()
{
    static TDrawPropertyHook hook;
    return hook;
}

namespace {
int DpiShift(const QWidget *w) { return w->logicalDpiX() >= 97 ? 2 : 0; }

// The widths of bold row names, kept per font: every inspector shows the same few hundred names. Should a
// font's table ever hold 20,000 of them, it is emptied and filled again.
int BoldNameWidth(const QFont &bold, const QString &name)
{
    static QHash<QFont, QHash<QString, int>> widths;
    QHash<QString, int> &ofFont = widths[bold];
    if (auto it = ofFont.constFind(name); it != ofFont.cend())
        return *it;
    if (ofFont.size() > 20000)
        ofFont.clear();
    return *ofFont.insert(name, QFontMetrics(bold).horizontalAdvance(name));
}

QString InstanceClass(const TMPropertyEditor *editor)
{
    return editor && editor->GetInstance() ? ClassName(editor->GetInstance()) : QString();
}

// The list button's triangle and the dialog button's three dots.
QIcon Glyph(bool dialog)
{
    QPixmap pm(8, 8);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (dialog) {
        for (int x : {0, 3, 6})
            p.drawRect(x, 3, 2, 2);
    } else {
        p.drawPolygon(QPolygon({QPoint(0, 2), QPoint(3, 5), QPoint(6, 2)}));
    }
    return QIcon(pm);
}
} // namespace

// The surface the rows are drawn on.
class TInspectorPaintBox : public QWidget {
public:
    explicit TInspectorPaintBox(TClassInspector *inspector, QWidget *parent) : QWidget(parent), m_inspector(inspector)
    {
        setObjectName(QStringLiteral("PB"));
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        if (m_inspector->m_noPaint)
            return;
        QPainter p(this);
        m_inspector->PaintRows(p, e->rect());
    }
    void mousePressEvent(QMouseEvent *e) override { SafeCall([&] { m_inspector->PBMouseDown(e); }); }
    void mouseMoveEvent(QMouseEvent *e) override { SafeCall([&] { m_inspector->PBMouseMove(e); }); }
    void mouseReleaseEvent(QMouseEvent *e) override { SafeCall([&] { m_inspector->PBMouseUp(e); }); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { SafeCall([&] { m_inspector->PBDblClick(e); }); }
    void leaveEvent(QEvent *) override { QToolTip::hideText(); }

private:
    TClassInspector *m_inspector;
};

// ---- the drop-down list -------------------------------------------------------------------------------

namespace {
class TListDelegate : public QStyledItemDelegate {
public:
    TListDelegate(TListBoxForm *form) : QStyledItemDelegate(form), m_form(form) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TMPropertyEditor *editor = m_form->Item ? m_form->Item->Editor.get() : nullptr;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        if (editor) {
            try {
                editor->DrawListItem(*painter, index.data().toString(), option.rect, selected);
            } catch (...) {
                // a list entry that cannot be drawn stays blank; the pick itself reports errors
            }
        }
        painter->restore();
    }

private:
    TListBoxForm *m_form;
};
} // namespace

TListBoxForm::TListBoxForm(TClassInspector *inspector)
    : QFrame(inspector, Qt::Popup), m_full(std::make_unique<TStringList>()), m_inspector(inspector)
{
    setObjectName(QStringLiteral("ListBoxForm"));
    setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setFrameShape(QFrame::NoFrame);
    ListBox->setFocusPolicy(Qt::StrongFocus);
    ListBox->setItemDelegate(new TListDelegate(this));
    ListBox->installEventFilter(this);
    layout->addWidget(ListBox);
    connect(ListBox, &QListWidget::itemClicked, this, [this] {
        if (OnPick)
            OnPick();
    });
}

TListBoxForm::~TListBoxForm() = default;

void TListBoxForm::ShowList(TMPropertyItem *item, QWidget *anchor, int offset, int columnWidth, int maxRows)
{
    Item = item;
    TMPropertyEditor *editor = item->Editor.get();
    editor->GetValues();
    m_full->Clear();
    ListBox->clear();
    for (int i = 0; i < editor->Values->Count(); ++i) {
        m_full->AddObject(editor->Values->Get(i), editor->Values->Objects(i));
        ListBox->addItem(editor->Values->Get(i));
    }
    if (m_full->Count() == 0)
        return;
    const int rowHeight = m_inspector->GetRowHeight(m_inspector->ItemIndex());
    for (int i = 0; i < ListBox->count(); ++i)
        ListBox->item(i)->setSizeHint(QSize(0, rowHeight));
    delete SearchEdit;
    SearchEdit = nullptr;
    if (m_full->Count() > 20) {
        SearchEdit = new QLineEdit(this);
        SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
        SearchEdit->installEventFilter(this);
        static_cast<QVBoxLayout *>(layout())->addWidget(SearchEdit);
        connect(SearchEdit, &QLineEdit::textChanged, this, &TListBoxForm::SearchEditChange);
    }
    const QString current = editor->GetValue();
    const QList<QListWidgetItem *> found = ListBox->findItems(current, Qt::MatchExactly);
    if (!found.isEmpty())
        ListBox->setCurrentItem(found.first());
    const QFontMetrics fm(ListBox->font());
    int width = 0;
    for (int i = 0; i < m_full->Count(); ++i)
        width = std::max(width, fm.horizontalAdvance(m_full->Get(i)));
    width = std::min(width, 450) + 8 + 16;
    if (editor->GetAttributes() & eaOwnerDraw)
        width += editor->GetIndent();
    const int rows = std::min(m_full->Count(), maxRows);
    if (m_full->Count() > maxRows)
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int fullHeight = rowHeight * rows + 2 + (SearchEdit ? SearchEdit->sizeHint().height() : 0);
    int height = fullHeight;
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    const QRect screen = anchor->screen() ? anchor->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    if (at.y() + height > screen.bottom()) {
        height = screen.bottom() - at.y() - 20;
        if (fullHeight > 100 && height < 100) {
            height = fullHeight;
            at.ry() -= anchor->height() + fullHeight;
        }
    }
    int left;
    if (width < columnWidth) {
        width = columnWidth + 1;
        left = at.x() - offset - 3;
    } else {
        left = at.x() - offset + columnWidth - width - 2;
    }
    if (left < 0)
        left = 10;
    setGeometry(left, at.y(), width, height);
    show();
    if (SearchEdit)
        SearchEdit->setFocus();
    else
        ListBox->setFocus();
}

QString TListBoxForm::GetSelectedText() const
{
    QListWidgetItem *item = ListBox->currentItem();
    return item ? item->text() : QString();
}

void TListBoxForm::SearchEditChange(const QString &text)
{
    ListBox->clear();
    const int rowHeight = ListBox->count() ? ListBox->item(0)->sizeHint().height() : m_inspector->DefaultRowHeight();
    const QString none = QStringLiteral("(None)");
    if (m_full->IndexOf(none) >= 0)
        ListBox->addItem(none);
    const QString wanted = text.toUpper();
    for (int i = 0; i < m_full->Count(); ++i) {
        const QString entry = m_full->Get(i);
        if (entry != none && entry.toUpper().contains(wanted))
            ListBox->addItem(entry);
    }
    for (int i = 0; i < ListBox->count(); ++i)
        ListBox->item(i)->setSizeHint(QSize(0, std::max(rowHeight, m_inspector->DefaultRowHeight())));
    if (ListBox->count())
        ListBox->setCurrentRow(0);
}

bool TListBoxForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (ListBox->currentItem() && OnPick)
                OnPick();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            return true;
        }
        if (watched == SearchEdit && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            QApplication::sendEvent(ListBox, event);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TListBoxForm::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (OnDeactivate)
        OnDeactivate();
}

// ---- the inspector ------------------------------------------------------------------------------------

TClassInspector::TClassInspector(TComponent *owner)
    : TControlT<QWidget>(owner), m_readOnly(std::make_unique<TStringList>()), m_saveType(DefaultSaveType())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box = new QScrollArea(this);
    m_box->setObjectName(QStringLiteral("Box"));
    m_box->setFrameShape(QFrame::NoFrame);
    m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_box->setWidgetResizable(false);
    m_box->viewport()->setAutoFillBackground(true);
    QPalette pal = m_box->viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_box->viewport()->setPalette(pal);
    layout->addWidget(m_box);
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("Panel"));
    m_box->setWidget(m_panel);
    m_pb = new TInspectorPaintBox(this, m_panel);
    m_memo = new QPlainTextEdit(m_panel);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setFrameShape(QFrame::NoFrame);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_memo->document()->setDocumentMargin(1);
    m_memo->setTabChangesFocus(true);
    m_memo->hide();
    m_memo->installEventFilter(this);
    m_memo->viewport()->installEventFilter(this);
    m_memo->viewport()->setMouseTracking(true); // the tip of a value it cuts
    m_editPanel = new QWidget(m_panel);
    m_editPanel->setObjectName(QStringLiteral("EditPanel"));
    m_editPanel->resize(0, 0);
    m_editPanel->hide();
    m_editBtn = new QToolButton(m_editPanel);
    m_editBtn->setObjectName(QStringLiteral("EditBtn"));
    m_editBtn->setAutoRaise(true);
    m_editBtn->setFocusPolicy(Qt::NoFocus);
    m_editBtn->installEventFilter(this);
    connect(m_editBtn, &QToolButton::clicked, this, [this] {
        SafeCall([this] {
            if (GetType(m_itemIndex) & eaDialog)
                EditBtnClick();
            else
                ComboBtnClick();
        });
    });
    m_box->viewport()->installEventFilter(this);
    m_box->verticalScrollBar()->setSingleStep(1);

    m_defaultRowHeight = QFontMetrics(font()).height() + 3;
    m_box->verticalScrollBar()->setSingleStep(m_defaultRowHeight);
    // no position of its own yet: as wide as the names need, inside whatever width the inspector gets
    m_splitter = 0;
    setContextMenuPolicy(Qt::DefaultContextMenu);
    RegisterStandardEditors();
}

TClassInspector::~TClassInspector()
{
    delete m_listForm;
    m_listForm = nullptr;
}

void TClassInspector::SetColorReadOnly(TColor v)
{
    m_colorReadOnly = v;
    m_pb->update();
}

void TClassInspector::SetControl(QObject *control)
{
    if (m_control == control)
        return;
    m_control = control;
    Load(control);
}

void TClassInspector::SetParent(TWinControl *parent)
{
    TControlT<QWidget>::SetParent(parent);
    if (parent)
        m_saveKey = GetSaveKey(this);
}

std::unique_ptr<TSave> TClassInspector::OpenSettings() const
{
    if (m_saveType == stNone || !m_saveIni)
        return nullptr;
    const QString key = m_saveKey.isEmpty() ? GetSaveKey(const_cast<TClassInspector *>(this)) : m_saveKey;
    return std::make_unique<TSave>(const_cast<TClassInspector *>(this), m_saveType, key);
}

void TClassInspector::Load()
{
    if (auto save = OpenSettings())
        SetSplitterPos(save->ReadWithin(QStringLiteral("SplitterPos"), m_splitter, 0, Screen()->Width()));
}

void TClassInspector::BeforeDestruction()
{
    if (auto save = OpenSettings())
        save->WriteInteger(QStringLiteral("SplitterPos"), m_splitter);
    TControlT<QWidget>::BeforeDestruction();
}

int TClassInspector::SplitterPos() const
{
    // the wanted position (a drag, a remembered one) kept inside what is seen now: names and values
    // both keep room however narrow the inspector is placed or sized
    const int width = m_pb->width();
    if (width <= 0)
        return std::max(m_splitter, 0);
    const int most = std::max(width - std::max(width / 3, 60), width / 2);
    const int least = std::min(30, most);
    if (m_splitter > 0 || m_namesWidth <= 0)
        return std::clamp(m_splitter > 0 ? m_splitter : width / 2, least, most);
    // as wide as the longest name, the names giving way to the class a nested object shows (the program's own
    // word, never a tip's): a name wraps, that value cannot. So too for any value that then stands whole; one
    // too long for that shows in a tip and takes nothing from the names
    int values = m_ownValuesWidth;
    for (const int need : m_valueNeeds)
        if (width - need >= m_wordsWidth)
            values = std::max(values, need);
    const int names = std::min(m_namesWidth, width - values);
    // never narrower than the longest word of a name: a word does not wrap
    return std::clamp(std::max(names, m_wordsWidth), least, most);
}

void TClassInspector::SetSplitterPos(int x)
{
    m_splitter = x;
    ResizeStep();
}

void TClassInspector::Load(QObject *object, const QString &shown, const QString &hidden)
{
    std::vector<TListObjects> objects;
    if (object)
        objects.push_back({object, shown, hidden});
    Load(objects);
}

void TClassInspector::Load(const std::vector<TListObjects> &objects)
{
    // what was typed and not yet taken goes to the objects being left
    CommitEdit();
    ++m_loads;
    if (m_listForm)
        m_listForm->hide();
    m_memoItem = nullptr;
    m_list.reset();
    m_rows.clear();
    m_lastObject = nullptr;
    m_objects.clear();
    m_goneList.reset();
    for (const QMetaObject::Connection &c : m_watched)
        disconnect(c);
    m_watched.clear();
    for (const TListObjects &o : objects) {
        m_objects.emplace_back(o.Object);
        if (o.Object)
            m_watched.push_back(connect(o.Object, &QObject::destroyed, this, [this] { ObjectGone(); }));
    }
    m_shownErrors.clear();
    if (!objects.empty()) {
        m_list = CreatePropertyList(objects);
        m_lastObject = objects.back().Object;
        if (auto save = OpenSettings()) {
            LoadExpand(m_list.get(), *save);
            LoadHeight(m_list.get(), *save);
        }
    }
    m_itemIndex = -1;
    DoPropReadOnly();
    BuildRows();
    ResizeStep();
    if (Count() > 0) {
        int found = 0;
        for (int i = 0; i < Count(); ++i)
            if (GetName(i) == m_selectedName) {
                found = i;
                break;
            }
        const QString keep = m_selectedName;
        SetItemIndex(found);
        if (GetName(found) != keep)
            m_selectedName = keep;
    } else {
        m_memo->hide();
        m_editPanel->hide();
    }
}

std::unique_ptr<TMPropertyList> TClassInspector::CreatePropertyList(const std::vector<TListObjects> &objects) const
{
    return CommonPropertyList(objects, m_task);
}

QString TClassInspector::ObjectName() const { return m_lastObject ? kv::ClassName(m_lastObject.data()) : QString(); }

void TClassInspector::BuildRows()
{
    m_rows.clear();
    if (m_list) {
        std::function<void(TMPropertyList *, int)> walk = [&](TMPropertyList *list, int depth) {
            for (const auto &item : list->Items) {
                m_rows.push_back({item.get(), depth});
                if (item->SubList && item->Expanded)
                    walk(item->SubList.get(), depth + 1);
            }
        };
        walk(m_list.get(), 0);
    }
    // what the longest name takes at its level: the splitter's place until the user gives it one
    m_namesWidth = 0;
    m_cutNames.clear();
    for (int i = 0; i < Count(); ++i)
        m_namesWidth = std::max(m_namesWidth, NameColumnWidth(ShownName(i), GetOffset(i)));
    m_ownValuesWidth = 0;
    m_wordsWidth = 0;
    const QFontMetrics fm(font());
    for (int i = 0; i < Count(); ++i) {
        const QFontMetrics nameFm(NameFont(i));
        int word = 0;
        for (const QString &w : ShownName(i).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            word = std::max(word, nameFm.horizontalAdvance(w));
        m_wordsWidth = std::max(m_wordsWidth, NameAside(i) + word + 1);
    }
    static const QRegularExpression nestedClass(QStringLiteral("^\\(T\\w+\\)$"));
    for (int i = 0; i < Count(); ++i)
        if (const QString value = SafeDisplayText(EditorOf(i)); (GetType(i) & eaSubProperties) && nestedClass.match(value).hasMatch())
            m_ownValuesWidth = std::max(m_ownValuesWidth, fm.horizontalAdvance(value) + EditOffset(i) + 18);
    // each value whole in its column: the lines its row has height for, after its picture, or in the editor with
    // its frame, margins and button
    m_valueNeeds.clear();
    const int editor = 2 + 2 * m_memo->frameWidth() + 2 * int(m_memo->document()->documentMargin()) + 1;
    for (int i = 0; i < Count(); ++i) {
        const int h = MeasureRowHeight(i);
        const TEditorAttributes a = GetType(i);
        const int picture = (a & eaOwnerDraw) ? std::max(h, EditOffset(i)) + 2 : 0;
        const int button = (a & (eaDialog | eaValueList)) && !IsPropReadOnly(GetItem(i)) ? 13 : 0;
        int widest = 0;
        for (const QString &line : SafeDisplayText(EditorOf(i)).split(QLatin1Char('\n')).mid(0, std::max(1, h / fm.height())))
            widest = std::max(widest, fm.horizontalAdvance(line));
        m_valueNeeds.push_back(widest + std::max(picture, EditOffset(i) + editor + button));
    }
    // a name longer than its column goes on below: its row grows rather than cut it
    m_measuredSplit = SplitterPos();
    m_tops.assign(m_rows.size() + 1, 0);
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_tops[i + 1] = m_tops[i] + std::max(MeasureRowHeight(int(i)), NameHeight(int(i)));
}

int TClassInspector::NameRoom(int index) { return GetItem(index) ? SplitterPos() - NameAside(index) : 0; }

int TClassInspector::NameAside(int index)
{
    TMPropertyItem *item = GetItem(index);
    if (!item)
        return 0;
    // as the row draws it: its indent, the box of a row with nested rows, the comment's mark at the cell's right
    const int d = DpiShift(this);
    return GetOffset(index) * (d + 12) + d + 13 + (item->SubList ? d : 0) + (GetComment(item).isEmpty() ? 0 : 16);
}

QFont TClassInspector::NameFont(int index)
{
    // the font the owner's hook draws the name in (some are bold)
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter p(&scratch);
    p.setFont(font());
    if (TMPropertyEditor *e = EditorOf(index))
        DoDrawProperty(InstanceClass(e), e->GetName(), p);
    return p.font();
}

int TClassInspector::NameHeight(int index)
{
    const QString name = ShownName(index);
    const int room = NameRoom(index);
    const QFontMetrics fm(NameFont(index));
    if (room <= 0)
        return 0;
    // measured as the row draws it
    const QRect wrapped = fm.boundingRect(QRect(0, 0, room, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);
    return wrapped.height() + m_defaultRowHeight - QFontMetrics(font()).height();
}

int TClassInspector::NameColumnWidth(const QString &name, int depth) const
{
    QFont bold = font();
    bold.setBold(true);
    const int d = DpiShift(this);
    return depth * (d + 12) + 2 * d + 32 + BoldNameWidth(bold, name);
}

int TClassInspector::WidthForNames(int namesWidth) const
{
    // the values keep at least a third of the rows' width (SplitterPos) and room for a set or a class name
    const int values = std::max({namesWidth / 2 + 2, QFontMetrics(font()).averageCharWidth() * 22, 60});
    return namesWidth + values + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_box) +
           2 * m_box->frameWidth();
}

int TClassInspector::WidthForNamesAndValues(int most) const
{
    const QFontMetrics fm(font());
    const int editorExtras = 2 * (DpiShift(this) + 16) + 8; // picture, drop button, margins
    const int names = WantedWidth();
    const int chrome = m_namesWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_box) + 2 * m_box->frameWidth();
    int values = 0;
    // each line the row has height for; one wider than the most shows in a tip
    for (int i = 0; i < Count(); ++i) {
        const QStringList lines = GetValue(i).split(QLatin1Char('\n')).mid(0, std::max(1, GetRowHeight(i) / fm.height()));
        for (const QString &line : lines)
            if (const int need = fm.horizontalAdvance(line) + editorExtras; chrome + need <= most)
                values = std::max(values, need);
    }
    return std::max(names, chrome + values);
}

void FitInspectorPane(TClassInspector *inspector, TControl *pane, TControl *dialog)
{
    const bool shown = dialog->Widget() && dialog->Widget()->isVisible();
    // at the opening a pane the user sized stands as it was left: its bar is where the last opening had it
    if (auto *kept = dynamic_cast<TMNetScapePanel *>(pane); !shown && kept && kept->SizeRemembered())
        return;
    const int extra = inspector->WidthForNamesAndValues() - inspector->Width();
    if (extra <= 0)
        return;
    // before it is shown the dialog grows as far as the screen allows; once shown it keeps its size and place
    // (its OK button stays under the pointer). The rest the pane takes from its neighbours, which keep a third.
    QScreen *screen = QGuiApplication::primaryScreen();
    const int room = shown ? 0 : screen ? std::max(screen->availableGeometry().width() - dialog->Width(), 0) : extra;
    const int grow = std::min(extra, room);
    dialog->SetWidth(dialog->Width() + grow);
    const int others = dialog->Width() - pane->Width();
    const int taken = std::clamp(extra - grow, 0, std::max(others - dialog->Width() / 3, 0));
    pane->SetWidth(pane->Width() + grow + taken);
}

void TClassInspector::RefitRows()
{
    const std::vector<int> before = m_tops;
    BuildRows();
    if (m_tops != before)
        ResizeStep();
}

TMPropertyItem *TClassInspector::GetItem(int index) const
{
    return index >= 0 && index < Count() ? m_rows[size_t(index)].item : nullptr;
}

TMPropertyEditor *TClassInspector::EditorOf(int index) const
{
    TMPropertyItem *item = GetItem(index);
    return item ? item->Editor.get() : nullptr;
}

int TClassInspector::GetOffset(int index) const { return index >= 0 && index < Count() ? m_rows[size_t(index)].depth : 0; }
QString TClassInspector::GetName(int index) const
{
    TMPropertyEditor *e = EditorOf(index);
    return e ? e->GetName() : QString();
}
QString TClassInspector::ShownName(int index)
{
    TMPropertyEditor *e = EditorOf(index);
    if (!e)
        return QString();
    QString name = e->GetName();
    DoItemTranslate(InstanceClass(e), name);
    return name;
}
QString TClassInspector::GetValue(int index) const
{
    TMPropertyEditor *e = EditorOf(index);
    return e ? e->DisplayText() : QString();
}
TEditorAttributes TClassInspector::GetType(int index) const
{
    TMPropertyEditor *e = EditorOf(index);
    return e ? e->GetAttributes() : 0;
}

int TClassInspector::IndexOfPath(const QString &path) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_rows[size_t(i)].item->Editor->Path == path)
            return i;
    return -1;
}

QString TClassInspector::GetComment(TMPropertyItem *item)
{
    QString comment;
    if (ItemCommentHook() && item && item->Editor)
        ItemCommentHook()(this, InstanceClass(item->Editor.get()), item->Editor->GetName(), comment);
    return comment;
}

bool TClassInspector::IsPropReadOnly(const TMPropertyItem *item) const
{
    for (const TMPropertyItem *row = item; row; row = row->Owner ? row->Owner->OwnerItem : nullptr)
        if (row->Editor && m_readOnly->IndexOf(row->Editor->GetName()) >= 0)
            return true;
    return false;
}

void TClassInspector::SetItemIndex(int index)
{
    m_memo->setVisible(Count() > 0);
    if (Count() == 0)
        return;
    SaveValue();
    m_itemIndex = index;
    if (index != -1 && GetItem(index))
        m_selectedName = GetName(index);
    ResizeStep();
}

bool TClassInspector::SetValue(int index, const QString &text)
{
    TMPropertyEditor *editor = EditorOf(index);
    if (!editor)
        return false;
    try {
        editor->SetValue(text);
        for (qsizetype i = 0; i < editor->Instances.size(); ++i)
            ForgetUnfitStoredText(editor->Instances[i], editor->PropInfos[i].Name());
        const quint64 loads = m_loads;
        DoPropReadOnly();
        DoModify();
        if (m_loads != loads)
            return true; // the owner loaded other rows: the editor is gone
    } catch (...) {
        ShowErrorOnce(std::current_exception());
        m_pb->update();
        return false;
    }
    if (index == m_itemIndex)
        ShowInMemo(editor, m_memo->width(), m_memo->height() + 2);
    RefitRows();
    m_pb->update();
    return true;
}

void TClassInspector::ObjectGone()
{
    for (const QMetaObject::Connection &c : m_watched)
        disconnect(c);
    m_watched.clear();
    ++m_loads;
    if (m_listForm)
        m_listForm->hide();
    m_memoItem = nullptr;
    m_memo->document()->setModified(false);
    m_goneList = std::move(m_list);
    m_lastObject = nullptr;
    m_objects.clear();
    m_itemIndex = -1;
    BuildRows();
    ResizeStep();
    m_memo->hide();
    m_editPanel->hide();
    m_pb->update();
}

bool TClassInspector::ObjectsAlive() const
{
    return std::all_of(m_objects.begin(), m_objects.end(), [](const QPointer<QObject> &o) { return !o.isNull(); });
}

bool TClassInspector::SaveValue()
{
    if (!GetItem(m_itemIndex) || !m_memo->document()->isModified())
        return true;
    // objects their owner has already freed take nothing
    if (!ObjectsAlive()) {
        m_memo->document()->setModified(false);
        return true;
    }
    const QString text = m_memo->toPlainText();
    // taken once: a reload from the change notice finds nothing left to take
    m_memo->document()->setModified(false);
    if (SetValue(m_itemIndex, text))
        return true;
    m_memo->document()->setModified(true);
    return false;
}

bool TClassInspector::CommitEdit()
{
    if (SaveValue())
        return true;
    ShowInMemo(EditorOf(m_itemIndex), m_memo->width(), m_memo->height() + 2);
    m_memo->selectAll();
    m_pb->update();
    return false;
}

void TClassInspector::Refresh()
{
    BuildRows();
    ResizeStep();
}

void TClassInspector::ShowErrorOnce(std::exception_ptr e)
{
    // an editor's failure is shown once, and never from inside a paint
    QString text;
    try {
        std::rethrow_exception(e);
    } catch (const EAbort &) {
        return;
    } catch (const std::exception &ex) {
        text = QString::fromUtf8(ex.what());
    } catch (...) {
        text = QStringLiteral("Неизвестная ошибка редактора свойства");
    }
    m_pendingErrors << text;
    QTimer::singleShot(0, this, [this] {
        const QStringList errors = std::exchange(m_pendingErrors, {});
        QSet<QString> shown;
        for (const QString &t : errors)
            if (!shown.contains(t)) {
                shown.insert(t);
                HandleException(std::make_exception_ptr(Exception(t)));
            }
    });
}

QString TClassInspector::SafeDisplayText(TMPropertyEditor *editor)
{
    try {
        return editor->DisplayText();
    } catch (...) {
        QString key = editor->Path;
        if (!m_shownErrors.contains(key)) {
            m_shownErrors.insert(key);
            ShowErrorOnce(std::current_exception());
        }
        return QString();
    }
}

void TClassInspector::ShowInMemo(TMPropertyEditor *editor, int width, int height)
{
    QString text = SafeDisplayText(editor);
    m_memoWhole.clear();
    // a value one cannot type into is read, not scrolled: cut by the editor, its lines end in "…" and the
    // pointer resting on it shows it whole, as the rows not selected do
    if (m_memo->isReadOnly()) {
        const QFontMetrics fm(m_memo->font());
        const int margins = 2 * (m_memo->frameWidth() + int(m_memo->document()->documentMargin())) + 2;
        const int room = width - margins;
        QStringList lines = text.split(QLatin1Char('\n'));
        bool cut = int(lines.size()) > std::max(1, (height - margins) / std::max(1, fm.lineSpacing()));
        for (QString &line : lines)
            if (fm.horizontalAdvance(line) > room) {
                line = fm.elidedText(line, Qt::ElideRight, std::max(room, 0));
                cut = true;
            }
        if (cut) {
            m_memoWhole = text;
            text = lines.join(QLatin1Char('\n'));
        }
    }
    m_memo->setPlainText(text);
    m_memo->document()->setModified(false);
    m_memoOriginal = m_memo->toPlainText();
}

void TClassInspector::SetExpanded(int index, bool expanded)
{
    TMPropertyItem *item = GetItem(index);
    if (!item || !item->SubList || item->Expanded == expanded)
        return;
    item->Expanded = expanded;
    StoreExpand(item);
    BuildRows();
    ResizeStep();
    if (OnExpand)
        OnExpand(this);
}

void TClassInspector::ToggleExpanded(int index)
{
    TMPropertyItem *item = GetItem(index);
    if (item && item->SubList)
        SetExpanded(index, !item->Expanded);
}

// ---- settings -----------------------------------------------------------------------------------------

QString TClassInspector::SettingsKey(const TMPropertyItem *item, const char *what) const
{
    // by the property's path: rows of different levels never share a key
    return QStringLiteral("%1_%2_%3").arg(ObjectName(), item->Editor->Path, QLatin1String(what));
}

void TClassInspector::LoadExpand(TMPropertyList *list, TSave &save)
{
    if (ObjectName().isEmpty())
        return;
    for (const auto &item : list->Items)
        if (item->SubList) {
            item->Expanded = save.ReadBool(SettingsKey(item.get(), "Expand"), false);
            LoadExpand(item->SubList.get(), save);
        }
}

void TClassInspector::LoadHeight(TMPropertyList *list, TSave &save)
{
    if (ObjectName().isEmpty())
        return;
    for (const auto &item : list->Items) {
        if (item->Editor->GetAttributes() & eaResizableRow)
            item->Height = save.ReadWithin(SettingsKey(item.get(), "Height"), item->Height, 0, Screen()->Height());
        if (item->SubList)
            LoadHeight(item->SubList.get(), save);
    }
}

void TClassInspector::StoreExpand(const TMPropertyItem *item)
{
    if (ObjectName().isEmpty())
        return;
    if (auto save = OpenSettings())
        save->WriteBool(SettingsKey(item, "Expand"), item->Expanded);
}

void TClassInspector::StoreHeight(const TMPropertyItem *item)
{
    if (ObjectName().isEmpty())
        return;
    if (auto save = OpenSettings())
        save->WriteInteger(SettingsKey(item, "Height"), item->Height);
}

// ---- geometry -----------------------------------------------------------------------------------------

int TClassInspector::GetRowHeight(int index) const
{
    // as the rows were laid out (a value's lines count once per layout)
    if (index >= 0 && size_t(index) + 1 < m_tops.size())
        return m_tops[size_t(index) + 1] - m_tops[size_t(index)];
    return MeasureRowHeight(index);
}

int TClassInspector::MeasureRowHeight(int index) const
{
    TMPropertyItem *item = GetItem(index);
    if (!item)
        return 0;
    const TEditorAttributes a = item->Editor->GetAttributes();
    if (a & eaResizableRow) {
        if (item->Height > 0)
            return item->Height;
        // until the user sizes it, the row is as tall as its value's lines, four at most
        QString text;
        try {
            text = item->Editor->DisplayText();
        } catch (...) {
        }
        const int lines = std::min(int(text.count(QLatin1Char('\n'))) + 1, 4);
        return lines == 1 ? m_defaultRowHeight : lines * QFontMetrics(font()).height() + 12;
    }
    if (!(a & eaOwnerDraw))
        return m_defaultRowHeight;
    TCustomImageList *images = item->Editor->GetImages();
    return images ? std::max(images->Width(), 16) : m_defaultRowHeight;
}

int TClassInspector::GetHeightOnIndex(int n) const
{
    if (n <= 0 || m_tops.empty())
        return 0;
    return m_tops[size_t(std::min(n, Count()))];
}

int TClassInspector::GetIndexOnHeight(int y) const
{
    // the first row whose bottom (counted from 3) lies below y
    const auto it = std::upper_bound(m_tops.begin() + 1, m_tops.end(), y - 3);
    const int i = int(it - m_tops.begin()) - 1;
    return i < Count() ? i : Count();
}

int TClassInspector::EditOffset(int index) const
{
    TMPropertyEditor *e = EditorOf(index);
    if (!e || !(e->GetAttributes() & eaOwnerDraw))
        return 0;
    if (e->ValueImages->Count() == 0)
        return 14;
    TCustomImageList *images = e->GetImages();
    return images ? images->Width() + 3 : 0;
}

void TClassInspector::SetRowHeight(int index, int height)
{
    TMPropertyItem *item = GetItem(index);
    if (!item || !(item->Editor->GetAttributes() & eaResizableRow))
        return;
    item->Height = std::max(height, m_defaultRowHeight);
    StoreHeight(item);
    BuildRows();
    ResizeStep();
}

void TClassInspector::ResizeStep()
{
    // the names' column follows the width: the rows' heights with it
    m_panel->resize(m_box->viewport()->width(), m_panel->height());
    m_pb->setGeometry(0, 0, m_panel->width(), m_panel->height());
    if (SplitterPos() != m_measuredSplit)
        BuildRows();
    m_panel->resize(m_box->viewport()->width(), GetHeightOnIndex(Count()) + 2);
    m_pb->setGeometry(0, 0, m_panel->width(), m_panel->height());
    AdjustControls();
}

void TClassInspector::AdjustControls()
{
    if (Count() == 0) {
        m_pb->update();
        return;
    }
    if (m_itemIndex < 0 || m_itemIndex >= Count()) {
        m_memo->hide();
        m_editPanel->hide();
        m_pb->update();
        return;
    }
    ++m_noPaint;
    TMPropertyItem *item = GetItem(m_itemIndex);
    TMPropertyEditor *editor = item->Editor.get();
    const TEditorAttributes a = editor->GetAttributes();
    const bool ro = IsPropReadOnly(item);
    const bool button = !ro && (a & (eaDialog | eaValueList));
    if (button)
        m_editBtn->setIcon(Glyph(a & eaDialog));
    m_memo->setReadOnly((a & eaReadOnlyText) || ro);
    QPalette pal = m_memo->palette();
    pal.setColor(QPalette::Base, ro ? ColorToQColor(m_colorReadOnly) : QColor(Qt::white));
    pal.setColor(QPalette::Text, editor->ShowsUnfit() ? QColor(Qt::red) : QColor(Qt::black));
    m_memo->setPalette(pal);
    int left = EditOffset(m_itemIndex) + SplitterPos() + 2;
    int width = m_pb->width() - left;
    const int top = GetHeightOnIndex(m_itemIndex);
    const int h = GetRowHeight(m_itemIndex);
    if (button) {
        m_editPanel->setGeometry(m_pb->width() - 13, top, 13, m_defaultRowHeight - 1);
        m_editBtn->setGeometry(0, 0, 13, m_defaultRowHeight - 1);
        width -= 13;
    }
    m_editPanel->setVisible(button);
    // a resize (a scroll bar coming, the window sized) keeps what is being typed into the same row
    const bool keep = m_memoItem == item && m_memo->document()->isModified();
    if (!keep) {
        ShowInMemo(editor, std::max(width, 0), h);
        m_memoItem = item;
    }
    m_memo->setGeometry(left, top + 1, std::max(width, 0), std::max(h - 2, 1));
    m_memo->show();
    m_memo->raise();
    m_editPanel->raise();
    if (!ro && !keep)
        m_memo->selectAll();
    m_box->ensureVisible(0, top + h / 2, 0, h / 2 + 1);
    --m_noPaint;
    m_pb->update();
}

// ---- painting -----------------------------------------------------------------------------------------

void TClassInspector::PaintRows(QPainter &p, const QRect &exposed)
{
    p.fillRect(exposed, Qt::white);
    if (m_noRows)
        return;
    p.setFont(font());
    const int first = std::max(0, GetIndexOnHeight(exposed.top()) - 1);
    for (int i = first; i < Count(); ++i) {
        if (GetHeightOnIndex(i) > exposed.bottom() + 1)
            break;
        DrawOneLine(p, i, i == m_itemIndex);
    }
}

void TClassInspector::DrawOneLine(QPainter &p, int i, bool selected)
{
    TMPropertyItem *item = GetItem(i);
    TMPropertyEditor *editor = item->Editor.get();
    const int top = GetHeightOnIndex(i), h = GetRowHeight(i), s = SplitterPos(), W = m_pb->width();
    const int d = DpiShift(this);
    const TEditorAttributes a = editor->GetAttributes();
    const QString propName = editor->GetName();
    QString name = ShownName(i);
    int nameIndent = d + 13;
    if (item->SubList) {
        nameIndent = d + 1;
        name.prepend(item->Expanded ? QLatin1Char('-') : QLatin1Char('+'));
    }
    editor->Indent = MeasureRowHeight(i); // a value after its picture or box, whatever lines the name takes
    const QRect nameCell(QPoint(0, top), QPoint(s - 1, top + h - 1));
    if (selected) {
        p.setPen(Qt::lightGray);
        p.drawLine(0, top - 1, W, top - 1);
        p.drawLine(0, top + h - 1, W, top + h - 1);
        p.fillRect(nameCell, QColor(0xC0, 0xC0, 0xC0));
        p.setPen(Qt::blue);
        p.drawLine(s - 1, top - 1, s - 1, top + h);
    } else {
        QPen pen(Qt::lightGray);
        pen.setStyle(i == Count() - 1 ? Qt::SolidLine : Qt::DotLine);
        p.setPen(pen);
        p.drawLine(0, top + h - 1, W, top + h - 1);
        p.setPen(Qt::blue);
        p.drawLine(s - 1, top, s - 1, top + h - 1);
    }
    // the grip of a row that holds several lines; a one-line row is sized by the same drag without it, one made tall
    // only by its wrapped name too
    if ((a & eaResizableRow) && MeasureRowHeight(i) > m_defaultRowHeight) {
        p.setPen(Qt::blue);
        p.drawLine(s / 2 - s / 4, top + h - 1, s / 2 + s / 4, top + h - 1);
    }
    const bool ro = IsPropReadOnly(item);
    if (ro)
        p.fillRect(QRect(QPoint(s, top), QPoint(W, top + h - 2)), ColorToQColor(m_colorReadOnly));
    DrawProperty(p, nameCell, i, name, nameIndent, d, propName);
    p.setPen(editor->ShowsUnfit() ? QColor(Qt::red) : QColor(0, 0, 0x80));
    const QRect valueRect(QPoint(s + 2, top + 1), QPoint(W, top + h - 2));
    try {
        if (a & eaOwnerDraw) {
            // a picture or a box as high as the row's own line, not as its wrapped name
            editor->DrawValue(p, QRect(valueRect.topLeft(), QSize(valueRect.width(), std::min(valueRect.height(), MeasureRowHeight(i) - 2))));
        } else if (!selected || ro) {
            const QString text = editor->DisplayText();
            const QStringList lines = text.split(QLatin1Char('\n'));
            const int lh = p.fontMetrics().height();
            int y = valueRect.top();
            for (const QString &line : lines) {
                if (y + lh > valueRect.bottom() + 2 && y != valueRect.top())
                    break;
                p.drawText(QRect(valueRect.left(), y, valueRect.width(), std::min(lh, valueRect.height())),
                           Qt::AlignLeft | Qt::AlignVCenter,
                           p.fontMetrics().elidedText(line, Qt::ElideRight, valueRect.width()));
                y += lh;
            }
        }
    } catch (...) {
        // shown once, after the paint
        if (!m_shownErrors.contains(editor->Path)) {
            m_shownErrors.insert(editor->Path);
            ShowErrorOnce(std::current_exception());
        }
    }
}

void TClassInspector::DrawProperty(QPainter &p, const QRect &rect, int index, const QString &nameIn, int nameIndent, int d,
                                   const QString &propName)
{
    QString name = nameIn;
    const int depth = GetOffset(index);
    int x = depth * (d + 12) + nameIndent;
    const int y = rect.top() + 1;
    p.setPen(Qt::blue);
    p.setBrush(Qt::white);
    const bool sub = nameIndent < 12;
    if (sub) {
        p.drawRect(QRect(QPoint(x + 1, y + d + 2), QPoint(x + 9, y + d + 10)));
        p.drawLine(x + 3, y + d + 6, x + 7, y + d + 6);
        if (name.startsWith(QLatin1Char('+')))
            p.drawLine(x + 5, y + d + 4, x + 5, y + d + 8);
        name.remove(0, 1);
        x += d + 12;
    } else if (depth > 0) {
        p.drawLine(x - 11, rect.top() + 3, x - 11, rect.bottom() - 3);
    }
    p.setBrush(Qt::NoBrush);
    p.save();
    p.setPen(sub ? Qt::blue : Qt::black);
    TMPropertyItem *item = GetItem(index);
    DoDrawProperty(InstanceClass(item->Editor.get()), propName, p);
    // the comment's mark keeps its place at the cell's right: the name stops before it; a name longer than its
    // room goes on in the lines below (the row was made as high), cut only when a word alone is wider
    const bool commented = !GetComment(item).isEmpty();
    const int room = std::max(rect.right() - (commented ? 16 : 0) - x + 1, 0);
    const QFontMetrics fm(p.font()); // as the row's height was measured
    const QRect wrapped = fm.boundingRect(QRect(0, 0, room, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);
    const bool whole = wrapped.width() <= room && wrapped.height() <= rect.bottom() - y + 1;
    const int textHeight = whole ? wrapped.height() : fm.height();
    int textTop = y;
    if (textHeight < rect.bottom() - y)
        textTop = y + (rect.bottom() - y - textHeight) / 2;
    const QRect r(QPoint(x, textTop), QPoint(x + room - 1, rect.bottom()));
    if (whole) {
        m_cutNames.remove(index);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);
    } else {
        m_cutNames.insert(index);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, fm.elidedText(name, Qt::ElideRight, room));
    }
    p.restore();
    if (commented) {
        p.setPen(Qt::blue);
        p.drawText(QRect(rect.right() - 15, y, 12, 12), Qt::AlignCenter, QStringLiteral("?"));
    }
}

// ---- mouse --------------------------------------------------------------------------------------------

void TClassInspector::PBMouseDown(QMouseEvent *e)
{
    m_toggledOnDown = false;
    m_dragRow = -1;
    if (Count() == 0)
        return;
    const int x = int(e->position().x()), y = int(e->position().y());
    if (m_pb->cursor().shape() == Qt::SplitHCursor) {
        m_drag = dsSplitter;
        return;
    }
    if (m_pb->cursor().shape() == Qt::SplitVCursor) {
        m_drag = dsHeight;
        m_dragRow = GetIndexOnHeight(y);
        return;
    }
    const int i = GetIndexOnHeight(y + 2);
    TMPropertyItem *item = GetItem(i);
    if (item && x > SplitterPos() && x < SplitterPos() + 15 && dynamic_cast<TMBooleanProperty *>(item->Editor.get())) {
        if (IsPropReadOnly(item))
            return;
        // the row being typed into is left first, as a click on any other row leaves it
        if (item != GetItem(m_itemIndex)) {
            const quint64 loads = m_loads;
            SaveValue();
            if (m_loads != loads)
                return; // the owner loaded other rows meanwhile
        }
        try {
            item->Editor->Edit();
            for (qsizetype k = 0; k < item->Editor->Instances.size(); ++k)
                ForgetUnfitStoredText(item->Editor->Instances[k], item->Editor->PropInfos[k].Name());
        } catch (...) {
            ShowErrorOnce(std::current_exception());
            return;
        }
        if (m_memo->isVisible() && m_itemIndex >= 0) {
            m_memo->setPlainText(SafeDisplayText(EditorOf(m_itemIndex)));
            m_memo->document()->setModified(false);
        }
        DoPropReadOnly();
        DoModify();
        m_pb->update();
        return;
    }
    if (i >= Count())
        return;
    SetItemIndex(i);
    m_memo->setFocus();
    m_lastClick.start();
    const int depth = GetOffset(i);
    if (item->SubList && x > depth * 12 && x < depth * 12 + 13 + DpiShift(this)) {
        ToggleExpanded(i);
        m_toggledOnDown = true;
    }
}

void TClassInspector::PBMouseUp(QMouseEvent *)
{
    if (m_drag == dsHeight && m_dragRow >= 0)
        if (TMPropertyItem *item = GetItem(m_dragRow))
            StoreHeight(item);
    m_drag = dsNone;
}

void TClassInspector::PBMouseMove(QMouseEvent *e)
{
    const int x = int(e->position().x()), y = int(e->position().y());
    const int s = SplitterPos();
    if (m_drag == dsSplitter) {
        if (x > 30 && x < m_pb->width() - 30)
            SetSplitterPos(x);
        return;
    }
    if (m_drag == dsHeight) {
        if (TMPropertyItem *item = GetItem(m_dragRow)) {
            const int h = std::max(y - GetHeightOnIndex(m_dragRow), m_defaultRowHeight);
            if (h < height()) {
                item->Height = h;
                BuildRows();
                ResizeStep();
            }
        }
        return;
    }
    const int i = GetIndexOnHeight(y + 2);
    TMPropertyItem *item = GetItem(i);
    if (!item) {
        m_pb->setCursor(Qt::ArrowCursor);
        QToolTip::hideText();
        return;
    }
    const int top = GetHeightOnIndex(i);
    const int next = GetHeightOnIndex(i + 1);
    const QString comment = GetComment(item);
    if (!comment.isEmpty() && x > s - 16 && x <= s - 10 && y >= top - 4 && y <= top + 8) {
        m_pb->setCursor(Qt::PointingHandCursor);
        QToolTip::showText(m_pb->mapToGlobal(QPoint(s - 15, top + 30)), comment, m_pb);
        return;
    }
    if ((item->Editor->GetAttributes() & eaResizableRow) && y > next - 5 && y < next + 2 && x > s / 2 - s / 4 &&
        x < s / 2 + s / 4) {
        m_pb->setCursor(Qt::SplitVCursor);
        return;
    }
    if (x > s - 4 && x < s + 4) {
        m_pb->setCursor(Qt::SplitHCursor);
        return;
    }
    m_pb->setCursor(Qt::ArrowCursor);
    // a name the row cut, the selected row's too, shows whole beside it
    if (x < s - 4 && NameCut(i)) {
        QToolTip::showText(m_pb->mapToGlobal(QPoint(GetOffset(i) * 12 + 12, top)), ShownName(i), m_pb);
        return;
    }
    if (x > s - 4 && i != m_itemIndex) {
        const QString text = SafeDisplayText(item->Editor.get());
        const int room = m_pb->width() - s - EditOffset(i);
        const QFontMetrics fm(font());
        const QStringList lines = text.split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString &l : lines)
            widest = std::max(widest, fm.horizontalAdvance(l));
        const int fit = std::max(1, (height() - top) / std::max(1, fm.height()));
        QStringList shown = lines.mid(0, fit);
        QString hint = shown.join(QLatin1Char('\n'));
        if (shown.size() < lines.size())
            hint += QStringLiteral(" ...");
        if (room < widest + 2 || GetRowHeight(i) < fm.height() * int(lines.size())) {
            QToolTip::showText(m_pb->mapToGlobal(QPoint(x > s - 4 ? s + 1 : GetOffset(i) * 12 + 12, top)), hint, m_pb);
            return;
        }
    }
    QToolTip::hideText();
}

void TClassInspector::PBDblClick(QMouseEvent *)
{
    if (!m_toggledOnDown && m_itemIndex >= 0)
        ToggleExpanded(m_itemIndex);
}

// ---- keys of the in-place editor ----------------------------------------------------------------------

bool TClassInspector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box->viewport() && event->type() == QEvent::Resize) {
        ResizeStep();
        return false;
    }
    if (watched == m_editBtn && event->type() == QEvent::MouseButtonPress) {
        // a click on the list button that closed the open list must not open it again
        m_listJustClosed = m_listClosed.isValid() && m_listClosed.elapsed() < 100;
        return false;
    }
    if (watched == m_memo && event->type() == QEvent::KeyPress) {
        bool done = false;
        SafeCall([&] { done = MemoKey(static_cast<QKeyEvent *>(event)); });
        return done;
    }
    if (watched == m_memo->viewport() && event->type() == QEvent::MouseButtonPress) {
        if (m_lastClick.isValid() && m_lastClick.elapsed() < QApplication::doubleClickInterval()) {
            m_lastClick.invalidate();
            SafeCall([this] { EditBtnClick(); });
        }
        return false;
    }
    if (watched == m_memo->viewport() && event->type() == QEvent::MouseMove) {
        if (!m_memoWhole.isEmpty() && m_memo->isVisible())
            QToolTip::showText(static_cast<QMouseEvent *>(event)->globalPosition().toPoint(), m_memoWhole, m_memo);
        else
            QToolTip::hideText();
        return false;
    }
    if (watched == m_memo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        SafeCall([this] { EditBtnClick(); });
        return true;
    }
    if (watched == m_memo && event->type() == QEvent::ContextMenu) {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *info = menu->addAction(QStringLiteral("Информация"));
        info->setObjectName(QStringLiteral("InfoAction"));
        connect(info, &QAction::triggered, this, [this] { SafeCall([this] { ShowClassInfo(); }); });
        menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return TControlT<QWidget>::eventFilter(watched, event);
}

bool TClassInspector::MemoKey(QKeyEvent *e)
{
    if (Count() == 0)
        return false;
    const int i = m_itemIndex;
    TMPropertyItem *item = GetItem(i);
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    switch (e->key()) {
    case Qt::Key_Escape:
        m_memo->setPlainText(m_memoOriginal);
        m_memo->document()->setModified(false);
        m_memo->selectAll();
        return false;
    case Qt::Key_Up:
        if (e->modifiers() & Qt::AltModifier)
            return false;
        if (i > 0)
            SetItemIndex(i - 1);
        return true;
    case Qt::Key_Down:
        if (e->modifiers() & Qt::AltModifier) {
            if (item && (item->Editor->GetAttributes() & eaValueList) && !IsPropReadOnly(item))
                ComboBtnClick();
            return true;
        }
        if (i + 1 < Count())
            SetItemIndex(i + 1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int step = std::max(1, m_box->viewport()->height() / std::max(1, GetRowHeight(i)));
        const int to = e->key() == Qt::Key_PageUp ? std::max(0, i - step) : std::min(Count() - 1, i + step);
        SetItemIndex(to);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (item && item->SubList) {
            SetExpanded(i, e->key() == Qt::Key_Right);
            return true;
        }
        return false;
    case Qt::Key_F2:
        m_memo->setFocus();
        m_memo->selectAll();
        return true;
    default: break;
    }
    if (enter) {
        if (!item)
            return true;
        if ((item->Editor->GetAttributes() & eaDialog) || (e->modifiers() & Qt::ControlModifier)) {
            if (item->Editor->GetAttributes() & eaDialog)
                EditBtnClick();
        } else if (m_memo->document()->isModified()) {
            SetValue(i, m_memo->toPlainText());
        }
        m_memo->selectAll();
        return true;
    }
    return false;
}

// ---- buttons and the list -----------------------------------------------------------------------------

void TClassInspector::EditBtnClick()
{
    TMPropertyItem *item = GetItem(m_itemIndex);
    if (!item || IsPropReadOnly(item))
        return;
    bool changed = false;
    try {
        changed = item->Editor->Edit();
    } catch (...) {
        ShowErrorOnce(std::current_exception());
        return;
    }
    if (!changed)
        return;
    for (qsizetype k = 0; k < item->Editor->Instances.size(); ++k)
        ForgetUnfitStoredText(item->Editor->Instances[k], item->Editor->PropInfos[k].Name());
    RefitRows();
    DoPropReadOnly();
    SetItemIndex(m_itemIndex);
    DoModify();
}

void TClassInspector::ComboBtnClick()
{
    if (m_listJustClosed) {
        m_listJustClosed = false;
        m_memo->setFocus();
        return;
    }
    TMPropertyItem *item = GetItem(m_itemIndex);
    if (!item || IsPropReadOnly(item))
        return;
    m_noRows = true;
    delete m_listForm;
    m_listForm = new TListBoxForm(this);
    m_listForm->OnPick = [this] { SafeCall([this] { LBClick(); }); };
    m_listForm->OnDeactivate = [this] { m_listClosed.start(); };
    try {
        m_listForm->ShowList(item, m_memo, EditOffset(m_itemIndex), m_pb->width() - SplitterPos(), m_countItem);
    } catch (...) {
        m_noRows = false;
        ShowErrorOnce(std::current_exception());
        return;
    }
    m_noRows = false;
    m_pb->update();
}

void TClassInspector::LBClick()
{
    if (!m_listForm)
        return;
    const QString text = m_listForm->GetSelectedText();
    // closed by a pick, not by a press on the list button: the next press on the button opens a list again
    m_listForm->OnDeactivate = nullptr;
    m_listForm->hide();
    m_memo->setFocus();
    m_memo->setPlainText(text);
    m_memo->selectAll();
    SetValue(m_itemIndex, text);
    ResizeStep();
}

void TClassInspector::ShowClassInfo()
{
    std::unique_ptr<TMDialog> dialog(new TMDialog(this));
    dialog->SetName(QStringLiteral("ClassInfoDialog"));
    dialog->SetWidth(310);
    dialog->SetHeight(150);
    dialog->SetCaption(QStringLiteral("Информация"));
    dialog->CancelButton->SetVisible(false);
    auto *panel = SetupControl(new TPanel(dialog.get()), QStringLiteral("ListPanel"), dialog.get(), alClient);
    auto *view = new QTreeWidget(panel);
    view->setObjectName(QStringLiteral("ListView"));
    view->setColumnCount(2);
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    view->setColumnWidth(0, 80);
    view->setColumnWidth(1, 200);
    view->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("Имя класса"), ObjectName()}));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    dialog->ShowModal();
}

// ---- events -------------------------------------------------------------------------------------------

void TClassInspector::DoModify()
{
    if (OnModify)
        OnModify(this);
}

void TClassInspector::DoPropReadOnly()
{
    if (OnPropReadOnly)
        OnPropReadOnly(this, m_readOnly.get());
}

void TClassInspector::DoItemTranslate(const QString &className, QString &name)
{
    if (ItemTranslateHook())
        ItemTranslateHook()(this, className, name);
}

void TClassInspector::DoDrawProperty(const QString &className, const QString &propName, QPainter &painter)
{
    if (DrawPropertyHook())
        DrawPropertyHook()(this, className, propName, painter);
}

} // namespace kv
