#pragma once
// A small window that shows each control and opens each dialog of the component library.
#include <QWidget>

namespace kv {
// The gallery window (a plain top-level widget holding the controls).
QWidget *CreateGallery();
} // namespace kv
