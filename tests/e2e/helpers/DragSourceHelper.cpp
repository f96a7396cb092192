// A drag source for the end-to-end scenarios: DragSourceHelper FILE... shows a small window titled
// "Drag source"; pressing the pointer on it starts a drag that offers the files as local-file
// URLs, the way a file manager offers them: the raw bytes of each name percent-escaped in a
// "text/uri-list" (so a name that is not UTF-8 arrives as its bytes). Like a file manager dragging
// without a modifier key, it lets the files be copied or moved and proposes a move. When the drag
// ends it prints "drag ended: copied" (the target took the files as a copy), "drag ended: moved"
// (the target took them as a move, which would have the source delete them) or "drag ended: not
// taken", and keeps running: the target fetches the data from this process after the drop, so the
// caller ends it once it has seen the outcome.
// Exit code 2 on bad usage.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QByteArray>
#include <QWidget>

#include "support/RawUriListMimeData.h"

#include <cstdio>
#include <utility>

namespace {

class TDragSource final : public QWidget
{
public:
    explicit TDragSource(QByteArray uriList) : uriList_(std::move(uriList))
    {
        setWindowTitle("Drag source");
        setFixedSize(120, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Two colours, so a grab can tell it has been painted.
        painter.fillRect(rect(), QColor(0xe0, 0x60, 0x20));
        painter.fillRect(rect().adjusted(30, 30, -30, -30), Qt::white);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* data = new testsupport::RawUriListMimeData(uriList_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        std::printf("drag ended: %s\n", action == Qt::CopyAction   ? "copied"
                                         : action == Qt::MoveAction ? "moved"
                                                                    : "not taken");
        std::fflush(stdout);
    }

private:
    QByteArray uriList_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    QApplication app(argc, argv);
    // Every byte but the unreserved ones and "/" escaped, as file managers do.
    QByteArray uriList;
    for (int i = 1; i < argc; ++i)
        uriList += "file://" + QByteArray(argv[i]).toPercentEncoding("/") + "\r\n";
    TDragSource source(uriList);
    source.move(0, 0);
    source.show();
    return app.exec();
}
