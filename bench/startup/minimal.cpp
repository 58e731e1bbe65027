// The yardstick of kvr-bench-demarrage: the least a Qt Widgets program does to
// show one maximised window.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget fenetre;
    fenetre.showMaximized();
    return application.exec();
}
