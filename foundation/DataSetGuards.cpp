#include "foundation/DataSetGuards.h"

#include "platform/core/ErrorLog.h"

namespace kv {

TMDisableControls::TMDisableControls(TDataSet *dataSet) : DataSet(dataSet)
{
    if (DataSet)
        DataSet->DisableControls();
}

TMDisableControls::~TMDisableControls()
{
    if (DataSet) {
        try {
            DataSet->EnableControls();
        } catch (...) {
            // links that fail to repaint must not turn the scope's end into a crash
            LogCurrentException("TMDisableControls: enable controls");
        }
    }
}

TMBookmark::TMBookmark(TDataSet *dataSet, bool keepControls) : DataSet(dataSet), KeepControls(keepControls)
{
    if (!DataSet)
        return;
    Bookmark = DataSet->GetBookmark();
    if (!KeepControls)
        DataSet->DisableControls();
}

TMBookmark::~TMBookmark()
{
    if (!DataSet)
        return;
    try {
        if (!Bookmark.isEmpty() && DataSet->BookmarkValid(Bookmark)) {
            DataSet->GotoBookmark(Bookmark);
            DataSet->FreeBookmark(Bookmark);
        }
    } catch (...) {
        // a scroll handler that cancels leaves the data set where the scope left it
        LogCurrentException("TMBookmark: back to the bookmark");
    }
    if (!KeepControls) {
        try {
            DataSet->EnableControls();
        } catch (...) {
            LogCurrentException("TMBookmark: enable controls");
        }
    }
}

TDBForEach::TDBForEach(TDataSet *dataSet, bool keepControls) : TMBookmark(dataSet, keepControls)
{
    if (DataSet && DataSet->Active())
        DataSet->First();
}

} // namespace kv
