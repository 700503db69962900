// Opens one folder of a loaded image in the main window's content list and
// prints, on one line: rows, wall and processor milliseconds until the list
// is drawn, the same for sorting it by size, and the heap the list added per
// row (its engine rows, the model and the views). The image is loaded before
// the clock starts, as a user's images are loaded at start.
//
//   bench_browse IMAGE FOLDER [report|icons]
#include "base/globals.h"
#include "bench/benchargs.h"
#include "core/catalog/objects.h"
#include "core/catalog/registry.h"
#include "gui/main/contentlist.h"
#include "gui/main/mainwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <malloc.h>

namespace {

double wallMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long long heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

// Until the list has been laid out and painted.
void drawn(TForm3& window)
{
    QApplication::processEvents();
    window.ListV0->currentView()->viewport()->repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    benchargs::Parser args("bench_browse IMAGE FOLDER [report|icons]",
                           "Shows FOLDER of IMAGE in the main window's content list and times it.");
    const std::vector<std::string> pos = args.parse(argc, argv, 2, 3);
    const std::string style = pos.size() > 2 ? pos[2] : "report";
    if (style != "report" && style != "icons")
        args.fail("the style is report or icons, not \"" + style + "\"");
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("run"));
    qputenv("XDG_RUNTIME_DIR", (root.path() + "/run").toUtf8());
    QApplication app(argc, argv);
    SetRootFolder(root.path().toStdString());
    if (LoadFSI(pos[0], 0) != LOADFSI_OK) {
        std::fprintf(stderr, "cannot load %s\n", pos[0].c_str());
        return 1;
    }
    const int32_t folder = FindObjectByPath(0, pos[1]);
    if (folder <= 0) {
        std::fprintf(stderr, "no folder %s\n", pos[1].c_str());
        return 1;
    }
    TForm3 window;
    window.resize(1000, 700);
    window.findChild<QAction*>(style == "icons" ? "Icon1" : "Report1")->trigger();
    window.show();
    CurrentImage = 0;
    window.UpdatePanel();
    drawn(window);

    const long long heap0 = heapBytes();
    double w0 = wallMs(), c0 = cpuMs();
    EnterFolder(folder);
    window.UpdatePanel();
    drawn(window);
    const double showWall = wallMs() - w0, showCpu = cpuMs() - c0;
    const long long heap1 = heapBytes();
    const int rows = window.ListV0->model()->rowCount();

    w0 = wallMs();
    c0 = cpuMs();
    window.findChild<QAction*>("Size1")->trigger();
    drawn(window);
    const double sortWall = wallMs() - w0, sortCpu = cpuMs() - c0;

    std::printf("%d %.1f %.1f %.1f %.1f %.2f\n", rows, showWall, showCpu, sortWall, sortCpu,
                rows > 0 ? static_cast<double>(heap1 - heap0) / rows : 0.0);
    UnloadAllSlots();
    return 0;
}
