/*
 * Turns the object type descriptors into the designer's palette and keeps the type chosen for the
 * next drop. PalettePages and PaletteTypes fix the order of pages and buttons; the class registry
 * and the tab control are filled from them. The choice lives in one TDesignerManager shared by the
 * palettes: buttons write to it, and its DroppingChanged signal brings the buttons of each open
 * palette in line. Type 0 stands for no choice.
 */
#include "designer/Palette.h"

#include "components/ControlBuilders.h"
#include "platform/core/ClassRegistry.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

// Scans the type codes once per page and group, so filters land behind the other types of their
// page. A type without a page is left out, because PalettePages yields no empty caption.
QList<int> PaletteTypes()
{
    QList<int> out;
    for (const QString &page : PalettePages())
        for (TPaletteGroup group : {TPaletteGroup::Objects, TPaletteGroup::Filters})
            for (int type : ObjectTypeCodes())
                if (const TObjectTypeInfo *d = ObjectTypeInfo(type); d->PalettePage == page && d->PaletteGroup == group)
                    out << type;
    return out;
}

QStringList PalettePages()
{
    QStringList pages;
    for (int type : ObjectTypeCodes()) {
        const QString &page = ObjectTypeInfo(type)->PalettePage;
        if (!page.isEmpty() && !pages.contains(page))
            pages << page;
    }
    return pages;
}

int PaletteTypeOfClass(const QString &className)
{
    for (int type : ObjectTypeCodes()) {
        const TObjectTypeInfo *d = ObjectTypeInfo(type);
        if (!d->PalettePage.isEmpty() && d->ClassName == className)
            return type;
    }
    return 0;
}

QString ClassPropertyList(int type)
{
    const TObjectTypeInfo *d = ObjectTypeInfo(type);
    return d && d->ClassBuilt ? d->Class.Properties : QString();
}

// Intersects the stored list with the properties the registered class really declares. The meta
// object comes from the class registry, so the result is empty until the class is registered
// there.
QStringList ShownPropertyNames(int type)
{
    const TObjectTypeInfo *d = ObjectTypeInfo(type);
    const TRegisteredClass *cls = d && d->ClassBuilt ? FindClass(d->ClassName) : nullptr;
    QStringList names;
    if (!cls || !cls->MetaObject)
        return names;
    for (const QString &name : d->Class.Properties.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (cls->MetaObject->indexOfProperty(name.trimmed().toLatin1().constData()) >= 0)
            names << name.trimmed();
    return names;
}

// Builds the list from the type's allowed parents: 0 is the task's top level, the root and the
// container have fixed wordings, others use their palette caption. A parent without a caption is
// skipped, and a repeated wording appears once.
QString PlacementAdvice(int type)
{
    const TObjectTypeInfo *d = ObjectTypeInfo(type);
    if (!d || d->PalettePage.isEmpty())
        return QString();
    QStringList places;
    for (int parent : d->Parents) {
        QString place;
        if (parent == 0)
            place = QStringLiteral("верхний уровень задачи");
        else if (parent == obtRoot)
            place = QStringLiteral("главная форма");
        else if (parent == obtContainer)
            place = QStringLiteral("«Данные» формы");
        else if (const TObjectTypeInfo *p = ObjectTypeInfo(parent); p && !p->PaletteCaption.isEmpty())
            place = QStringLiteral("«%1»").arg(p->PaletteCaption);
        if (!place.isEmpty() && !places.contains(place))
            places << place;
    }
    return QStringLiteral("«%1» ставится в: %2").arg(d->PaletteCaption, places.join(QStringLiteral(", ")));
}

void RegisterPaletteClasses()
{
    // Only the first call does the work, so the classes should be registered before it; one
    // registered later gets no page from here.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (int type : PaletteTypes()) {
        const TObjectTypeInfo *d = ObjectTypeInfo(type);
        // a class its layer has not registered has nothing to place yet
        if (IsClassRegistered(d->ClassName))
            SetClassPalette(d->ClassName, d->PalettePage, d->ImageIndex);
    }
}

