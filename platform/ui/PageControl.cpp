/*
 * Joins tab sheets to a page control built on QTabWidget. m_pages holds the sheets in order,
 * hidden ones included, and SyncTabs rebuilds Qt's tabs from it after a change to the pages or
 * their look. While tabs are removed or rebuilt, m_syncing mutes Qt's signal; CurrentChanged then
 * compares the current page with m_shownPage, so one real switch gives one round of hide, show and
 * change events. A sheet joins or leaves through SetParent, which keeps both sides of the link in
 * step.
 */
#include "platform/ui/ComCtrls.h"

#include <QTabBar>

namespace kv {

// ---- TTabSheet ----

TTabSheet::TTabSheet(TComponent *owner) : TControlT<QWidget>(owner)
{
    SetCaptionFromName(false);
    InitColor(clBtnFace, true);
}

TTabSheet::~TTabSheet()
{
    // Takes the sheet out of m_pages and the tabs. If the page control went first, its destructor
    // has already cleared this pointer.
    if (m_pageControl)
        m_pageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl *pc) { SetParent(pc); }

void TTabSheet::SetParent(TWinControl *parent)
{
    auto *pc = dynamic_cast<TPageControl *>(parent);
    // The sheet leaves the old control before the parent changes and joins the new one after.
    // addTab moves the widget into Qt's own page stack, and reparenting it later would take it out
    // again. A parent that is not a page control, or null, just ends the membership.
    if (m_pageControl && m_pageControl != pc)
        m_pageControl->RemovePage(this);
    TControlT<QWidget>::SetParent(parent);
    if (pc && m_pageControl != pc)
        pc->InsertPage(this);
}

void TTabSheet::ApplyGeometry()
{
    // Inside a page control the page host decides the geometry.
    if (!m_pageControl)
        TControlT<QWidget>::ApplyGeometry();
}

void TTabSheet::SetImageIndex(int i)
{
    m_imageIndex = i;
    if (m_pageControl)
        m_pageControl->SyncTabs();
}

int TTabSheet::PageIndex() const { return m_pageControl ? int(m_pageControl->m_pages.indexOf(const_cast<TTabSheet *>(this))) : -1; }

void TTabSheet::SetPageIndex(int i)
{
    if (!m_pageControl)
        return;
    QList<TTabSheet *> &pages = m_pageControl->m_pages;
    const int cur = int(pages.indexOf(this));
    // Positions outside the range go to the nearest end: with 3 pages, 9 becomes 2 and -4 becomes
    // 0.
    i = std::clamp(i, 0, int(pages.size()) - 1);
    if (cur < 0 || cur == i)
        return;
    pages.move(cur, i);
    m_pageControl->SyncTabs();
}

void TTabSheet::SetTabVisible(bool v)
{
    m_tabVisible = v;
    if (m_pageControl)
        m_pageControl->SyncTabs();
}

int TTabSheet::TabIndex() const { return m_pageControl ? m_pageControl->indexOf(const_cast<TTabSheet *>(this)) : -1; }

void TTabSheet::CaptionChanged()
{
    if (m_pageControl)
        m_pageControl->SyncTabs();
}

void TTabSheet::DoShow()
{
    if (OnShow)
        OnShow(Widget());
}

void TTabSheet::DoHide()
{
    if (OnHide)
        OnHide(Widget());
}

// ---- TPageControl ----

TPageControl::TPageControl(TComponent *owner) : TControlT<QTabWidget>(owner)
{
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
    QObject::connect(this, &QTabWidget::currentChanged, this, [this] {
        // Removing and adding tabs makes Qt report passing current pages, which are no switches to
        // announce.
        if (!m_syncing)
            SafeCall([this] { CurrentChanged(); });
    });
    QObject::connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        // The click is reported before the bar switches, so currentIndex() is still the old page.
        // Switches made from code do not come through here and are not asked about.
        if (!OnChanging || index == currentIndex())
            return;
        bool allow = true;
        SafeCall([&] { OnChanging(Widget(), allow); });
        if (!allow) {
            // Keep the current page: restore it once the bar has switched.
            const int cur = currentIndex();
            QMetaObject::invokeMethod(this, [this, cur] { setCurrentIndex(cur); }, Qt::QueuedConnection);
        }
    });
}

TPageControl::~TPageControl()
{
    // Sheets may be destroyed after this point as child widgets; with the link cleared, their
    // destructors do not call RemovePage on a control that is half gone.
    for (TTabSheet *p : m_pages)
        p->m_pageControl = nullptr;
    m_pages.clear();
}

