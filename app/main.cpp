#include "app/talvero_app.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // Every size drawn for it (app/CMakeLists.txt puts them in the resources).
    QIcon icon;
    const QDir icons(QStringLiteral(":/icons"));
    for (const QString& file : icons.entryList()) icon.addFile(icons.filePath(file));
    QApplication::setWindowIcon(icon);
    // The window is closed only through the application's close handler, which destroys it.
    QApplication::setQuitOnLastWindowClosed(false);

    auto* root = new QWidget;
    // Never destroyed: reader and worker threads are not joined and may still be running.
    auto* app = new talvero::app::TalveroApp(root);
    (void)app;
    QObject::connect(root, &QObject::destroyed, &qapp, &QCoreApplication::quit);
    root->show();

    const int rc = QApplication::exec();
    // End without running destructors under threads that may still be inside a wait.
    std::fflush(nullptr);
    std::_Exit(rc);
}
