// The file dialog over one large folder, offscreen: how long listing takes and the longest stall of
// the UI thread meanwhile (a 1 ms timer on it notes the longest gap between its ticks), then the
// longest resize and the time to sort by size. The folder is made in a temporary folder of its
// own and removed afterwards.
//
//   file_dialog_bench [COUNT]     COUNT files, 100,000 by default
//
// Prints one line per figure, in milliseconds.

#include "shell/shredder/ShredFileDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    char pattern[] = "/tmp/file-dialog-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    for (long i = 0; i < count; ++i) {
        const std::string name = folder + "/file-" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".dat");
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::perror(name.c_str());
            return 1;
        }
        ::close(fd);
    }

    TShredFileDialog dialog(nullptr, true);
    dialog.resize(900, 600);
    dialog.show();
    QApplication::processEvents();

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    sinceTick.start();
    ticker.start();
    QElapsedTimer listing;
    listing.start();
    dialog.SetFolder(folder);
    if (!dialog.WaitUntilListed(600000)) {
        std::fprintf(stderr, "the listing did not finish\n");
        return 1;
    }
    const qint64 listed = listing.elapsed();
    ticker.stop();
    std::printf("entries %d\nlisting %lld ms\nlongest UI stall while listing %lld ms\n", dialog.Model().RowCount(),
                static_cast<long long>(listed), static_cast<long long>(longestGap));

    qint64 longestResize = 0;
    for (int step = 0; step < 20; ++step) {
        QElapsedTimer resize;
        resize.start();
        dialog.resize(700 + 20 * step, 500 + 10 * step);
        QApplication::processEvents();
        longestResize = std::max(longestResize, resize.elapsed());
    }
    std::printf("longest resize %lld ms\n", static_cast<long long>(longestResize));
    QElapsedTimer sorting;
    sorting.start();
    dialog.View()->sortByColumn(TFolderEntryModel::SizeColumn, Qt::DescendingOrder);
    QApplication::processEvents();
    std::printf("sort by size %lld ms\n", static_cast<long long>(sorting.elapsed()));

    std::filesystem::remove_all(folder);
    return 0;
}
