#include "common/Applicationutils.h"

#include <QApplication>
#include <QMainWindow>
#include <QString>

#include <clocale>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Qt takes the C library's locale from the desktop; numbers in files are
    // always written and read with ".", so keep the numeric category neutral.
    std::setlocale(LC_NUMERIC, "C");
    QMainWindow window;
    window.setWindowTitle(QString::fromLatin1(MainWindowTitle("")));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
