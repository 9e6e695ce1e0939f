#include "frmMDI.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    frmMDI w;
    w.show();
    return app.exec();
}
