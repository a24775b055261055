// Kolvaren entry point. The main window is not built yet: the program answers with its command-line help.
#include <QCoreApplication>
#include <cstdio>

static const char *kHelp =
    "Kolvaren — рабочее место задач над базой данных.\n"
    "\n"
    "Использование: kolvaren [USER:имя] [PASS:пароль] [HOST:база] [параметры]\n"
    "  USER:, PASS:, HOST:   списки через запятую для входа в сеансы\n"
    "  IS_DESIGN             режим разработчика\n"
    "  NOT_UPDATE            не проверять новую версию программы\n"
    "  /?                    эта справка\n";

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::fputs(kHelp, stdout);
    return 0;
}
