#pragma once
// Rows of a task made in code and the live objects the factory builds from them, with the classes
// registered as the program registers them.
#include "ControlsTestEnv.h"
#include "controls/ControlClasses.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/UiClasses.h"
#include "components/ComponentClasses.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskModelClasses.h"
#include "taskmodel/TaskObjects.h"

#include <gtest/gtest.h>

namespace kvtest {

inline void RegisterAllClasses()
{
    kv::RegisterUiClasses();
    kv::RegisterComponentClasses();
    kv::RegisterTaskModelClasses();
    kv::RegisterControlClasses();
}

// A task document holding the rows the test adds.
class TaskRows : public kv::test::ControlsSandbox {
protected:
    void SetUp() override
    {
        kv::test::ControlsSandbox::SetUp();
        RegisterAllClasses();
        Task = kv::Create<kv::TTask>(nullptr);
    }
    void TearDown() override
    {
        kv::Free(Task);
        kv::test::ControlsSandbox::TearDown();
    }
    kv::TTaskCollectionObject *Row(int id, int fk, kv::TObjectType type, const QString &xml,
                                   const QString &caption = QString())
    {
        kv::TTaskCollectionObject *row = Task->Objects()->Add();
        row->SetID(id);
        row->SetFK_ID(fk);
        row->SetType(type);
        row->SetXML(xml);
        row->SetCaption(caption);
        return row;
    }
    kv::TTask *Task = nullptr;
};

} // namespace kvtest
