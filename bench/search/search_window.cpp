// The Alternative Search window against the engine alone, over the images of
// an Images folder loaded once beforehand (as a user's are after the first
// search). Timed per round: from pressing Search to the last row drawn (the
// list scrolled to its end and painted), and the engine's own search with a
// sink that only counts hits. Then one sort by each of Path and Size, by
// header clicks, until the list is drawn again. Best of the rounds.
//
//   bench_search_window IMAGES PATTERN mask|word|both [rounds]
//
// Prints key=value lines: images, hits, rows, window_s, window_cpu_s,
// engine_s, engine_cpu_s, sort_path_s, sort_path_cpu_s, sort_size_s, sort_size_cpu_s.
#include "app/qtui.h"
#include "base/globals.h"
#include "bench/benchargs.h"
#include "core/catalog/registry.h"
#include "core/search/imagesearch.h"
#include "gui/search/searchwindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

double wallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class CountSink : public SearchSink
{
public:
    void addHit(const SearchHit&) override { ++hits; }
    void processEvents() override {}
    int64_t hits = 0;
};

struct Best
{
    double wall = 1e30;
    double cpu = 1e30;
    void take(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

// Until the list's last row has been laid out and painted.
void lastRowDrawn(Tasform& window)
{
    QApplication::processEvents();
    window.LV->scrollToBottom();
    window.LV->viewport()->repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    long long roundsWanted = 5;
    benchargs::Parser args(
        "bench_search_window [--rounds N] IMAGES PATTERN mask|word|both",
        "Runs the search window (offscreen) over the images of IMAGES and prints\n"
        "key=value lines of its times.");
    args.number("--rounds", &roundsWanted, "runs to time (default 5)");
    const std::vector<std::string> pos = args.parse(argc, argv, 3, 3);
    if (pos[2] != "mask" && pos[2] != "word" && pos[2] != "both")
        args.fail("expected mask, word or both, not \"" + pos[2] + "\"");
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(root.path() + "/run",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (root.path() + "/run").toUtf8());
    QApplication app(argc, argv);
    SetRootFolder(root.path().toStdString());
    ImagesFolder = pos[0];
    const std::string& how = pos[2];
    const int howIndex = how == "mask"   ? SEARCH_HOW_MASK
                         : how == "word" ? SEARCH_HOW_WORD
                                         : SEARCH_HOW_BOTH;
    const int rounds = static_cast<int>(std::clamp(roundsWanted, 1LL, 1000LL));
    QtUi qtUi;
    setUi(&qtUi);

    int images = 0;
    for (const ImageFileEntry& e : CollectImageFiles(ImagesFolder)) {
        const int32_t slot = FirstFreeSlot();
        if (slot >= 0 && LoadFSI(ImagesFolder + e.RelPath, slot) == LOADFSI_OK)
            ++images;
    }

    Tasform window;
    window.resize(1000, 700);
    window.show();
    window.How[howIndex]->setChecked(true);
    window.CheckBox3->setChecked(false);
    window.CheckBox4->setChecked(false); // no group headers: the engine's hits, one row each
    window.ComboBox1->setEditText(QString::fromLocal8Bit(pos[1].c_str()));
    window.ComboBox2->setEditText(QStringLiteral("\\"));
    QApplication::processEvents();

    Best shown;
    for (int i = 0; i < rounds; ++i) {
        const double w = wallSeconds();
        const double c = cpuSeconds();
        window.Button1->click();
        lastRowDrawn(window);
        shown.take(wallSeconds() - w, cpuSeconds() - c);
    }
    const int rows = window.LV->model()->rowCount();

    SearchOptions options;
    options.request.text = pos[1];
    options.request.how = howIndex;
    options.request.comm = false;
    options.groupByImage = false;
    SearchEngine engine;
    CountSink count;
    Best alone;
    for (int i = 0; i < rounds; ++i) {
        count.hits = 0;
        const double w = wallSeconds();
        const double c = cpuSeconds();
        engine.Search(options, count);
        alone.take(wallSeconds() - w, cpuSeconds() - c);
    }

    // One header click sorts; the time runs until the list is drawn.
    auto sortBy = [&](int column) {
        QHeaderView* header = window.LV->header();
        const double w = wallSeconds();
        const double c = cpuSeconds();
        emit header->sectionClicked(column);
        lastRowDrawn(window);
        return Best{wallSeconds() - w, cpuSeconds() - c};
    };
    const Best sortPath = sortBy(0);
    const Best sortSize = sortBy(2);

    std::printf("images=%d\nhits=%lld\nrows=%d\nwindow_s=%.4f\nwindow_cpu_s=%.4f\nengine_s=%.4f\n"
                "engine_cpu_s=%.4f\nsort_path_s=%.4f\nsort_path_cpu_s=%.4f\nsort_size_s=%.4f\n"
                "sort_size_cpu_s=%.4f\n",
                images, static_cast<long long>(count.hits), rows, shown.wall, shown.cpu, alone.wall,
                alone.cpu, sortPath.wall, sortPath.cpu, sortSize.wall, sortSize.cpu);
    setUi(nullptr);
    return 0;
}
