// kolvaren-updater: installs a new build of Kolvaren that the program handed over and starts it again.
#include "platform/ui/Forms.h"
#include "updater/UpdaterForm.h"

#include "platform/ui/QtTranslations.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kv::InstallQtTranslations();
    try {
        kv::Application()->SetTitle(QStringLiteral("Обновление Kolvaren"));
        auto *form = kv::Application()->CreateForm<kv::TUpdaterMainForm>();
        kv::Application()->SetMainForm(form);
        return kv::Application()->Run();
    } catch (const std::exception &e) {
        kv::Application()->ShowException(e);
        return 1;
    }
}
