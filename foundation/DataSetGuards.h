#pragma once
// Scope guards over data sets: controls that stop following every record for the scope, and the
// position that comes back when the scope ends (also when an exception leaves it).
#include "platform/db/DataSet.h"

#include <QPointer>

namespace kv {

class TMDisableControls {
public:
    explicit TMDisableControls(TDataSet *dataSet);
    ~TMDisableControls();
    TMDisableControls(const TMDisableControls &) = delete;
    TMDisableControls &operator=(const TMDisableControls &) = delete;

    QPointer<TDataSet> DataSet;
};

// Takes a bookmark of the current record; at the end goes back to it when it is still valid.
// Unless KeepControls, the data set's controls are disabled for the scope.
class TMBookmark {
public:
    explicit TMBookmark(TDataSet *dataSet, bool keepControls = false);
    virtual ~TMBookmark();
    TMBookmark(const TMBookmark &) = delete;
    TMBookmark &operator=(const TMBookmark &) = delete;

    TBookmark Bookmark;
    QPointer<TDataSet> DataSet;
    bool KeepControls;
};

// As TMBookmark, then moves to the first record; the loop over the records is the caller's.
class TDBForEach : public TMBookmark {
public:
    explicit TDBForEach(TDataSet *dataSet, bool keepControls = false);
};

} // namespace kv
