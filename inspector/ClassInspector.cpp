#include "inspector/ClassInspector.h"
#include "inspector/ClassInspectorShared.h"
#include "components/SplitPanels.h"

#include "components/BaseForms.h"
#include "foundation/Save.h"
#include "inspector/GenericEditors.h"
#include "inspector/StoredValues.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"

#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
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
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // the names' fonts asked of the owner's hook once a row, on one scratch painter
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter scratchPainter(&scratch);
    std::vector<QFontMetrics> nameMetrics;
    nameMetrics.reserve(m_rows.size());
    for (int i = 0; i < Count(); ++i) {
        nameMetrics.emplace_back(NameFont(i, scratchPainter));
        const QFontMetrics &nameFm = nameMetrics.back();
        int word = 0;
        for (const QString &w : ShownName(i).split(spaces, Qt::SkipEmptyParts))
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
        m_tops[i + 1] = m_tops[i] + std::max(MeasureRowHeight(int(i)), NameHeight(int(i), nameMetrics[i]));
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

QFont TClassInspector::NameFont(int index, QPainter &p)
{
    // the font the owner's hook draws the name in (some are bold)
    p.setFont(font());
    if (TMPropertyEditor *e = EditorOf(index))
        DoDrawProperty(InstanceClass(e), e->GetName(), p);
    return p.font();
}

int TClassInspector::NameHeight(int index, const QFontMetrics &fm)
{
    const QString name = ShownName(index);
    const int room = NameRoom(index);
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