// ---- TDesignerManager -------------------------------------------------------------------------------

void TDesignerManager::SetDroppingType(int type)
{
    const TObjectTypeInfo *d = ObjectTypeInfo(type);
    if (!d || d->PalettePage.isEmpty())
        type = 0;
    // Without a change no signal goes out. m_type is set before the emit, so a slot that asks
    // DroppingType gets the new type.
    if (type == m_type)
        return;
    m_type = type;
    emit DroppingChanged(type);
}

TDesignerManager *DesignerManager()
{
    static TDesignerManager manager;
    return &manager;
}

// ---- TPaletteTab ------------------------------------------------------------------------------------

TPaletteTab::TPaletteTab(TComponent *owner) : TPageControl(owner)
{
    RegisterPaletteClasses();
    TCustomImageList *images = GetImageList(16);
    const QStringList pages = PalettePages();
    for (int i = 0; i < pages.size(); ++i) {
        auto *sheet = new TTabSheet(this);
        sheet->SetName(QStringLiteral("PalettePage_%1").arg(i));
        sheet->SetCaption(pages[i]); // before it joins: the control lays its tabs out once for it
        sheet->SetPageControl(this);
        auto *bar = SetupControl(new TToolBar(this), QStringLiteral("PaletteBar_%1").arg(i), sheet, alClient);
        bar->SetFlat(true);
        bar->SetShowHint(true);
        bar->SetImages(images);
        m_bars << bar;
    }
    for (int type : PaletteTypes()) {
        const TObjectTypeInfo *d = ObjectTypeInfo(type);
        // m_bars has the same order as pages, and PaletteTypes takes its types from those pages,
        // so the index is found for each type.
        TToolBar *bar = m_bars[int(pages.indexOf(d->PalettePage))];
        auto *button = new TToolButton(this);
        button->SetName(QStringLiteral("PaletteButton_%1").arg(type));
        button->SetStyle(tbsCheck);
        button->SetGrouped(true);
        // Lets the pressed button of the group be raised again, which is how the user returns to
        // no choice.
        button->SetAllowAllUp(true);
        button->SetTag(type);
        button->SetImageIndex(d->ImageIndex);
        button->SetHint(d->PaletteCaption);
        button->SetShowHint(true);
        // appended at the end of the bar's row
        button->SetLeft(bar->Width() + 10000);
        button->SetParent(bar);
        button->OnClick = [this, button](QObject *) {
            DesignerManager()->SetDroppingType(button->Down() ? button->Tag() : 0);
            // the manager may have refused or kept the type: the buttons show what it holds
            FollowManager(DesignerManager()->DroppingType());
        };
        // dragged onto the designer's object tree, the button chooses its type for that drop
        button->SetDragMode(dmAutomatic);
        button->OnStartDrag = [this, button](QObject *) {
            DesignerManager()->SetDroppingType(button->Tag());
            FollowManager(DesignerManager()->DroppingType());
        };
        // A null target means nothing took the drop, so the choice is cleared here; after an
        // accepted drop that is left to the receiver.
        button->OnEndDrag = [](QObject *, QObject *target, int, int) {
            if (!target)
                DesignerManager()->Reset();
        };
        m_buttons << button;
    }
    connect(DesignerManager(), &TDesignerManager::DroppingChanged, this, &TPaletteTab::FollowManager);
    // The manager may already hold a type chosen in another palette, and no signal will come for
    // it.
    FollowManager(DesignerManager()->DroppingType());
}

TToolButton *TPaletteTab::ButtonOf(int type) const
{
    for (TToolButton *b : m_buttons)
        if (b->Tag() == type)
            return b;
    return nullptr;
}

// A page number outside the list yields null.
TToolBar *TPaletteTab::PageBar(int page) const { return m_bars.value(page); }

void TPaletteTab::FollowManager(int type)
{
    for (TToolButton *b : m_buttons)
        if (b->Down() != (b->Tag() == type))
            b->SetDown(b->Tag() == type);
}

} // namespace kv
