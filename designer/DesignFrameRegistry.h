#pragma once
// The editor frame of each object type. The designer group asks for the frame of a row's type; a type
// with no frame is shown in the inspector alone. Only this list knows every frame: the frames include
// their base, never the list.
#include <QString>

#include <functional>

namespace kv {

class TBaseDesignFrame;
class TComponent;

using TDesignFrameMaker = std::function<TBaseDesignFrame *(TComponent *owner)>;

// One frame class per object type, with the component name the frame gets.
void RegisterDesignFrame(int type, const QString &name, TDesignFrameMaker maker);
bool HasDesignFrame(int type);
// A new frame of the type's class, named, or null when the type has none.
TBaseDesignFrame *CreateDesignFrame(int type, TComponent *owner);

// Registers the frames this library builds (once per process).
void RegisterDesignFrames();

} // namespace kv
