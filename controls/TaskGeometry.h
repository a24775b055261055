#pragma once
// The geometry storing rule of the visual task objects: Align, Top, Left, Width and Height are written
// into the task text only where they carry information (Constraints, Visible and Enabled keep the class
// library's rules: written when limits are set, when false). A class puts KV_TASK_GEOMETRY_STORED_TESTS in
// a public section; the serializer finds the tests by name.
#include "platform/ui/Controls.h"

namespace kv {

inline bool IsGeometryAlignStored(const TControl *c) { return c->Align() != alNone; }
inline bool IsGeometryPositionStored(const TControl *c) { return c->Align() == alNone; }
inline bool IsGeometryWidthStored(const TControl *c)
{
    return c->Align() == alNone || c->Align() == alLeft || c->Align() == alRight;
}
inline bool IsGeometryHeightStored(const TControl *c)
{
    return c->Align() == alNone || c->Align() == alTop || c->Align() == alBottom;
}

} // namespace kv

#define KV_TASK_GEOMETRY_STORED_TESTS                                                                               \
    Q_INVOKABLE bool IsAlignStored() const { return kv::IsGeometryAlignStored(this); }                             \
    Q_INVOKABLE bool IsTopStored() const { return kv::IsGeometryPositionStored(this); }                            \
    Q_INVOKABLE bool IsLeftStored() const { return kv::IsGeometryPositionStored(this); }                           \
    Q_INVOKABLE bool IsWidthStored() const { return kv::IsGeometryWidthStored(this); }                             \
    Q_INVOKABLE bool IsHeightStored() const { return kv::IsGeometryHeightStored(this); }
