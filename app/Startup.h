#pragma once
// The interactive start of the program: process defaults, the data modules and the main window,
// the message loop, and the shut-down in reverse order.
namespace kv {

// Registers the classes of every layer (platform/ui, components, taskmodel, controls, services) in the class registry, so
// that objects stored by class name can be made; repeated calls change nothing.
void RegisterProgramClasses();

// Takes the program's arguments as every start does: the classes registered (task texts and exchange files make
// their objects by stored class name), passwords from the environment or standard input and out of the process
// list, the rest kept as the program's command line.
void TakeProgramArguments(int &argc, char **&argv);

// Runs the window until it closes; needs a QApplication. Returns 0 unless something escaped.
int RunInteractive();
// Errors that escape a handler reach the user as a message box; a database error the user meets in daily
// work as a Russian sentence, the database's own text in the box's details.
void InstallErrorPresenter();
// A write or a rollback that has to read the rest of the open grids first (on SQLite: another program committed
// while they stood in their first rows) says, over the window the user works in, how many rows it has read.
void InstallDbReadProgress();

} // namespace kv
