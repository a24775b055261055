#pragma once
// The designer's palette of task object classes. Everything it shows comes from the object type descriptors
// (taskmodel/ObjectTypes.h): the page, the caption, the picture in the program's 16-pixel list, the stored
// property list of the class and the placement rule (CanPlaceObject). The palette adds the pages and their
// buttons and remembers the type chosen for dropping (TDesignerManager) until the drop resets it.
#include "platform/ui/ComCtrls.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kv {

// The types on the palette in palette order: pages in the order of their first type, the types of a page
// by type code, those of the filters' palette group (TPaletteGroup) after the others.
QList<int> PaletteTypes();
// The page captions in palette order.
QStringList PalettePages();
// The type of a palette class by its stored class name ("TTaskDataSet"); 0 when it has no palette entry.
int PaletteTypeOfClass(const QString &className);
// The property list the designer shows and writes for objects of a type (the class's stored list; the
// root's and the container's too, which are not on the palette); empty for a type without a class.
QString ClassPropertyList(int type);
// The properties of that list the type's class has, in list order: the rows an inspector opens with.
QStringList ShownPropertyNames(int type);

// Where an object of the type may stand, for the user ("«Датасет» ставится в: ..."); empty for no type.
QString PlacementAdvice(int type);

// Gives every palette class its page and picture in the class registry, once per process: later calls
// (another designer window) register nothing again.
void RegisterPaletteClasses();

// The type chosen on the palette for dropping, one per process as the designer windows are modal; 0 when
// none is chosen. The surface that drops an object resets it.
class TDesignerManager : public QObject {
    Q_OBJECT
public:
    int DroppingType() const { return m_type; }
    // A type without a palette entry chooses none.
    void SetDroppingType(int type);
    void Reset() { SetDroppingType(0); }

signals:
    void DroppingChanged(int type);

private:
    int m_type = 0;
};
TDesignerManager *DesignerManager();

// The palette control: one page per palette page, each a tool bar of grouped check buttons showing the
// type's picture with its caption as hint. Pressing a button chooses its type for dropping, pressing it
// again chooses none; a button dragged away chooses its type for the drop (none when nothing took it); the
// buttons follow the manager, so a reset raises them in every palette.
class TPaletteTab : public TPageControl {
    Q_OBJECT
public:
    explicit TPaletteTab(TComponent *owner = nullptr);

    // The button of a type ("PaletteButton_<type>"), null when the type is not on the palette.
    TToolButton *ButtonOf(int type) const;
    // The tool bar of a page.
    TToolBar *PageBar(int page) const;

private:
    void FollowManager(int type);
    QList<TToolButton *> m_buttons;
    QList<TToolBar *> m_bars;
};

} // namespace kv
