/*
 * Posts only a pending edit or insert; null or another state returns false.
 */
#include "foundation/Values.h"

#include "platform/db/DataSet.h"

namespace kv {

bool PostIfEditing(TDataSet *dataSet)
{
    if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert))
        return false;
    dataSet->Post();
    return true;
}

} // namespace kv
