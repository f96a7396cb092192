// The peer for the start-up bench: the least a Qt Widgets program does to show a painted window
// (one QApplication, one top-level QWidget that fills itself). The program's start is compared
// with this one run on the same X server in the same run.
//
//   bare_qt_window        (shows the window until ended)

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

class TFilledWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent* AEvent) override
    {
        QPainter painter(this);
        painter.fillRect(AEvent->rect(), QColor(0xf0, 0xf0, 0xf0));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TFilledWindow window;
    window.resize(960, 640);
    window.show();
    return application.exec();
}
