#include "controls/TaskActions.h"

#include "foundation/Host.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

// ---- action ----

TTaskAction::TTaskAction(TComponent *owner)
    : TAction(owner), m_events(new TTaskEvents(this)), m_running(new TTaskRunning(this))
{
    // With a handler the class library keeps the action enabled; the work is done by the events.
    OnExecute = [](QObject *) {};
}

TTaskAction::~TTaskAction() = default;

void TTaskAction::SetOID(int oid)
{
    TTaskObjectID::SetOID(oid);
    m_events->SetOID(oid);
    m_running->SetOID(oid);
}

bool TTaskAction::Execute()
{
    if (m_busy)
        return false;
    m_busy = true;
    struct TClear {
        bool &flag;
        ~TClear() { flag = false; }
    } clear{m_busy};
    if (FireTaskEvent(this, m_events, etBeforeExecute, m_sink))
        return false;
    const bool result = TAction::Execute();
    FireTaskEvent(this, m_events, etExecute, m_sink);
    return result;
}

void TTaskAction::CallFunction(const QString &function, bool &cancel)
{
    if (function == QLatin1String("Execute") && Enabled() && !Execute())
        cancel = true;
}

// ---- tool bar ----

TTaskToolSeparator::TTaskToolSeparator(TComponent *owner) : TToolButton(owner)
{
    SetStyle(tbsSeparator);
    SetWidth(6);
}

TTaskToolBar::TTaskToolBar(TComponent *owner) : TMToolBar(owner)
{
    SetAlign(alTop);
    SetHeight(32);
    SetTransparent(false);
    SetShowCaptions(true);
    SetList(true);
}

bool TTaskToolBar::IsEdgeBordersStored() const
{
    return EdgeBorders() != (TEdgeBorders(ebLeft) | ebTop | ebRight | ebBottom);
}

TToolButton *TTaskToolBar::CreateButton(TComponent *owner, TTaskCollectionObject *row, TToolButtonStyle style)
{
    TToolButton *b = row && row->Type() == obtToolSeparator ? static_cast<TToolButton *>(new TTaskToolSeparator(owner))
                                                             : new TTaskToolButton(owner);
    b->SetStyle(style);
    AddObject(row, b);
    return b;
}

void TTaskToolBar::AddObject(TTaskCollectionObject *row, QObject *control) { m_objects.append({row, control}); }

void TTaskToolBar::ArrangeObjects()
{
    SetVisible(false);
    struct TShow {
        TTaskToolBar *bar;
        ~TShow() { bar->SetVisible(true); }
    } show{this};

    QList<TWinControl *> tabbed;
    for (int i = int(m_objects.size()) - 1; i >= 0; --i) {
        TTaskCollectionObject *row = m_objects[i].Row;
        QObject *object = m_objects[i].Control;
        const int type = row ? row->TypeCode() : -1;
        const bool isFilter = type == obtFilterComboBox || type == obtFilterDateTime || type == obtFilterMonthYear ||
                              type == obtFilterEdit || type == obtFilterCheckBox;
        if (isFilter) {
            auto *control = dynamic_cast<TWinControl *>(object);
            auto *filter = dynamic_cast<TToolBarFilter *>(object);
            if (!control || !filter) {
                ShowObjectTypeError(row, HostOf(static_cast<TComponent *>(this)));
                continue;
            }
            if (type == obtFilterCheckBox) {
                // A check box cannot be resized: its splitter stays disabled.
                AddToolBarSplitter(this, false);
                control->SetLeft(0);
                control->SetParent(this);
                control->SetWidth(15);
            } else {
                AddToolBarSplitter(this, true);
                control->SetLeft(0);
                control->SetParent(this);
                control->SetAlign(alLeft);
                if (type != obtFilterMonthYear)
                    filter->OnDefaultChanged = [this](QObject *sender, int, int) {
                        if (OnDefaultChanged)
                            OnDefaultChanged(sender);
                    };
                if (type == obtFilterDateTime || type == obtFilterMonthYear) {
                    TMCheckBox *box = nullptr;
                    if (filter->VisibleCheckBox()) {
                        box = new TMCheckBox(this);
                        box->SetName(control->Name() + QStringLiteral("_CheckBox"));
                        box->SetParent(this);
                        box->SetWidth(15);
                        box->SetHint(QString::fromUtf8("Вкл/Выкл фильтр (%1)").arg(filter->FilterCaption()));
                    }
                    filter->SetFilterCheckBox(box);
                }
            }
            tabbed.prepend(control);
            AddToolBarLabel(this, filter->FilterCaption());
            continue;
        }
        auto *button = dynamic_cast<TToolButton *>(object);
        if (!button) {
            ShowObjectTypeError(row, HostOf(static_cast<TComponent *>(this)));
            continue;
        }
        button->SetLeft(0);
        button->SetParent(this);
    }
    for (int i = 0; i < tabbed.size(); ++i)
        tabbed[i]->SetTabOrder(i);
}

// ---- page control ----

TTaskPageControl::TTaskPageControl(TComponent *owner) : TMPageControl(owner)
{
    SetParentColor(false);
    SetHotTrack(true);
}

TTaskTabSheet::TTaskTabSheet(TComponent *owner) : TTabSheet(owner), m_events(new TTaskEvents(this)) {}

TTaskTabSheet::~TTaskTabSheet() = default;

void TTaskTabSheet::SetOID(int oid)
{
    TTaskObjectID::SetOID(oid);
    m_events->SetOID(oid);
}

void TTaskTabSheet::DoShow()
{
    TTabSheet::DoShow();
    FireTaskEvent(this, m_events, etActive, m_sink);
}

void TTaskTabSheet::DoHide()
{
    TTabSheet::DoHide();
    FireTaskEvent(this, m_events, etDeactive, m_sink);
}

void TTaskTabSheet::CallFunction(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Active"))
        return;
    if (FireTaskEvent(this, m_events, etBeforeActive, m_sink)) {
        cancel = true;
        return;
    }
    if (PageControl())
        PageControl()->SetActivePage(this);
}

} // namespace kv
