#pragma once
// The pictures of the program's shared image lists: which picture stands at each position the
// windows, commands, field types and task object types name.
#include <QList>
#include <QString>

namespace kv {

class TCustomImageList;

// The theme picture's name at a position; empty where the program names none.
QString ProgramImageTheme(int index);

// Fills the list from position first up to the last named one: theme pictures, the two check
// boxes at 26 and 27, a drawn stand-in where nothing is named.
void FillProgramImageList(TCustomImageList *list, int first);

// The positions of the 16-pixel list (and, from 4 on, of the 32-pixel one) that the program's windows
// name; each holds a theme picture or a style-drawn check box, never a drawn stand-in.
const QList<int> &NamedImagePositions();

} // namespace kv
