// How a window shows a running scan: the texts for its own place (a status
// bar, a label) and the progress window (TForm2) over it with the folders and
// files counted so far and the current path, its [Cancel] link stopping the
// scan. A scan reports every folder; the view shows at most ten updates a
// second and the last text when the scan ends, so showing costs the scan
// nothing.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

class ScanProgressView
{
public:
    using TextSink = std::function<void(const QString& text)>;
    explicit ScanProgressView(TextSink sink) : m_sink(std::move(sink)) {}

    // The scan starts: the progress window shows over owner; stop is what its
    // [Cancel] link does.
    void begin(QWidget* owner, std::function<void()> stop);
    // A progress text (a stage's is shown at once) and the counts of the scan
    // (Ui::scanProgress, scanStage, scanCounts).
    void text(const QString& text, bool stage = false);
    void counts(int64_t folders, int64_t files);
    // The scan has ended: the last text shown, the progress window hidden.
    void end();

    bool active() const { return m_active; }
    // The last text the scan gave.
    QString lastText() const { return m_text; }

private:
    void show(bool force);

    TextSink m_sink;
    QElapsedTimer m_clock;
    QString m_text;
    QString m_shownText;
    int64_t m_folders = 0;
    int64_t m_files = 0;
    bool m_active = false;
    QPointer<QWidget> m_formerOwner;
};
