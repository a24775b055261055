/*
 * Fills the class registry from one flat list, with a single RegisterClass call for each type and
 * no branches, state or return value.
 */
#include "platform/ui/UiClasses.h"

#include "platform/core/ClassRegistry.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace kv {

// Nothing here remembers an earlier call, so calling this twice runs the whole list twice.
void RegisterUiClasses()
{
    // The class is passed as a template argument, not as a text, so a misspelt name fails to
    // compile. A new entry needs the header that declares its class among the includes above, and
    // a class left off the list is not registered by this function.
    RegisterClass<TPanel>();
    RegisterClass<TBevel>();
    RegisterClass<TLabel>();
    RegisterClass<TGroupBox>();
    RegisterClass<TSplitter>();
    RegisterClass<TScrollBox>();
    RegisterClass<TButton>();
    RegisterClass<TEdit>();
    RegisterClass<TMemo>();
    RegisterClass<TCheckBox>();
    RegisterClass<TRadioButton>();
    RegisterClass<TRadioGroup>();
    RegisterClass<TComboBox>();
    RegisterClass<TListBox>();
    RegisterClass<TCheckListBox>();
    RegisterClass<TListView>();
    RegisterClass<TTreeView>();
    RegisterClass<TPageControl>();
    RegisterClass<TTabSheet>();
    RegisterClass<TStatusBar>();
    RegisterClass<TToolBar>();
    RegisterClass<TToolButton>();
    RegisterClass<TProgressBar>();
    RegisterClass<TImage>();
    RegisterClass<TPaintBox>();
    RegisterClass<TTimer>();
    RegisterClass<TForm>();
    RegisterClass<TFrame>();
    RegisterClass<TDataModule>();
    RegisterClass<TAction>();
    RegisterClass<TActionList>();
    RegisterClass<TImageList>();
    RegisterClass<TMainMenu>();
    RegisterClass<TPopupMenu>();
    RegisterClass<TMenuItem>();
    RegisterClass<TOpenDialog>();
    RegisterClass<TSaveDialog>();
    RegisterClass<TColorDialog>();
    RegisterClass<TFontDialog>();
}

} // namespace kv