void TPageControl::InsertPage(TTabSheet *page)
{
    page->m_pageControl = this;
    m_pages.append(page);
    SyncTabs();
}

void TPageControl::RemovePage(TTabSheet *page)
{
    // Out of m_pages first: CurrentChanged looks there before it calls DoHide, so a removed page
    // gets no OnHide, while the page that takes its place gets OnShow.
    m_pages.removeAll(page);
    page->m_pageControl = nullptr;
    const int i = indexOf(page);
    if (i >= 0) {
        m_syncing = true;
        removeTab(i);
        m_syncing = false;
    }
    // Pages going away with their form tell nobody.
    if (!IsDestroying() && !page->IsDestroying())
        CurrentChanged();
}

void TPageControl::SyncTabs()
{
    QWidget *current = currentWidget();
    m_syncing = true;
    // removeTab takes the page out without deleting it, so the same widgets can be added again
    // below.
    while (count() > 0)
        removeTab(0);
    for (TTabSheet *p : m_pages) {
        const int i = addTab(p, p->Caption());
        if (m_images && m_images->HasImage(p->ImageIndex()))
            setTabIcon(i, m_images->GetIcon(p->ImageIndex()));
        setTabToolTip(i, GetShortHint(p->Hint()));
        setTabVisible(i, p->TabVisible());
        setTabEnabled(i, p->Enabled());
    }
    // Qt picks a current tab itself as tabs are added, so the earlier page is put back if it is
    // still there.
    if (current && indexOf(current) >= 0)
        setCurrentWidget(current);
    m_syncing = false;
    // Covers what was muted above, such as the first page ever added becoming current.
    if (currentWidget() != m_shownPage)
        CurrentChanged();
}

void TPageControl::CurrentChanged()
{
    QWidget *now = currentWidget();
    if (now == m_shownPage)
        return;
    QPointer<QWidget> before = m_shownPage;
    // Moved on before the handlers run, so a nested call made from OnHide or OnShow does not
    // announce the same switch again. The old page hides, the new one shows, and OnChange comes
    // last.
    m_shownPage = now;
    if (before)
        if (auto *p = dynamic_cast<TTabSheet *>(TControl::FromWidget(before)); p && m_pages.contains(p))
            p->DoHide();
    if (auto *p = dynamic_cast<TTabSheet *>(TControl::FromWidget(now)))
        p->DoShow();
    if (OnChange)
        OnChange(Widget());
}

TTabSheet *TPageControl::ActivePage() const { return dynamic_cast<TTabSheet *>(TControl::FromWidget(currentWidget())); }

void TPageControl::SetActivePage(TTabSheet *page)
{
    if (page && page->m_pageControl == this)
        setCurrentWidget(page);
}

int TPageControl::ActivePageIndex() const
{
    TTabSheet *p = ActivePage();
    return p ? p->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int i)
{
    if (i >= 0 && i < m_pages.size())
        SetActivePage(m_pages[i]);
}

TTabSheet *TPageControl::FindNextPage(TTabSheet *current, bool forward) const
{
    const int n = int(m_pages.size());
    if (!n)
        return nullptr;
    // With no current page, or one from elsewhere, the start is set so that the first step lands
    // on page 0 going forward and on the last page going back.
    int start = current ? int(m_pages.indexOf(current)) : -1;
    if (start < 0)
        start = forward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, hence the added n: with 3 pages,
        // one step back from 0 gives -1, then 2. The last step returns to the start, so a sole
        // visible page finds itself.
        const int i = ((start + (forward ? step : -step)) % n + n) % n;
        if (m_pages[i]->TabVisible())
            return m_pages[i];
    }
    return nullptr;
}

// With no visible page the search gives null, which SetActivePage ignores.
void TPageControl::SelectNextPage(bool forward) { SetActivePage(FindNextPage(ActivePage(), forward)); }

void TPageControl::SetImages(TCustomImageList *l)
{
    if (m_images)
        m_images->RemoveFreeNotification(this);
    m_images = l;
    if (l)
        l->FreeNotification(this);
    // The icons sit on Qt's tabs, so a new image list shows only after a rebuild.
    SyncTabs();
}

void TPageControl::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && component == static_cast<TComponent *>(m_images))
        m_images = nullptr;
    TControlT<QTabWidget>::Notification(component, operation);
}

QRect TPageControl::AlignRect() const
{
    // Children are aligned in the page's own coordinates, from 0,0, and the page's size already
    // leaves out the tab row.
    QWidget *page = currentWidget();
    return page ? QRect(QPoint(0, 0), page->size()) : ClientRect();
}

} // namespace kv
