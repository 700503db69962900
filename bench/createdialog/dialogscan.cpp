// Runs one scan through the create-image dialog, as its start link does, with
// the progress window and the status bar live, and prints the time the scan
// path took (wall and processor), how often the status bar changed and what
// was stored.
//
//   QT_QPA_PLATFORM=offscreen bench_dialog_scan SOURCE ROOT
//
// ROOT is an empty scratch folder: the image goes to ROOT/Images.
#include "app/qtui.h"
#include "base/globals.h"
#include "bench/benchargs.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/create/createdialog.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/progresswindow.h"
#include "gui/widgets/questionwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QStatusBar>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    benchargs::Parser args(
        "bench_dialog_scan SOURCE ROOT",
        "Scans SOURCE through the create-image dialog (offscreen), the image going\n"
        "to ROOT/Images, and prints the time the scan path took.");
    const std::vector<std::string> paths = args.parse(argc, argv, 2, 2);
    QApplication app(argc, argv);
    SetRootFolder(paths[1]);
    QDir().mkpath(QString::fromStdString(ImagesFolder));
    LP_start();
    Settings = std::make_unique<TkvsObject>();
    QtUi ui;
    ConnectScanProgress(ui);
    setUi(&ui);
    Form2 = new TForm2;
    Form7 = new TForm7;
    Form1 = new TForm1;
    Form1->show();
    Form1->cbSource->setEditText(QString::fromLocal8Bit(paths[0].c_str()));
    Form1->Edit3->setText(QStringLiteral("bench"));
    Form1->CheckBox8->setChecked(false);  // no report box to answer
    Form1->CheckBox11->setChecked(false); // nothing to eject
    Form1->CheckBox5->setChecked(false);  // stay open, as the flow ends
    int statusChanges = 0;
    QObject::connect(Form1->StatusBar1, &QStatusBar::messageChanged,
                     [&statusChanges] { ++statusChanges; });
    QApplication::processEvents();

    const auto wall = std::chrono::steady_clock::now();
    const double cpu = cpuSeconds();
    emit Form1->Label2->clicked();
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    const double cpuUsed = cpuSeconds() - cpu;

    const std::string file = ImagesFolder + "/bench.fsi.kvs";
    const bool saved = QFile::exists(QString::fromStdString(file));
    std::printf("scan_wall_s=%.3f\nscan_cpu_s=%.3f\nstatus_changes=%d\nsaved=%d\n", wallSeconds,
                cpuUsed, statusChanges, saved ? 1 : 0);
    setUi(nullptr);
    UnloadAllSlots();
    return saved ? 0 : 1;
}
