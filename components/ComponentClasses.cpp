/*
 * Enters the reusable control types of this layer in the class registry, one RegisterClass
 * instantiation for each type, all from a single function. The wide include list serves that
 * function alone, since each template argument has to be a type known here.
 */
#include "components/ComponentClasses.h"

#include "components/BaseControls.h"
#include "components/CheckGroupBox.h"
#include "components/DBImage.h"
#include "platform/grid/DataInspector.h"
#include "components/MonthYearBox.h"
#include "components/Remembering.h"
#include "components/SmallPieces.h"
#include "components/SpeedButton.h"
#include "components/SplitPanels.h"
#include "components/SqlMemo.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "components/UrlLabel.h"
#include "components/WebView.h"
#include "platform/core/ClassRegistry.h"

namespace kv {

// The list is kept by hand and nothing below finds classes by itself. A new control that must be
// in the registry needs both its header above and its own line here.
void RegisterComponentClasses()
{
    RegisterClass<TBaseLabel>();
    RegisterClass<TBaseEdit>();
    RegisterClass<TMCheckGroupBox>();
    RegisterClass<TMDBImage>();
    RegisterClass<TDBDataInspectorEh>();
    RegisterClass<TMonthYearBox>();
    RegisterClass<TMListView>();
    RegisterClass<TMCheckListBox>();
    RegisterClass<TMPageControl>();
    RegisterClass<TMCheckBox>();
    RegisterClass<TFlatPanel>();
    RegisterClass<TMPaintBox>();
    RegisterClass<TMSpeedButton>();
    RegisterClass<TNetScapeSplit>();
    RegisterClass<TMNetScapePanel>();
    RegisterClass<TSynMemo>();
    RegisterClass<TSQLMemo>();
    RegisterClass<TMToolBar>();
    RegisterClass<TBaseTreeView>();
    RegisterClass<TObjectComboBox>();
    RegisterClass<TURLLabel>();
    RegisterClass<TMFolderDialog>();
    RegisterClass<THtmlViewer>();
    RegisterClass<TDBWebBrowser>();
}

} // namespace kv
